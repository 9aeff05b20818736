#pragma once
// The alpha image control's picture: the decoded working image (with Mirror,
// the mask and InversedImage applied to its pixels), the image as drawn at
// the control's size (kept while AutoRedraw is on, or made for a moment to
// find the hit area) and its precomputed drop shadow. The control owns one
// and keeps the settings it draws with.
#include "imaging/c32bppDIB.h"
#include "platform/gdi/gdi.h"
#include "platform/picture/picture.h"

#include <QByteArray>
#include <QVariant>

#include <memory>

namespace controls {

class aicAlphaImage;

class AlphaImagePicture {
public:
    explicit AlphaImagePicture(aicAlphaImage &control) : c(control) {}

    // A negative (top bit) colour names a system colour; others pass unchanged.
    static std::uint32_t resolveColour(std::uint32_t colour);
    static bool isPlaceholderOrEmpty(int type);

    imaging::c32bppDIB &image() { return m_image; }
    const imaging::c32bppDIB &image() const { return m_image; }
    bool hasImage() const { return m_image.BitsPointer() != nullptr && m_image.Width() > 0; }
    imaging::c32bppDIB *cache() const { return m_cache.get(); }
    imaging::c32bppDIB *shadow() const { return m_shadow.get(); }
    void setGdiToken(std::uint32_t token);

    // ---- decoding; icon sizes and depth already resolved by the control ----
    bool loadArray(imaging::ByteArray &bytes, int cx, int cy, bool keepOriginal, int bits);
    bool loadFile(const QString &fileName, int cx, int cy, bool keepOriginal, int bits);
    bool loadStdPicture(const platform::Picture &picture);
    bool loadClipboard();
    bool loadHandle(gdi::HGDIOBJ handle);
    bool loadResource(const platform::ResourceModule *module, const QVariant &section, const QVariant &id, int cx,
                      int cy, int bits);
    bool loadOriginalBytes(int cx, int cy, int bits);
    // Sources without encoded bytes keep a BMP file of the image when asked.
    void keepBitmapBytes(bool keepOriginal);
    // The bytes stored under the control's image key: the file as loaded, or
    // for a bitmap the image in its loaded state encoded as PNG; empty when
    // there is nothing to store.
    QByteArray storedBytes();

    // ---- the settings applied to the pixels ----
    // Mirrors from the current state (the control's Mirror) to m.
    void applyMirror(int m);
    void removeMask();
    void keyOut(std::uint32_t colour) { m_image.MakeTransparent(colour & 0xFFFFFFu); }
    std::uint32_t cornerPixel(int source) const;

    // ---- the rendered cache and the shadow ----
    // Draws the image at the control's layout into the cache while the cache
    // is active; false when it is not (or cannot be drawn).
    bool renderCache(bool rebuild, bool updateHit);
    void dropCache();
    void dropShadow() { m_shadow.reset(); }
    void prepareShadow();
    // The region of the visible pixels as drawn in control coordinates
    // (style as for c32bppDIB::CreateRegion), 0 when none.
    gdi::HRGN regionAsDrawn(int style);
    void clear();

private:
    aicAlphaImage &c;
    imaging::c32bppDIB m_image;
    std::unique_ptr<imaging::c32bppDIB> m_cache;
    std::unique_ptr<imaging::c32bppDIB> m_shadow;
};

} // namespace controls
