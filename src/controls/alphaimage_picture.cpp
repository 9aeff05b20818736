/*
 * Holds the working image, an optional control-sized render cache and a precomputed drop shadow,
 * and reads the control's settings and layout through c. Each loader hands its source to the
 * working image, while storedBytes produces the bytes kept in the property bag. applyMirror and
 * removeMask undo or redo settings already applied to the pixels. renderCache draws the image into
 * the cache at the layout the control computed (m_drawX, m_drawY, m_drawWidth, m_drawHeight), so
 * that layout must be current before it runs. regionAsDrawn builds a hit region from a cache,
 * making a throwaway one when none is active.
 */
#include "controls/alphaimage_picture.h"

#include "controls/alphaimage.h"
#include "controls/alphaimage_tracking.h"
#include "controls/syscolors.h"

namespace controls {

std::uint32_t AlphaImagePicture::resolveColour(std::uint32_t colour)
{
    // System colour codes are translated to a real colour; any other value passes through
    // unchanged.
    return isSystemColour(colour) ? translateColour(colour) : colour;
}

bool AlphaImagePicture::isPlaceholderOrEmpty(int type)
{
    // The blank and checkerboard placeholders count as empty, the same as no image.
    return type == imaging::NoImage || type == imaging::Blank || type == imaging::Checkerboard;
}

void AlphaImagePicture::setGdiToken(std::uint32_t token)
{
    // All three surfaces share one token, so a new cache or shadow made later copies it from the
    // working image.
    m_image.setGdiToken(token);
    if (m_cache)
        m_cache->setGdiToken(token);
    if (m_shadow)
        m_shadow->setGdiToken(token);
}

// ---- decoding ------------------------------------------------------------------

bool AlphaImagePicture::loadArray(imaging::ByteArray &bytes, int cx, int cy, bool keepOriginal, int bits)
{
    return m_image.LoadPicture_Stream(bytes, cx, cy, 0, 0, keepOriginal, bits);
}

bool AlphaImagePicture::loadFile(const QString &fileName, int cx, int cy, bool keepOriginal, int bits)
{
    return m_image.LoadPicture_File(fileName, cx, cy, keepOriginal, bits);
}

bool AlphaImagePicture::loadStdPicture(const platform::Picture &picture)
{
    return m_image.LoadPicture_StdPicture(picture);
}

bool AlphaImagePicture::loadClipboard() { return m_image.LoadPicture_ClipBoard(); }

bool AlphaImagePicture::loadHandle(gdi::HGDIOBJ handle) { return m_image.LoadPicture_ByHandle(handle); }

bool AlphaImagePicture::loadResource(const platform::ResourceModule *module, const QVariant &section,
                                     const QVariant &id, int cx, int cy, int bits)
{
    return m_image.LoadPicture_Resource(id, section, module, cx, cy, 0, 0, bits);
}

bool AlphaImagePicture::loadOriginalBytes(int cx, int cy, int bits)
{
    return m_image.LoadPicture_FromOrignalFormat(cx, cy, bits);
}

void AlphaImagePicture::keepBitmapBytes(bool keepOriginal)
{
    // When KeepOriginalFormat is on, the working image is saved and those bytes become its
    // original bytes, so later stores and reloads use them.
    if (!keepOriginal || !hasImage())
        return;
    imaging::ByteArray bmp;
    if (m_image.SaveToStream(bmp))
        m_image.setOriginalBytes(bmp.span());
}

QByteArray AlphaImagePicture::storedBytes()
{
    const int type = m_image.ImageType();
    const bool canEncode = m_image.isGDIplusEnabled() || m_image.isZlibEnabled();
    imaging::ByteArray out;
    // Bitmap types are re-encoded as PNG, which needs GDI+ or zlib; without either, nothing is
    // stored.
    if (type == imaging::Bitmap || type == imaging::AlphaBitmap || type == imaging::PremultipliedBitmap) {
        if (!canEncode)
            return {};
        // Encoded in its loaded state; the working image gets its settings
        // back afterwards so that the control keeps showing what it showed.
        applyMirror(0);
        // Pixels the mask made fully transparent are refilled with the mask colour before
        // encoding.
        if (c.m_maskApplied)
            removeMask();
        // Inversion undoes itself, so the same call appears on both sides of the encode.
        if (c.InversedImage())
            m_image.MakeImageInverse();
        QByteArray encoded;
        if (m_image.SaveToStream_PNG(out))
            encoded = QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
        // A second flip by the same bits restores the mirrored pixels.
        applyMirror(0);
        if (c.m_maskApplied)
            m_image.MakeTransparent(resolveColour(c.m_appliedMask));
        if (c.InversedImage())
            m_image.MakeImageInverse();
        return encoded;
    }
    // Other types store their original file bytes, except the checkerboard placeholder, which
    // stores nothing.
    if (type != imaging::Checkerboard && m_image.GetOrginalFormat(out))
        return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
    return {};
}

// ---- settings on the pixels --------------------------------------------------------

void AlphaImagePicture::applyMirror(int m)
{
    // Flips by the bits that differ between m and the current Mirror. With Mirror 3 and m 1, bits
    // is 2, so only the second flip runs. With m 0 the current mirroring is undone.
    const int bits = m ^ c.m_mirror;
    if (bits & 3)
        m_image.MirrorImage((bits & 1) != 0, (bits & 2) != 0);
}

void AlphaImagePicture::removeMask()
{
    std::uint32_t colour = resolveColour(c.m_appliedMask);
    // The pixels were inverted, so the colour is inverted to match them.
    if (c.InversedImage())
        colour ^= 0xFFFFFFu;
    imaging::ByteArray px;
    // If the pixels cannot be read, the mask stays in place.
    if (!m_image.GetDIBbits(px, false, true, true, true, true, 0, 0, 0, 0, true))
        return;
    // The colour's bits 16 to 23 go to byte 0 and its low byte goes to byte 2 of each 4-byte
    // pixel.
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        if (px[i + 3] == 0) {
            px[i] = std::uint8_t((colour >> 16) & 0xFF);
            px[i + 1] = std::uint8_t((colour >> 8) & 0xFF);
            px[i + 2] = std::uint8_t(colour & 0xFF);
            px[i + 3] = 255;
        }
    }
    m_image.SetDIBbits(px.span(), true, true, true, true);
}

std::uint32_t AlphaImagePicture::cornerPixel(int source) const
{
    const int w = m_image.Width(), h = m_image.Height();
    // Source 3 or 5 picks the right column and 4 or 5 the bottom row; any other value reads the
    // top-left pixel. For example, source 5 on a 64x32 image reads (63, 31).
    const int x = (source == 3 || source == 5) ? w - 1 : 0;
    const int y = (source == 4 || source == 5) ? h - 1 : 0;
    return std::uint32_t(m_image.GetPixel(x, y));
}

// ---- cache and shadow ----------------------------------------------------------------

void AlphaImagePicture::dropCache()
{
    m_cache.reset();
    // Clearing the flag stops renderCache from making the cache again.
    c.setFlag(aicAlphaImage::flagCacheActive, false);
}

void AlphaImagePicture::clear()
{
    if (c.m_flags & aicAlphaImage::flagCacheActive)
        m_cache.reset(); // made again by the next drawing while AutoRedraw is on
    // A precomputed shadow would outlive the image it was made from.
    m_shadow.reset();
    m_image.DestroyDIB();
}

bool AlphaImagePicture::renderCache(bool rebuild, bool updateHit)
{
    // Returns whether the cache was drawn; the shadow is prepared whenever ShadowEnabled is on,
    // with or without a cache.
    bool drawn = false;
    if (c.m_flags & aicAlphaImage::flagCacheActive) {
        const int W = c.scaleW(), H = c.scaleH();
        if (rebuild || !m_cache) {
            if (!m_cache) {
                m_cache = std::make_unique<imaging::c32bppDIB>();
                m_cache->setGdiToken(m_image.gdiToken());
                m_cache->setManageOwnDC(true);
            }
            // If nothing is laid out or the control has no size, it returns false before drawing,
            // so neither the hit area nor the shadow is updated.
            if (c.m_drawWidth <= 0 || W <= 0 || H <= 0)
                return false;
            // The cache is reallocated only when the control's size changed; otherwise it is just
            // erased.
            if (m_cache->Width() != W || m_cache->Height() != H) {
                if (!m_cache->InitializeDIB(W, H))
                    return false;
            } else {
                m_cache->EraseDIB();
            }
        } else {
            m_cache->EraseDIB();
        }
        const gdi::HDC dc = m_cache->LoadDIBinDC(true);
        if (dc && hasImage()) {
            if (c.Rotates()) {
                // A rotated image leaves transparent corners, so the cache is always marked as
                // having alpha.
                m_cache->setAlpha(true);
                m_image.RotateAtCenterPoint(dc, float(c.m_rotation), m_cache->Width() / 2, m_cache->Height() / 2,
                                            c.m_drawWidth, c.m_drawHeight, 0, 0, 0, 0, 100, m_cache.get(), -1);
            } else {
                m_cache->setAlpha(m_image.Alpha());
                m_image.Render(dc, c.m_drawX, c.m_drawY, c.m_drawWidth, c.m_drawHeight, 0, 0, 0, 0, 100, true, false,
                               m_cache.get(), -1);
            }
        }
        // regionAsDrawn passes false because it builds its own region from the cache.
        if (updateHit)
            c.m_tracker->updateHitArea();
        drawn = true;
    }
    if (c.ShadowEnabled())
        prepareShadow();
    return drawn;
}

gdi::HRGN AlphaImagePicture::regionAsDrawn(int style)
{
    // An active cache is reused only while its width still matches the control's width.
    if ((c.m_flags & aicAlphaImage::flagCacheActive) && m_cache && m_cache->Width() == c.scaleW())
        return m_cache->CreateRegion(style, 0, 0);
    // A temporary cache holds the image as drawn in control coordinates.
    gdi::HRGN rgn = 0;
    // The flag is set only so that renderCache draws. Afterwards the cache is dropped, so no cache
    // outlives the call.
    c.setFlag(aicAlphaImage::flagCacheActive, true);
    if (renderCache(true, false))
        rgn = m_cache->CreateRegion(style, 0, 0);
    c.setFlag(aicAlphaImage::flagCacheActive, false);
    m_cache.reset();
    return rgn;
}

void AlphaImagePicture::prepareShadow()
{
    if (!c.ShadowEnabled() || !hasImage()) {
        m_shadow.reset();
        return;
    }
    // An unrotated image at actual size of up to 128x128 pixels keeps no shadow surface; at 129
    // pixels wide one is made.
    if (c.m_actualSize && !c.Rotates() && m_image.Width() <= 128 && m_image.Height() <= 128) {
        m_shadow.reset(); // drawn on the fly at paint time
        return;
    }
    const std::uint32_t colour = resolveColour(c.m_shadowColor);
    // The shadow source is the cache as drawn, a copy of the image at the drawn size when it
    // rotates, or else the working image itself.
    if (m_cache && (c.m_flags & aicAlphaImage::flagCacheActive)) {
        m_shadow = m_cache->CreateDropShadow(c.m_shadowDepth, colour);
    } else if (c.Rotates() && c.m_drawWidth > 0 && c.m_drawHeight > 0) {
        imaging::c32bppDIB copy;
        m_image.CopyImageTo(copy, c.m_drawWidth, c.m_drawHeight);
        m_shadow = copy.CreateDropShadow(c.m_shadowDepth, colour);
    } else {
        m_shadow = m_image.CreateDropShadow(c.m_shadowDepth, colour);
    }
    if (m_shadow)
        m_shadow->setGdiToken(m_image.gdiToken());
}

} // namespace controls
