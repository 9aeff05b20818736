#include "controls/alphaimage_store.h"

#include "controls/alphaimage.h"
#include "controls/alphaimage_picture.h"
#include "controls/alphaimage_tracking.h"
#include "controls/storedkeys.h"
#include "platform/limits.h"

namespace controls {

namespace {

constexpr qint32 kDefaultMaskColor = qint32(0x8000000Fu);
constexpr qint32 kDefaultShadowColor = 0x404040;

} // namespace

// Every stored key once, in the order a new definition lists them. A value
// that cannot be read is the key's default; the values are checked after all
// keys are in (applyRead). The colours are stored as plain integers.
const StoredKeys<AlphaImageStore> &AlphaImageStore::keys()
{
    using K = StoredKey<AlphaImageStore>;
    using Int = storedkind::Int;
    using A = aicAlphaImage;
    // An integer setting of the control.
    const auto setting = [](const char16_t *name, qint32 def, auto A::*m) {
        using T = std::remove_reference_t<decltype(std::declval<A &>().*m)>;
        return K::make<Int>(
                   name, def, [m](const AlphaImageStore &s) { return qint32(s.c.*m); },
                   [m](AlphaImageStore &s, const qint32 &v) { s.c.*m = T(v); })
            .defaultWhenUnreadable();
    };
    // An icon entry is stored only when one was chosen for these very bytes.
    const auto iconEntry = [](const char16_t *name, int A::*m) {
        return K::make<Int>(
                   name, 0, [m](const AlphaImageStore &s) { return s.c.m_iconCx > 0 && !s.m_image.isEmpty() ? s.c.*m : 0; },
                   [m](AlphaImageStore &s, const qint32 &v) { s.c.*m = v; })
            .defaultWhenUnreadable();
    };
    const auto fixedScale = [](const AlphaImageStore &s) { return s.c.m_scaleMethod == A::ScaleMethodFixed; };
    const auto maskApplied = [](const AlphaImageStore &s) { return s.c.m_maskApplied; };

    static const StoredKeys<AlphaImageStore> keys{
        K::make<storedkind::Bytes>(
            u"Image", QByteArray(), [](const AlphaImageStore &s) { return s.m_image; },
            [](AlphaImageStore &s, const QByteArray &v) { s.m_image = v; })
            .defaultWhenUnreadable(),
        setting(u"Scaler", 0, &A::m_scaleMethod),
        setting(u"Opacity", 100, &A::m_opacity),
        setting(u"Mirror", 0, &A::m_mirror),
        setting(u"Angle", 0, &A::m_rotation),
        K::make<storedkind::Flag>(
            u"Enabled", true, [](const AlphaImageStore &s) { return s.c.isEnabled(); },
            [](AlphaImageStore &s, const bool &v) { s.m_enabled = v; })
            .defaultWhenUnreadable(),
        setting(u"MPointer", 0, &A::m_mousePointer),
        setting(u"OLEdrop", 0, &A::m_oleDropMode),
        K::make<storedkind::Picture>(
            u"MIcon", QByteArray(), [](const AlphaImageStore &s) { return s.c.m_mouseIcon; },
            [](AlphaImageStore &s, const QByteArray &v) { s.c.m_mouseIcon = v; })
            .defaultWhenUnreadable(),
        setting(u"GrayScale", -1, &A::m_grayFormula),
        setting(u"HitTest", 0, &A::m_hitTest),
        // The flag word without the cache's own flag.
        K::make<Int>(
            u"Props", 1, [](const AlphaImageStore &s) { return qint32(s.c.m_flags & ~A::flagCacheActive); },
            [](AlphaImageStore &s, const qint32 &v) { s.c.m_flags = v & ~A::flagCacheActive; })
            .defaultWhenUnreadable(),
        K::make<storedkind::Flag>(
            u"MaskUsed", false, [](const AlphaImageStore &s) { return s.c.m_maskApplied; },
            [](AlphaImageStore &s, const bool &v) { s.c.m_maskApplied = v; })
            .defaultWhenUnreadable(),
        setting(u"MaskColor", kDefaultMaskColor, &A::m_maskColor),
        setting(u"MaskSource", 0, &A::m_maskSource),
        // The colour keyed out, present only while a mask is applied.
        setting(u"Mask", kDefaultMaskColor, &A::m_appliedMask).onlyWhen(maskApplied, true),
        setting(u"ShadowColor", kDefaultShadowColor, &A::m_shadowColor),
        setting(u"ShadowDepth", 2, &A::m_shadowDepth),
        setting(u"ShadowX", 2, &A::m_shadowX),
        setting(u"ShadowY", 2, &A::m_shadowY),
        setting(u"ShadowOpacity", 50, &A::m_shadowOpacity),
        // The drawn size, kept only for the fixed scale method.
        setting(u"ScaleCx", 0, &A::m_drawWidth).onlyWhen(fixedScale),
        setting(u"ScaleCy", 0, &A::m_drawHeight).onlyWhen(fixedScale),
        iconEntry(u"IconWidth", &A::m_iconCx),
        iconEntry(u"IconHeight", &A::m_iconCy),
        iconEntry(u"IconDepth", &A::m_iconBits),
    };
    return keys;
}

void AlphaImageStore::read(const PropertyBag &bag)
{
    m_image.clear();
    m_enabled = true;
    keys().read(*this, bag);
    applyRead();
    m_image.clear();
}

void AlphaImageStore::applyRead()
{
    // A negative width would read as a layout in progress for ever, and a
    // size no image can have would size the control to it: both damaged.
    if (c.m_scaleMethod == aicAlphaImage::ScaleMethodFixed && !limits::imageFits(c.m_drawWidth, c.m_drawHeight, 4))
        c.m_drawWidth = c.m_drawHeight = 0;
    if (c.m_iconCx < 1 || c.m_iconCy < 1 || c.m_iconCx > 256 || c.m_iconCy > 256 || c.m_iconBits < 0
        || c.m_iconBits > 32)
        c.m_iconCx = c.m_iconCy = c.m_iconBits = 0; // damaged: pick by the control's size

    // Values the setters would refuse fall back to their defaults, so that a
    // damaged definition cannot reach the drawing code with them.
    const auto within = [](int &v, int lo, int hi, int def) {
        if (v < lo || v > hi)
            v = def;
    };
    within(c.m_mirror, 0, 3, 0);
    within(c.m_grayFormula, -1, 7, -1);
    within(c.m_hitTest, 0, 3, 0);
    within(c.m_maskSource, 0, 5, 0);
    within(c.m_shadowDepth, 0, 10, 2);
    within(c.m_shadowOpacity, 0, 100, 50);
    within(c.m_opacity, 0, 100, 100);
    // Only now, with every value checked: enabling updates the hit area.
    c.setEnabled(m_enabled);
    c.setAcceptDrops(c.m_oleDropMode != 0);
    c.applyPointer();
    c.readContainerScaleMode();
    AlphaImagePicture &picture = *c.m_picture;
    picture.image().setHighQualityInterpolation(c.StretchQuality());

    imaging::ByteArray bytes(std::span(reinterpret_cast<const std::uint8_t *>(m_image.constData()),
                                       std::size_t(m_image.size())));
    const bool keep = !c.m_runMode || c.KeepOriginalFormat();
    const bool entry = c.m_iconCx > 0;
    const bool loaded = !bytes.empty()
                        && picture.loadArray(bytes, entry ? c.m_iconCx : c.scaleW(), entry ? c.m_iconCy : c.scaleH(),
                                             keep, entry && c.m_iconBits > 0 ? c.m_iconBits : 32);
    if (!loaded) {
        c.m_iconCx = c.m_iconCy = c.m_iconBits = 0;
        if (c.m_scaleMethod == aicAlphaImage::ScaleMethodFixed)
            c.m_scaleMethod = aicAlphaImage::ScaleMethodFit;
        c.m_flags &= aicAlphaImage::flagStretchQuality | aicAlphaImage::flagKeepOriginalFormat;
        c.m_rotation = 0;
        c.m_opacity = 100;
        c.m_mirror = 0;
        c.m_drawWidth = c.m_drawHeight = 0;
    } else {
        picture.applyMirror(0);
        if (c.m_maskApplied)
            picture.image().MakeTransparent(AlphaImagePicture::resolveColour(c.m_appliedMask));
        if (c.InversedImage())
            picture.image().MakeImageInverse();
        if (c.AutoRedraw() && c.m_runMode) {
            c.setFlag(aicAlphaImage::flagCacheActive, true);
            if (!picture.renderCache(true, true))
                c.m_tracker->updateHitArea();
        }
        if (c.ShadowEnabled())
            picture.prepareShadow();
    }
    c.Layout();
    c.repaintFace();
}

void AlphaImageStore::write(PropertyBag &bag)
{
    m_image = c.m_picture->storedBytes();
    keys().write(*this, bag);
    m_image.clear();
}

} // namespace controls
