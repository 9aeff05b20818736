/*
 * aicAlphaImage is a widget that shows one image with alpha and takes optional masking, inversion,
 * mirroring, rotation, grey-scale, opacity, fading and a drop shadow. The image and its cache and
 * shadow surfaces live in the AlphaImagePicture, and hit area, mouse-over and fade timing live in
 * the AlphaImageTracker. Saved properties go through the AlphaImageStore. Most setters follow one
 * order: check the value, change state, redo cache and hit area, repaint the face, then notify
 * with the property's name. Layout works out the draw box and may resize the control. repaintFace
 * builds an off-screen face (what lies behind, then shadow, then image), and paintEvent only
 * copies that face to the screen.
 */
#include "controls/alphaimage.h"

#include "controls/alphaimage_picture.h"
#include "controls/alphaimage_store.h"
#include "controls/alphaimage_tracking.h"
#include "controls/input.h"
#include "controls/syscolors.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace controls {

namespace {

// Turns a stored colour into the pixel colour the picture works with. The mask and shadow code
// keep the unresolved value and resolve it at each use, so the stored property stays as it was
// set.
std::uint32_t ResolveColor(std::uint32_t c) { return AlphaImagePicture::resolveColour(c); }

} // namespace

// Tells the tracking code that the control exists (true) or is going away (false). The destructor
// makes this call first, before the tracker is stopped or any surface is dropped.
void registerAlphaImage(const aicAlphaImage *c, bool alive); // alphaimage_tracking.cpp

// Each part is built with a reference to this control. runMode false is the design-time use: an
// empty control then shows a checkerboard (ClearImage, Layout), and tracking never starts, since
// every tracker start below checks m_runMode.
aicAlphaImage::aicAlphaImage(QWidget *parent, bool runMode)
    : QWidget(parent), m_picture(std::make_unique<AlphaImagePicture>(*this)),
      m_tracker(std::make_unique<AlphaImageTracker>(*this)), m_store(std::make_unique<AlphaImageStore>(*this)),
      m_runMode(runMode)
{
    // Without mouse tracking, moves with no button held would not reach mouseMoveEvent, and the
    // hover hit test would never run.
    setMouseTracking(true); // the hit-test query runs on every move
    registerAlphaImage(this, true);
    // Defaults are set after registration, so the tracking code already knows the control while it
    // is being set up.
    InitProperties();
}

aicAlphaImage::~aicAlphaImage()
{
    // Tracking stops before the cache and shadow surfaces are dropped. releaseFace then frees the
    // GDI device context and bitmap behind the face.
    registerAlphaImage(this, false);
    if (m_tracker->isTracking())
        m_tracker->stop();
    m_picture->dropCache();
    m_picture->dropShadow();
    releaseFace();
}

// ---- new-control values and stored properties (the store) -----------------------

void aicAlphaImage::readContainerScaleMode()
{
    const QVariant mode = parentWidget() ? parentWidget()->property("ScaleMode") : QVariant();
    // With no parent, or a parent without a ScaleMode property, 9 is used. toContainerX treats any
    // mode other than 1, 2, 4, 5, 6 or 7 as plain pixels.
    m_containerScaleMode = mode.isValid() ? mode.toInt() : 9;
}

void aicAlphaImage::InitProperties()
{
    // Any flags from before are replaced, not added to. Only stretch quality and auto-size stay
    // on, matching the interpolation set on the next line.
    m_flags = flagStretchQuality | flagAutoSize;
    m_picture->image().setHighQualityInterpolation(true);
    readContainerScaleMode();
}

// Reading and writing go wholly through the store. What it applies back to this control is up to
// AlphaImageStore.
void aicAlphaImage::ReadProperties(const PropertyBag &bag) { m_store->read(bag); }

void aicAlphaImage::WriteProperties(PropertyBag &bag) { m_store->write(bag); }

// ---- properties ----------------------------------------------------------------

void aicAlphaImage::setAutoRedraw(bool Enable)
{
    // In run mode the cache flag follows AutoRedraw. Turning it on renders the cache; when
    // renderCache returns false, this code updates the hit area itself. In design mode only the
    // flag changes.
    if (Enable == AutoRedraw())
        return;
    setFlag(flagAutoRedraw, Enable);
    if (m_runMode) {
        setFlag(flagCacheActive, Enable);
        if (Enable) {
            if (!m_picture->renderCache(true, true))
                m_tracker->updateHitArea();
        } else {
            m_picture->dropCache();
        }
    }
    notify("AutoRedraw");
    repaintFace();
}

void aicAlphaImage::setHitTest(int Style)
{
    // Accepted styles are 0 to 3. Any other value, or the current one, is ignored with no notify.
    if (Style < 0 || Style > 3 || Style == m_hitTest)
        return;
    m_hitTest = Style;
    m_tracker->updateHitArea();
    notify("HitTest");
}

void aicAlphaImage::setMaskColor(std::uint32_t Color)
{
    // When the applied mask came from MaskColor (source 1), the old mask is removed and the new
    // colour is keyed out at once. With the image inverted, the key is XORed with 0xFFFFFF to
    // match the inverted pixels, while m_appliedMask keeps the colour as given. This runs even
    // when Color equals the stored value.
    if (m_maskApplied && m_maskSource == 1) {
        m_picture->removeMask();
        m_picture->keyOut(InversedImage() ? (ResolveColor(Color) ^ 0xFFFFFFu) : ResolveColor(Color));
        m_appliedMask = Color;
        renderCacheAndHitArea();
        repaintFace();
    }
    if (Color != m_maskColor) {
        m_maskColor = Color;
        notify("MaskColor");
    }
}

void aicAlphaImage::setMaskUsed(int Style)
{
    // Sources run from 0 to 5: 0 is no mask, 1 is MaskColor, and 2 to 5 are read with cornerPixel.
    // The checkerboard placeholder is never masked.
    if (Style < 0 || Style > 5 || Style == m_maskSource || m_picture->image().ImageType() == imaging::Checkerboard)
        return;
    // An image with alpha of its own and no applied mask is left as it is. Once a mask is applied,
    // this test is skipped, so the mask can still be changed or removed.
    if (m_picture->image().Alpha() && !m_maskApplied)
        return;
    if (m_maskApplied)
        m_picture->removeMask();
    m_maskApplied = false;
    if (Style != 0) {
        std::uint32_t key;
        if (Style == 1) {
            m_appliedMask = m_maskColor;
            key = ResolveColor(m_maskColor);
            if (InversedImage())
                key ^= 0xFFFFFFu;
        } else {
            // The corner as it reads now; with the image inverted the stored
            // colour is kept in terms of the un-inverted image.
            const std::uint32_t corner = m_picture->cornerPixel(Style);
            key = corner;
            m_appliedMask = InversedImage() ? (corner ^ 0xFFFFFFu) : corner;
        }
        m_maskApplied = true;
        m_picture->keyOut(key);
        renderCacheAndHitArea();
        repaintFace();
    } else {
        // The mask was removed above, so the cache and hit area are redone from the unmasked
        // pixels.
        renderCacheAndHitArea();
        repaintFace();
    }
    // The source is stored only after every early return. A refused change keeps the old source
    // and sends no notify.
    m_maskSource = Style;
    notify("MaskUsed");
}

void aicAlphaImage::setInversedImage(bool Inverse)
{
    if (Inverse == InversedImage())
        return;
    setFlag(flagInversedImage, Inverse);
    // The flag and the pixels change together, once per real change, thanks to the early return.
    // The mask setters and ApplyImageSettings rely on this flag to know whether the pixels are
    // inverted now.
    m_picture->image().MakeImageInverse();
    m_picture->renderCache(false, false);
    repaintFace();
    notify("InversedImage");
}

void aicAlphaImage::setAutoSize(bool Value)
{
    if (Value == AutoSize())
        return;
    // Relayout may resize the control to the image's drawn size, or to its diagonal square when
    // rotating.
    setFlag(flagAutoSize, Value);
    Relayout();
    notify("AutoSize");
}

void aicAlphaImage::setScaleMethod(int Method)
{
    if (Method == m_scaleMethod)
        return;
    // No range is checked here. GetImageScales clamps a negative or too-large method into 0 to 4,
    // and Layout treats any method at or above ScaleMethodFixed as fixed.
    m_scaleMethod = Method;
    Relayout();
    notify("Stretch");
}

void aicAlphaImage::setStretchQuality(bool highQuality)
{
    if (highQuality == StretchQuality())
        return;
    setFlag(flagStretchQuality, highQuality);
    // Only the face is repainted. Layout and cache stay as they are, since quality does not change
    // any size.
    m_picture->image().setHighQualityInterpolation(highQuality);
    repaintFace();
    notify("StretchQuality");
}

void aicAlphaImage::setOpacity(int Opaqueness)
{
    // Zero stays 0. Any other value is folded into 1 to 100, for example -30 gives 30, 250 gives
    // 50, 100 and 200 give 100. The value is widened before abs so that the most negative int
    // still has a positive absolute value.
    int v = 0;
    if (Opaqueness != 0) {
        v = int(std::abs(qint64(Opaqueness)) % 100);
        if (v == 0)
            v = 100;
    }
    const bool changed = v != m_opacity;
    m_opacity = v; // stored and repainted even when equal
    repaintFace();
    if (changed)
        notify("Opacity");
}

void aicAlphaImage::setMirror(int MirrorType)
{
    // Types 0 to 3 are accepted. The picture is mirrored before m_mirror changes, then the cache
    // and hit area are redone from the mirrored pixels.
    if (MirrorType < 0 || MirrorType > 3 || MirrorType == m_mirror)
        return;
    m_picture->applyMirror(MirrorType);
    m_mirror = MirrorType;
    renderCacheAndHitArea();
    repaintFace();
    notify("Mirror");
}

void aicAlphaImage::setKeepOriginalFormat(bool Keep)
{
    // Only the flag changes here. It takes effect on the next load and on what ImageType reports.
    if (Keep == KeepOriginalFormat())
        return;
    setFlag(flagKeepOriginalFormat, Keep);
    notify("KeepOriginalFormat");
}

void aicAlphaImage::setGrayScale(int Style)
{
    // The style is kept one lower: Style 0 stores -1 and Style 8 stores 7. That is why the
    // equality test compares with m_grayFormula + 1.
    if (Style < 0 || Style > 8 || Style == m_grayFormula + 1)
        return;
    m_grayFormula = Style - 1;
    repaintFace();
    notify("GrayScale");
}

void aicAlphaImage::setRotates(bool canRotate)
{
    if (canRotate == Rotates())
        return;
    // Rotation changes the draw box into a square as wide as the image's diagonal, so a full
    // layout is needed.
    setFlag(flagRotates, canRotate);
    Relayout();
    notify("Rotates");
}

void aicAlphaImage::setRotation(int newAngle)
{
    // -370 gives -10 and 730 gives 10.
    const int v = newAngle % 360; // the sign is kept
    if (v == m_rotation)
        return;
    // With Rotates off, the angle is stored but nothing is redrawn and no notify is sent. The
    // stored angle is used once Rotates turns on and a layout runs.
    m_rotation = v;
    if (!Rotates())
        return;
    renderCacheAndHitArea();
    repaintFace();
    notify("Rotation");
}

void aicAlphaImage::setEnabledProperty(bool Enable)
{
    if (Enable == isEnabled())
        return;
    setEnabled(Enable); // changeEvent starts or stops tracking
    notify("Enabled");
}

void aicAlphaImage::setShadowEnabled(bool Enable)
{
    if (Enable == ShadowEnabled())
        return;
    setFlag(flagShadowEnabled, Enable);
    // prepareShadow rebuilds the shadow surface for the new state. When the picture holds none,
    // paintOnto draws the shadow on the fly instead.
    m_picture->prepareShadow();
    repaintFace();
    notify("ShadowEnabled");
}

void aicAlphaImage::setShadowColor(std::uint32_t Color)
{
    if (Color == m_shadowColor)
        return;
    m_shadowColor = Color;
    m_picture->prepareShadow();
    repaintFace();
    notify("ShadowColor");
}

void aicAlphaImage::setShadowOffsetX(int OffSet)
{
    // The offset is always stored, but only a visible shadow needs a repaint. The same holds for
    // the Y offset and the shadow opacity below.
    if (OffSet == m_shadowX)
        return;
    m_shadowX = OffSet;
    if (ShadowEnabled())
        repaintFace();
    notify("ShadowOffsetX");
}

void aicAlphaImage::setShadowOffsetY(int OffSet)
{
    if (OffSet == m_shadowY)
        return;
    m_shadowY = OffSet;
    if (ShadowEnabled())
        repaintFace();
    notify("ShadowOffsetY");
}

void aicAlphaImage::setShadowDepth(int Depth)
{
    // Depth must be 0 to 10. It shapes the shadow surface, so the surface is rebuilt, not just
    // repainted.
    if (Depth < 0 || Depth > 10 || Depth == m_shadowDepth)
        return;
    m_shadowDepth = Depth;
    m_picture->prepareShadow();
    repaintFace();
    notify("ShadowDepth");
}

void aicAlphaImage::setShadowOpacity(int Opaqueness)
{
    if (Opaqueness < 0 || Opaqueness > 100 || Opaqueness == m_shadowOpacity)
        return;
    m_shadowOpacity = Opaqueness;
    if (ShadowEnabled())
        repaintFace();
    notify("ShadowOpacity");
}

void aicAlphaImage::applyPointer()
{
    // Indexed by MousePointer across 16 entries. The test below needs a value above 0, so entry 0
    // is never used. Any value outside 1 to 15, other than 99, restores the default cursor.
    static const Qt::CursorShape shapes[] = {
        Qt::ArrowCursor,     Qt::ArrowCursor,   Qt::CrossCursor,     Qt::IBeamCursor,
        Qt::ArrowCursor,     Qt::SizeAllCursor, Qt::SizeBDiagCursor, Qt::SizeVerCursor,
        Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::UpArrowCursor,   Qt::WaitCursor,
        Qt::ForbiddenCursor, Qt::BusyCursor,    Qt::WhatsThisCursor, Qt::SizeAllCursor,
    };
    if (m_mousePointer == 99) {
        QPixmap pm;
        // The icon bytes are decoded as a pixmap with its hot spot at the top-left. Empty or
        // unreadable bytes fall back to the default cursor.
        if (!m_mouseIcon.isEmpty() && pm.loadFromData(m_mouseIcon))
            setCursor(QCursor(pm, 0, 0));
        else
            unsetCursor();
    } else if (m_mousePointer > 0 && m_mousePointer < int(std::size(shapes))) {
        setCursor(QCursor(shapes[m_mousePointer]));
    } else {
        unsetCursor();
    }
}

void aicAlphaImage::setMousePointer(int Pointer)
{
    // Unlike most setters, this one stores, applies and notifies even when the value is unchanged.
    // setMouseIcon and setOLEDropMode do the same.
    m_mousePointer = Pointer;
    applyPointer();
    notify("MousePointer");
}

void aicAlphaImage::setMouseIcon(const QByteArray &Icon)
{
    m_mouseIcon = Icon;
    applyPointer();
    notify("MouseIcon");
}

void aicAlphaImage::setOLEDropMode(int Value)
{
    m_oleDropMode = Value;
    // Any non-zero mode accepts drops. The drag handlers at the end of the file then raise
    // OLEDragOver and OLEDragDrop.
    setAcceptDrops(Value != 0);
    notify("OLEDropMode");
}

void aicAlphaImage::setGDIplusToken(std::uint32_t token) { m_picture->setGdiToken(token); }
// An empty or placeholder image reports 0. With KeepOriginalFormat the loaded type is reported as
// it is. Otherwise the format that GetImageBytes would save is reported: PNG when GDI+ or zlib is
// on, else a bitmap, premultiplied when the image has alpha.
int aicAlphaImage::ImageType() const
{
    const int type = m_picture->image().ImageType();
    if (AlphaImagePicture::isPlaceholderOrEmpty(type))
        return 0;
    if (KeepOriginalFormat())
        return type;
    if (m_picture->image().isGDIplusEnabled() || m_picture->image().isZlibEnabled())
        return imaging::Png;
    return m_picture->image().Alpha() ? imaging::PremultipliedBitmap : imaging::Bitmap;
}

// ---- methods -------------------------------------------------------------------

bool aicAlphaImage::hasImage() const { return m_picture->hasImage(); }

// The chosen icon entry is forgotten with the image. In run mode the control stays empty, with its
// hit area updated. In design mode a checkerboard fills the current draw size.
void aicAlphaImage::ClearImage()
{
    m_iconCx = m_iconCy = m_iconBits = 0;
    m_picture->clear();
    if (m_runMode) {
        m_tracker->updateHitArea();
        repaintFace();
        return;
    }
    // m_drawWidth is 0 before any layout and negative while one runs, so at least 1 by 1 is asked
    // for.
    if (m_picture->image().InitializeDIB(std::max(1, m_drawWidth), std::max(1, m_drawHeight)))
        m_picture->image().CreateCheckerBoard(12, 0xFFFFFF, 0xC0C0C0);
    Relayout();
}

void aicAlphaImage::Refresh()
{
    // The container's ScaleMode is read again, so a changed unit applies to the coordinates in the
    // mouse and drag signals that follow.
    readContainerScaleMode();
    repaintFace();
}

// Every LoadImage_ method ends here. On success the icon entry is cleared and the mirror, mask and
// inversion are applied anew to the new pixels. A failed load changes nothing further.
bool aicAlphaImage::afterLoad(bool ok)
{
    if (ok) {
        m_iconCx = m_iconCy = m_iconBits = 0; // a new image: no chosen icon entry
        ApplyImageSettings();
    }
    return ok;
}

bool aicAlphaImage::LoadImage_FromArray(imaging::ByteArray &inStream, int desiredIconWidth, int desiredIconHeight,
                                        int desiredIconBitDepth)
{
    // A bit depth below 1 asks for 32. The file, resource and original-bytes loads follow the same
    // rule.
    return afterLoad(m_picture->loadArray(inStream, desiredCx(desiredIconWidth), desiredCy(desiredIconHeight),
                                          KeepOriginalFormat(), desiredIconBitDepth < 1 ? 32 : desiredIconBitDepth));
}

bool aicAlphaImage::LoadImage_FromFile(const QString &FileName, int desiredIconWidth, int desiredIconHeight,
                                       int desiredIconBitDepth)
{
    return afterLoad(m_picture->loadFile(FileName, desiredCx(desiredIconWidth), desiredCy(desiredIconHeight),
                                         KeepOriginalFormat(), desiredIconBitDepth < 1 ? 32 : desiredIconBitDepth));
}

bool aicAlphaImage::LoadImage_FromStdPicture(const platform::Picture &stdPic)
{
    // These loads take no format argument. KeepOriginalFormat is passed on afterwards, so they
    // follow the same setting as the array and file loads.
    if (!m_picture->loadStdPicture(stdPic))
        return false;
    m_picture->keepBitmapBytes(KeepOriginalFormat());
    return afterLoad(true);
}

bool aicAlphaImage::LoadImage_FromClipboard()
{
    if (!m_picture->loadClipboard())
        return false;
    m_picture->keepBitmapBytes(KeepOriginalFormat());
    return afterLoad(true);
}

bool aicAlphaImage::LoadImage_FromHandle(gdi::HGDIOBJ Handle)
{
    if (!m_picture->loadHandle(Handle))
        return false;
    m_picture->keepBitmapBytes(KeepOriginalFormat());
    return afterLoad(true);
}

bool aicAlphaImage::LoadImage_FromResource(const platform::ResourceModule *VBglobal, const QVariant &ResSection,
                                           const QVariant &ResID, int desiredIconWidth, int desiredIconHeight,
                                           int desiredIconBitDepth)
{
    return afterLoad(m_picture->loadResource(VBglobal, ResSection, ResID, desiredCx(desiredIconWidth),
                                             desiredCy(desiredIconHeight),
                                             desiredIconBitDepth < 1 ? 32 : desiredIconBitDepth));
}

// The picture reloads from the bytes it kept from the last load, with the new icon size and depth.
bool aicAlphaImage::LoadImage_FromOrignalBytes(int desiredIconWidth, int desiredIconHeight, int desiredIconBitDepth)
{
    return afterLoad(m_picture->loadOriginalBytes(desiredCx(desiredIconWidth), desiredCy(desiredIconHeight),
                                                  desiredIconBitDepth < 1 ? 32 : desiredIconBitDepth));
}

bool aicAlphaImage::GetImageBytes(imaging::ByteArray &imgBytes, int &scanWidth, bool asArray2D, bool asBGRformat,
                                  bool asBottomUp, bool asPreMultiplied, bool asFileFormat)
{
    // An empty image or the placeholder gives nothing. For file format, the kept original bytes
    // come first, then PNG, then the plain stream, the same order ImageType reports. scanWidth is
    // written only for pixel output.
    if (AlphaImagePicture::isPlaceholderOrEmpty(m_picture->image().ImageType()))
        return false;
    if (asFileFormat) {
        if (m_picture->image().GetOrginalFormat(imgBytes))
            return true;
        if (m_picture->image().isGDIplusEnabled() || m_picture->image().isZlibEnabled())
            return m_picture->image().SaveToStream_PNG(imgBytes);
        return m_picture->image().SaveToStream(imgBytes);
    }
    scanWidth = m_picture->image().scanWidth();
    return m_picture->image().GetDIBbits(imgBytes, asArray2D, asBGRformat, true, true, asBottomUp, 0, 0, 0, 0, asPreMultiplied);
}

bool aicAlphaImage::SetImageBytes(const imaging::ByteArray &imgBytes, bool isBGRformat, bool isBottomUp)
{
    // Pixels are written into the existing surface, so a real image must already be loaded. A
    // failed write leaves the cache and face untouched.
    if (m_picture->image().ImageType() == imaging::NoImage || !hasImage())
        return false;
    if (!m_picture->image().SetDIBbits(imgBytes.span(), isBGRformat, true, true, isBottomUp, 0, 0, 0, 0))
        return false;
    afterPixelChange();
    return true;
}

void aicAlphaImage::afterPixelChange()
{
    // A pixel change can move opaque areas, so the cache and hit area are rebuilt before the face
    // is repainted.
    renderCacheAndHitArea();
    repaintFace();
}

void aicAlphaImage::GetImageScales(int &Width, int &Height, int ScaleMethod, int desiredWidth, int desiredHeight,
                                   bool asRotatedImage) const
{
    // With no image, Width and Height are left as the caller passed them. A negative ScaleMethod
    // means the control's own method. Desired sizes below 1 mean the control's scale size.
    if (!hasImage())
        return;
    int method = ScaleMethod < 0 ? m_scaleMethod : ScaleMethod;
    method = std::clamp(method, 0, 4); // a negative own value acts as 0, above 4 as 4
    if (method == ScaleMethodFixed) {
        Width = m_drawWidth;
        Height = m_drawHeight;
        return;
    }
    if (desiredWidth < 1)
        desiredWidth = scaleW();
    if (desiredHeight < 1)
        desiredHeight = scaleH();
    const int W = m_picture->image().Width(), H = m_picture->image().Height();
    if (method == ScaleMethodActual) {
        Width = W;
        Height = H;
        return;
    }
    if (!asRotatedImage) {
        if (method == ScaleMethodStretch) {
            Width = desiredWidth;
            Height = desiredHeight;
            return;
        }
        // The smaller of the two ratios keeps the aspect and fits both sides. For example, a 200
        // by 100 image in 100 by 100 gives a ratio of 0.5 and a size of 100 by 50. In 400 by 400
        // the ratio 2 is cut to 1 by ShrinkToFit, giving 200 by 100.
        float ratio = float(desiredWidth) / float(W);
        if (float(desiredHeight) / float(H) < ratio)
            ratio = float(desiredHeight) / float(H);
        if (method == ScaleMethodShrinkToFit && ratio > 1.0f)
            ratio = 1.0f;
        Width = roundEven(double(ratio * float(W)));
        Height = roundEven(double(ratio * float(H)));
        return;
    }
    // When rotating, the image's diagonal must fit, so each side is scaled by its share of the
    // diagonal. For 200 by 100 the diagonal rounds to 224, and a 100 by 100 box gives about 89 by
    // 45.
    const int d = roundEven(std::sqrt(double(W) * W + double(H) * H));
    const float rx = float(W) / float(d), ry = float(H) / float(d);
    if (method == ScaleMethodStretch) {
        Width = roundEven(double(float(desiredWidth) * rx));
        Height = roundEven(double(float(desiredHeight) * ry));
        return;
    }
    const int m = std::min(desiredWidth, desiredHeight);
    const int w = roundEven(double(rx * float(m))), h = roundEven(double(ry * float(m)));
    // ShrinkToFit never enlarges. If the computed size is larger than the image on either side,
    // the image's own size is used.
    if (method == ScaleMethodShrinkToFit && (W < w || H < h)) {
        Width = W;
        Height = H;
        return;
    }
    Width = w;
    Height = h;
}

// Works like the two offset setters together, but sends no notify.
void aicAlphaImage::OffsetShadow(int x, int Y)
{
    m_shadowX = x;
    m_shadowY = Y;
    if (ShadowEnabled())
        repaintFace();
}

// Reads all four offsets when SetOffsets is false. When setting, a shadow offset of 0 keeps the
// current value.
void aicAlphaImage::OffsetImage(bool SetOffsets, int &x, int &Y, int &ShadowX, int &ShadowY)
{
    if (!SetOffsets) {
        x = m_offsetX;
        Y = m_offsetY;
        ShadowX = m_shadowX;
        ShadowY = m_shadowY;
        return;
    }
    m_offsetX = x;
    m_offsetY = Y;
    if (ShadowX != 0)
        m_shadowX = ShadowX;
    if (ShadowY != 0)
        m_shadowY = ShadowY;
    // The hit area follows the image: its box's corner lands on (x, Y) plus
    // where the box started, so that what is hit stays what is drawn.
    m_tracker->offsetHitArea(x, Y);
    repaintFace();
}

// The checkerboard placeholder has no source bytes to give.
bool aicAlphaImage::GetSourceBytes(imaging::ByteArray &bytes) const
{
    if (m_picture->image().ImageType() == imaging::Checkerboard)
        return false;
    return m_picture->image().GetOrginalFormat(bytes);
}

// The picture always keeps the original format here. Unlike the LoadImage_ methods, this does not
// go through afterLoad, so mask, inversion and mirror are not applied again.
bool aicAlphaImage::LoadSourceBytes(imaging::ByteArray &bytes, int iconWidth, int iconHeight, int iconBitDepth)
{
    if (!m_picture->loadArray(bytes, iconWidth, iconHeight, true, iconBitDepth))
        return false;
    // Remember the entry only for an icon or cursor file, as the page chose it.
    std::vector<imaging::c32bppDIB::IconSize> entries;
    // Icon sizes must be 1 to 256 and the depth 0 to 32, and the source must list icon sizes.
    // Otherwise no entry is remembered.
    const bool icon = iconWidth > 0 && iconHeight > 0 && iconWidth <= 256 && iconHeight <= 256
                      && iconBitDepth >= 0 && iconBitDepth <= 32 && m_picture->image().SourceIconSizes(entries) > 0;
    m_iconCx = icon ? iconWidth : 0;
    m_iconCy = icon ? iconHeight : 0;
    m_iconBits = icon ? iconBitDepth : 0;
    // The layout runs once at actual size with AutoSize on, so the control takes the image's own
    // size. Then the method and all flags are put back as they were.
    const int method = m_scaleMethod;
    const int flags = m_flags;
    m_scaleMethod = ScaleMethodActual;
    setFlag(flagAutoSize, true);
    Layout();
    m_scaleMethod = method;
    m_flags = flags;
    notify("ScaleMethod");
    repaintFace();
    return true;
}

// ---- the parts' faces ------------------------------------------------------------

std::uint32_t aicAlphaImage::GDIplusToken() const { return m_picture->image().gdiToken(); }
// These accessors forward straight to the picture or the tracker, doing no work of their own, so
// other code reaches those parts through the control.
imaging::c32bppDIB &aicAlphaImage::GetSourceSurface() { return m_picture->image(); }
const imaging::c32bppDIB &aicAlphaImage::GetSourceSurface() const { return m_picture->image(); }
gdi::HRGN aicAlphaImage::hitRegion() const { return m_tracker->hitRegion(); }
gdi::RECT aicAlphaImage::hitRect() const { return m_tracker->hitRect(); }
bool aicAlphaImage::hasShadowSurface() const { return m_picture->shadow() != nullptr; }
bool aicAlphaImage::hasCacheSurface() const { return m_picture->cache() != nullptr; }
QByteArray aicAlphaImage::propertyPrefix() const { return m_tracker->prefix(); }
int aicAlphaImage::fadeDelay() const { return m_tracker->fadeDelay(); }
bool aicAlphaImage::isMouseOver() const { return m_tracker->isMouseOver(); }
void aicAlphaImage::FadeInOut(int FinalOpacity, int FadeStepPercent, int FadeDelayInterval)
{
    m_tracker->fadeInOut(FinalOpacity, FadeStepPercent, FadeDelayInterval);
}
// The mouse code below treats a result of 3 as a point over the hit area.
int aicAlphaImage::HitTestQuery(double X, double Y, int proposed) { return m_tracker->hitTestQuery(X, Y, proposed); }
void aicAlphaImage::TrackingTick() { m_tracker->tick(); }
void aicAlphaImage::FadeTick() { m_tracker->fadeTick(); }
void aicAlphaImage::ForceMouseExit() { m_tracker->forceMouseExit(); }

// This is the step shared by the setters and pixel changes. When renderCache returns false, the
// hit area is updated here.
void aicAlphaImage::renderCacheAndHitArea()
{
    if (!m_picture->renderCache(false, true))
        m_tracker->updateHitArea();
}

// ---- image settings ------------------------------------------------------------

void aicAlphaImage::ApplyImageSettings()
{
    // The mirror is reset for the new image. A mask on an image with its own alpha is dropped.
    // Corner sources are read again from the new image's corner.
    m_picture->applyMirror(0);
    if (m_maskApplied) {
        if (m_picture->image().Alpha()) {
            m_maskApplied = false;
            m_maskSource = 0;
        } else {
            if (m_maskSource >= 2 && m_maskSource <= 5)
                m_appliedMask = m_picture->cornerPixel(m_maskSource);
            // Masking comes before the inversion below, so the key works in un-inverted terms,
            // which is how m_appliedMask stores it.
            m_picture->image().MakeTransparent(ResolveColor(m_appliedMask) & 0xFFFFFFu);
        }
    }
    // Newly loaded pixels are never inverted, so a set flag means they must be inverted now.
    if (InversedImage())
        m_picture->image().MakeImageInverse();
    Relayout();
}

// ---- layout --------------------------------------------------------------------

void aicAlphaImage::Layout()
{
    if (m_drawWidth < 0)
        return; // a layout is already running (the resize below)
    // In design mode with no image, a checkerboard sized to the control stands in, so there is
    // something to lay out.
    const int W = scaleW(), H = scaleH();
    if (!m_runMode && !hasImage() && W > 0 && H > 0) {
        if (m_picture->image().InitializeDIB(W, H))
            m_picture->image().CreateCheckerBoard(12, 0xFFFFFF, 0xC0C0C0);
    }
    int dw = m_drawWidth, dh = m_drawHeight;
    // dw and dh start at the current draw size, so a fixed method keeps it.
    GetImageScales(dw, dh, m_scaleMethod, W, H, Rotates());
    const bool fixed = m_scaleMethod >= ScaleMethodFixed;
    // When rotating, the draw box is a square with the diagonal as its side. Without a fixed
    // method it is centred with no lower bound, so the square may start above or left of the
    // control. For example, a 100 by 100 control with a 160 by 120 image gives a diagonal of 200
    // and a start of -50.
    if (Rotates()) {
        m_diagonal = roundEven(std::sqrt(double(dw) * dw + double(dh) * dh));
        if (fixed) {
            m_drawX = std::max(0, (W - dw) / 2);
            m_drawY = std::max(0, (H - dh) / 2);
        } else {
            m_drawX = (W - m_diagonal) / 2;
            m_drawY = (H - m_diagonal) / 2;
        }
        m_actualSize = false;
    } else {
        m_drawX = std::max(0, (W - dw) / 2);
        m_drawY = std::max(0, (H - dh) / 2);
        // Only an unscaled, unrotated image counts as actual size. That lets paintOnto copy just
        // the clipped part one to one.
        m_actualSize = hasImage() && dw == m_picture->image().Width() && dh == m_picture->image().Height();
    }
    m_drawWidth = dw;
    m_drawHeight = dh;
    // A negative m_drawWidth during the resize makes resizeEvent and paintOnto skip the nested
    // call. The box starts at 0 because the control is about to take its size.
    if (AutoSize() && dw > 0 && dh > 0) {
        const QSize size = Rotates() ? QSize(m_diagonal, m_diagonal) : QSize(dw, dh);
        m_drawWidth = -dw;
        m_drawX = m_drawY = 0;
        resize(size);
        m_drawWidth = dw;
    }
    if (!m_picture->renderCache(true, true))
        m_tracker->updateHitArea();
}

void aicAlphaImage::Relayout()
{
    // Also when the layout gave the control a new size: the resize inside the
    // layout paints nothing while the layout is still running.
    Layout();
    repaintFace();
}

bool aicAlphaImage::inHitArea(int x, int y) const
{
    return m_tracker->inHitArea(x, y);
}

// ---- painting --------------------------------------------------------------------

void aicAlphaImage::releaseFace()
{
    // The previous object is selected back before the device context is deleted, then the bitmap
    // is freed. Zero sizes make the next repaintFace build a new face.
    if (m_faceDC) {
        if (m_facePrevious)
            gdi::SelectObject(m_faceDC, m_facePrevious);
        gdi::DeleteDC(m_faceDC);
    }
    if (m_faceBitmap)
        gdi::DeleteObject(m_faceBitmap);
    m_faceDC = m_faceBitmap = m_facePrevious = 0;
    m_faceBits = nullptr;
    m_faceW = m_faceH = 0;
}

void aicAlphaImage::fillBehind()
{
    // The face starts in the parent's window colour, which shows wherever the parent draws
    // nothing.
    QImage img(m_faceBits, m_faceW, m_faceH, m_faceW * 4, QImage::Format_RGB32);
    QWidget *parent = parentWidget();
    img.fill(parent ? parent->palette().color(QPalette::Window) : palette().color(QPalette::Window));
    if (parent) {
        // The parent with the siblings beneath; this control paints nothing
        // meanwhile.
        m_fillingBehind = true;
        QPainter p(&img);
        // geometry() is in the parent's coordinates, so only the part of the parent under this
        // control, siblings included, lands in the face.
        parent->render(&p, QPoint(0, 0), QRegion(geometry()), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        p.end();
        m_fillingBehind = false;
    }
    // The drawing layer keeps classic pixels with alpha 0.
    for (int i = 0; i < m_faceW * m_faceH; ++i)
        m_faceBits[std::size_t(i) * 4 + 3] = 0;
}

void aicAlphaImage::repaintFace()
{
    // Skipped while fillBehind renders the parent, which could otherwise reach this control again.
    // m_paintCount counts every other call, including calls made while the control is hidden.
    if (m_fillingBehind)
        return;
    ++m_paintCount;
    if (!isVisible() || width() <= 0 || height() <= 0) {
        m_faceStale = true; // painted when shown
        return;
    }
    // A new size needs a new 32-bit DIB section. The negative height makes it top-down, like the
    // QImage that wraps it. If either creation fails, everything is released and the old face
    // stays on screen.
    if (m_faceW != width() || m_faceH != height()) {
        releaseFace();
        m_faceDC = gdi::CreateCompatibleDC(0);
        const gdi::BITMAPINFO bi = gdi::makeBitmapInfo(width(), -height(), 32);
        m_faceBitmap = gdi::CreateDIBSection(m_faceDC, bi, gdi::DIB_RGB_COLORS, &m_faceBits);
        if (!m_faceDC || !m_faceBitmap) {
            releaseFace();
            return;
        }
        m_facePrevious = gdi::SelectObject(m_faceDC, m_faceBitmap);
        m_faceW = width();
        m_faceH = height();
    }
    fillBehind();
    paintOnto(m_faceDC);
    // copy() gives m_face its own pixels, so it stays valid after releaseFace frees the section.
    m_face = QImage(m_faceBits, m_faceW, m_faceH, m_faceW * 4, QImage::Format_RGB32).copy();
    m_faceStale = false;
    update();
}

// Nothing is drawn during a layout, with no image, or when the draw box misses the device
// context's clip box. Only the overlap is drawn on the paths that copy one to one.
void aicAlphaImage::paintOnto(gdi::HDC hDC)
{
    if (m_drawWidth < 0 || !hasImage())
        return;
    const int side = Rotates() ? m_diagonal : 0;
    const gdi::RECT image{m_drawX, m_drawY, m_drawX + (Rotates() ? side : m_drawWidth),
                          m_drawY + (Rotates() ? side : m_drawHeight)};
    gdi::RECT clip;
    gdi::GetClipBox(hDC, clip);
    const int left = std::max(image.left, clip.left), top = std::max(image.top, clip.top);
    const int right = std::min(image.right, clip.right), bottom = std::min(image.bottom, clip.bottom);
    if (right <= left || bottom <= top)
        return;
    const int width = right - left, height = bottom - top;
    const int W = scaleW(), H = scaleH();

    // The shadow is drawn first so the image covers it. A prepared shadow surface is used when
    // present, rotated with the image when rotating. Otherwise the image renders its own drop
    // shadow on the fly with depth and colour.
    if (ShadowEnabled()) {
        const std::uint32_t colour = ResolveColor(m_shadowColor);
        imaging::c32bppDIB *shadow = m_picture->shadow();
        if (shadow && Rotates()) {
            shadow->RotateAtCenterPoint(hDC, float(m_rotation), m_shadowX + W / 2, m_shadowY + H / 2, m_drawWidth,
                                          m_drawHeight, 0, 0, 0, 0, m_shadowOpacity, nullptr, m_grayFormula);
        } else if (shadow) {
            shadow->Render(hDC, m_shadowX + (W - shadow->Width()) / 2, m_shadowY + (H - shadow->Height()) / 2, 0,
                             0, 0, 0, 0, 0, m_shadowOpacity, true, false, nullptr, -1);
        } else {
            m_picture->image().RenderDropShadow_JIT(hDC, m_shadowX + (W - m_picture->image().Width()) / 2,
                                         m_shadowY + (H - m_picture->image().Height()) / 2, m_shadowDepth, colour,
                                         m_shadowOpacity);
        }
    }

    const int ox = m_offsetX, oy = m_offsetY, g = m_grayFormula;
    // The cache is read at the same left and top as the destination before the offset, so it is
    // laid out in control coordinates. It is used only while AutoRedraw has set the cache flag.
    if (imaging::c32bppDIB *cache = m_picture->cache(); cache && (m_flags & flagCacheActive)) {
        cache->Render(hDC, left + ox, top + oy, width, height, left, top, width, height, m_opacity, true, true,
                        nullptr, g);
    } else if (Rotates()) {
        m_picture->image().RotateAtCenterPoint(hDC, float(m_rotation), ox + W / 2, oy + H / 2, m_drawWidth, m_drawHeight, 0, 0,
                                    0, 0, m_opacity, nullptr, g);
    } else if (m_actualSize) {
        // The source starts at the clip's position relative to the draw origin, so only the
        // visible part is copied.
        m_picture->image().Render(hDC, left + ox, top + oy, width, height, left - m_drawX, top - m_drawY, width, height,
                       m_opacity, true, true, nullptr, g);
    } else {
        m_picture->image().Render(hDC, m_drawX + ox, m_drawY + oy, m_drawWidth, m_drawHeight, 0, 0, 0, 0, m_opacity, true, true,
                       nullptr, g);
    }
}

// All drawing happens in repaintFace. This only shows the last face, and it shows nothing while
// the parent is being rendered into the face.
void aicAlphaImage::paintEvent(QPaintEvent *)
{
    if (m_fillingBehind)
        return;
    QPainter p(this);
    p.drawImage(0, 0, m_face);
}

void aicAlphaImage::resizeEvent(QResizeEvent *)
{
    if (m_fillingBehind || m_drawWidth < 0)
        return; // the layout that sized the control paints when it is done
    Layout();
    repaintFace();
}

void aicAlphaImage::moveEvent(QMoveEvent *)
{
    if (!m_fillingBehind && isVisible())
        repaintFace(); // what lies behind changed
}

// Tracking starts only in run mode with the control enabled. A draw width of 0 means no layout has
// run yet. A face marked stale while hidden is drawn now.
void aicAlphaImage::showEvent(QShowEvent *)
{
    if (m_runMode && isEnabled())
        m_tracker->start();
    if (m_drawWidth == 0)
        Relayout();
    if (m_faceStale)
        repaintFace();
}

// Fading always stops. Tracking is stopped only in the case that started it, since a disabled
// control had it stopped by changeEvent.
void aicAlphaImage::hideEvent(QHideEvent *)
{
    m_tracker->stopFade();
    if (m_runMode && isEnabled())
        m_tracker->stop();
}

void aicAlphaImage::changeEvent(QEvent *e)
{
    // Enabling starts tracking only when the control is visible, and disabling always stops it.
    // Either way the hit area is updated.
    if (e->type() == QEvent::EnabledChange && m_runMode) {
        if (isEnabled()) {
            if (isVisible())
                m_tracker->start();
        } else {
            m_tracker->stop();
        }
        m_tracker->updateHitArea();
    }
    QWidget::changeEvent(e);
}

// ---- mouse and keyboard ------------------------------------------------------------

float aicAlphaImage::toContainerX(double px) const
{
    // Every unit goes through twips (px times 15) first. For example, 30 px in points gives 30
    // times 15 divided by 20, which is 22.5.
    switch (m_containerScaleMode) {
    case 1: return float(px * 15);          // twips
    case 2: return float(px * 15 / 20);     // points
    case 4: return float(px * 15 / 120);    // characters
    case 5: return float(px * 15 / 1440);   // inches
    case 6: return float(px * 15 / 56.7);   // millimetres
    case 7: return float(px * 15 / 567);    // centimetres
    default: return float(px);              // pixels; the container's own pixels
    }
}

float aicAlphaImage::toContainerY(double px) const
{
    // Characters have a different height than width, so Y divides by 240 where X divides by 120.
    // For example, 48 px gives 3.
    return m_containerScaleMode == 4 ? float(px * 15 / 240) : toContainerX(px);
}

// A mouse event that misses the hit area goes to what lies beneath, as if
// this control were not there; the rest of that press follows it.
bool aicAlphaImage::routeMouse(QMouseEvent *e)
{
    // A route is decided only on a press or double click. A hit (3) stays here. Otherwise the
    // widget beneath takes the event, and the whole press follows it until every button is up.
    // Returns true when the event was passed on.
    QWidget *target = m_forwardTo;
    if (!target) {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
            return false;
        if (HitTestQuery(e->position().x(), e->position().y(), 0) == 3)
            return false;
        QWidget *top = window();
        const QPoint global = e->globalPosition().toPoint();
        // Making the control briefly transparent to the mouse lets childAt find the widget beneath
        // it instead of this one.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        target = top->childAt(top->mapFromGlobal(global));
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        if (!target)
            target = top;
        if (target == this)
            return false;
        m_forwardTo = target;
    }
    const QPointF local = target->mapFromGlobal(e->globalPosition());
    // The position is mapped into the target. Scene and global positions, buttons and modifiers
    // are copied unchanged.
    QMouseEvent copy(e->type(), local, e->scenePosition(), e->globalPosition(), e->button(), e->buttons(),
                     e->modifiers(), e->pointingDevice());
    // The route is cleared before sending, so the release that lets the last button go ends it.
    if (e->type() == QEvent::MouseButtonRelease && !e->buttons())
        m_forwardTo = nullptr;
    QCoreApplication::sendEvent(target, &copy);
    return true;
}

void aicAlphaImage::mousePressEvent(QMouseEvent *e)
{
    if (routeMouse(e))
        return;
    const int b = mouseButtonCode(e->button());
    m_buttons |= b;
    m_afterDoubleClick = false;
    emit MouseDown(b, shiftCode(e->modifiers()), toContainerX(e->position().x()), toContainerY(e->position().y()));
}

void aicAlphaImage::mouseReleaseEvent(QMouseEvent *e)
{
    if (routeMouse(e))
        return;
    const int b = mouseButtonCode(e->button());
    const bool pressed = (m_buttons & b) != 0;
    // Low four bits hold pressed buttons. On release a pressed button moves to the high bits,
    // replacing the old value. Click reports m_buttons >> 4, and DblClick reports the button
    // stored by the first click's release.
    m_buttons = (m_buttons & 0x0F & ~b) | (pressed ? (b << 4) : 0);
    emit MouseUp(b, shiftCode(e->modifiers()), toContainerX(e->position().x()), toContainerY(e->position().y()));
    // The release that ends a double click raises no second click.
    const bool click = pressed && !m_afterDoubleClick && rect().contains(e->position().toPoint());
    m_afterDoubleClick = false;
    if (click)
        emit Click(m_buttons >> 4);
}

void aicAlphaImage::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (routeMouse(e))
        return;
    m_buttons |= mouseButtonCode(e->button());
    m_afterDoubleClick = true;
    emit DblClick(m_buttons >> 4);
}

void aicAlphaImage::mouseMoveEvent(QMouseEvent *e)
{
    if (routeMouse(e))
        return;
    const bool held = e->buttons() != Qt::NoButton;
    // A move outside the hit area with no button held raises no MouseMove. A drag that leaves the
    // hit area still does.
    if (HitTestQuery(e->position().x(), e->position().y(), 0) != 3 && !held)
        return;
    emit MouseMove(mouseButtonsMask(e->buttons()), shiftCode(e->modifiers()), toContainerX(e->position().x()),
                   toContainerY(e->position().y()));
}

// The query runs on entry so the tracker sees the pointer before any move; its result is not used.
void aicAlphaImage::enterEvent(QEnterEvent *e) { HitTestQuery(e->position().x(), e->position().y(), 0); }

void aicAlphaImage::keyPressEvent(QKeyEvent *e)
{
    int code = e->key(), shift = shiftCode(e->modifiers());
    emit KeyDown(code, shift);
    if (!e->text().isEmpty()) {
        // KeyPress gets the first UTF-16 unit of the typed text and is raised only when there is
        // text.
        int ascii = e->text().at(0).unicode();
        emit KeyPress(ascii);
    }
}

void aicAlphaImage::keyReleaseEvent(QKeyEvent *e) { emit KeyUp(e->key(), shiftCode(e->modifiers())); }

void aicAlphaImage::dragEnterEvent(QDragEnterEvent *e)
{
    platform::DataObject data = platform::DataObject::fromMimeData(*e->mimeData());
    int effect = int(e->proposedAction());
    const QPointF pos = e->position();
    emit OLEDragOver(&data, effect, mouseButtonsMask(e->buttons()), shiftCode(e->modifiers()), toContainerX(pos.x()),
                     toContainerY(pos.y()), 0);
    // The proposed action is accepted after the signal, so any drag that reaches this control is
    // taken.
    e->acceptProposedAction();
}

void aicAlphaImage::dragMoveEvent(QDragMoveEvent *e)
{
    platform::DataObject data = platform::DataObject::fromMimeData(*e->mimeData());
    int effect = int(e->proposedAction());
    const QPointF pos = e->position();
    emit OLEDragOver(&data, effect, mouseButtonsMask(e->buttons()), shiftCode(e->modifiers()), toContainerX(pos.x()),
                     toContainerY(pos.y()), 2);
    e->acceptProposedAction();
}

void aicAlphaImage::dropEvent(QDropEvent *e)
{
    platform::DataObject data = platform::DataObject::fromMimeData(*e->mimeData());
    // The picture is given the drop's data before the handlers see it.
    m_picture->image().GetDroppedFileNames(&data);
    int effect = int(e->proposedAction());
    const QPointF pos = e->position();
    emit OLEDragDrop(&data, effect, mouseButtonsMask(e->buttons()), shiftCode(e->modifiers()), toContainerX(pos.x()),
                     toContainerY(pos.y()));
    e->acceptProposedAction();
}

} // namespace controls
