// Drawing a surface: Render with its choice of engine, the own pipeline's
// blending, and the copies, resizes and BMP output built on it. The mirror
// and resample steps of the pipeline live in c32bppDIB_resample.cpp.
#include "imaging/c32bppDIB.h"

#include "imaging/gdiplus_bridge.h"
#include "imaging/parsers.h"
#include "imaging/pixels_p.h"

#include <QSaveFile>
#include <cstdlib>
#include <cstring>

namespace imaging {

using detail::PixelRows;

namespace {

// Holds a surface's DIB in its own DC while it lives, and puts the DC back
// as it was found (a DC made for the occasion is deleted again).
class DcLease {
public:
    // Members are set up in declaration order, so m_wasLoaded reads the DC state before
    // LoadDIBinDC(true) changes it; m_dc is the DC that call returns.
    explicit DcLease(c32bppDIB &dib) : m_dib(dib), m_wasLoaded(dib.isLoadedInDC()), m_dc(dib.LoadDIBinDC(true)) {}
    ~DcLease()
    {
        // Only a lease that loaded the DIB itself takes it out again, so a caller that already had
        // the DIB in its DC keeps it there.
        if (!m_wasLoaded)
            m_dib.LoadDIBinDC(false);
    }
    // Copies are refused because two leases would each unload the DIB when destroyed.
    DcLease(const DcLease &) = delete;
    DcLease &operator=(const DcLease &) = delete;
    gdi::HDC dc() const { return m_dc; }

private:
    c32bppDIB &m_dib;
    bool m_wasLoaded;
    gdi::HDC m_dc;
};

// Keeps only the part of a pixel buffer from column `left` and row `top`
// (counted from the top) onward.
bool cropBuffer(ByteArray &buffer, std::int32_t left, std::int32_t top)
{
    // The caller keeps left below the width and top below the row count, so w and h are at least
    // 1.
    const PixelRows in = detail::rowsOf(buffer);
    const std::int32_t w = in.width - left, h = in.rows - top;
    ByteArray out;
    if (!detail::makeBuffer(out, w, h))
        return false;
    const PixelRows o = detail::rowsOf(out);
    // Memory rows count from the bottom: dropping top rows keeps rows 0..h-1.
    for (std::int32_t r = 0; r < h; ++r)
        std::memcpy(o.row(r), in.pixel(left, r), std::size_t(w) * 4);
    // The buffer is replaced only once the cropped copy is complete; when makeBuffer fails the
    // caller's buffer is left unchanged.
    buffer.swap(out);
    return true;
}

// Percent 1..100 maps onto 2..255 with integer division: 100 gives 255, 50 gives 12750 / 100 =
// 127.
std::uint8_t opacityByte(std::int32_t percent) { return std::uint8_t((percent * 255) / 100); }

} // namespace

// Trims the source rectangle to the image and turns zero destination sizes into the image size.
// Example: width 100, srcX 80, srcWidth 50 gives srcWidth 20; srcX 120 gives -20 and false.
bool c32bppDIB::fitSourceAndDestination(std::int32_t srcX, std::int32_t srcY, std::int32_t &srcWidth,
                                        std::int32_t &srcHeight, std::int32_t &destWidth,
                                        std::int32_t &destHeight) const
{
    // The sum is taken in 64 bits so a large origin plus a large size cannot wrap around and slip
    // past the check.
    if (std::int64_t(srcX) + srcWidth > m_width)
        srcWidth = m_width - srcX;
    if (std::int64_t(srcY) + srcHeight > m_height)
        srcHeight = m_height - srcY;
    // A source origin beyond the image leaves nothing to draw (and nothing
    // that may be read).
    if (srcWidth < 1 || srcHeight < 1)
        return false;
    // A destination size of 0 is the image's size, not the source's.
    if (destWidth == 0)
        destWidth = m_width;
    if (destHeight == 0)
        destHeight = m_height;
    // A mirrored drawing negates the size, which this one cannot take.
    return destWidth != INT32_MIN && destHeight != INT32_MIN;
}

// Chooses one of three engines: the platform imaging bridge, the system AlphaBlend call, or the
// own mirror, scale and blend pipeline. Opacity is a percentage; negative destination sizes mirror
// the image.
bool c32bppDIB::Render(gdi::HDC destinationDC, std::int32_t destX, std::int32_t destY, std::int32_t destWidth,
                       std::int32_t destHeight, std::int32_t SrcX, std::int32_t SrcY, std::int32_t srcWidth,
                       std::int32_t srcHeight, std::int32_t Opacity, bool Blend, bool SetHalfTone,
                       c32bppDIB *destHostDIB, std::int32_t grayScale)
{
    // Negative source sizes are refused; only the destination sizes may be negative.
    if (!m_handle || !destinationDC || srcWidth < 0 || srcHeight < 0)
        return false;
    // Zero opacity draws nothing and still counts as success.
    if (Opacity == 0)
        return true;
    // 100 stays 100; 150 draws at 50.
    std::int32_t opacity = std::int32_t(std::llabs(std::int64_t(Opacity)) % 100);
    // A multiple of 100 leaves 0 after the modulo and is drawn fully opaque, so 200 and -100 also
    // give 100; -30 gives 30.
    if (opacity == 0)
        opacity = 100;

    // A source size of 0 stands for the whole image.
    if (srcWidth == 0)
        srcWidth = m_width;
    if (srcHeight == 0)
        srcHeight = m_height;
    // Negative source origins are moved to the image edge before the fit.
    SrcX = std::max(SrcX, 0);
    SrcY = std::max(SrcY, 0);
    if (!fitSourceAndDestination(SrcX, SrcY, srcWidth, srcHeight, destWidth, destHeight))
        return false;
    const bool mirrored = destWidth < 0 || destHeight < 0;
    // Sizes are compared by magnitude, so a mirror at the same size is not counted as a stretch.
    const bool stretched = std::abs(destWidth) != srcWidth || std::abs(destHeight) != srcHeight;
    // AlphaBlend is used only for a plain copy: the surface allows it, nothing is mirrored or
    // greyed (-1 means no grey), and any scaling is low quality.
    const bool useAlphaBlend =
        isAlphaBlendFriendly() && !mirrored && grayScale == -1 && (!stretched || !m_highQuality);

    // With the bridge enabled, every case AlphaBlend cannot take goes to it, so the own pipeline
    // below runs only when the bridge is disabled.
    if (isGDIplusEnabled() && !useAlphaBlend)
        return cGDIPlus().RenderGDIplus(*this, destinationDC, 0.0f, opacity, destX, destY, destWidth, destHeight, SrcX,
                                        SrcY, srcWidth, srcHeight, m_highQuality, grayScale, m_gdiToken);

    const std::uint8_t opByte = opacityByte(opacity);
    if (useAlphaBlend) {
        // The lease keeps the DIB selected in its DC for the AlphaBlend call and restores the
        // earlier state when the block ends.
        DcLease lease(*this);
        if (!lease.dc())
            return false;
        // oldMode is 0 when no mode was set, and the earlier mode is put back only when one was
        // returned.
        const int oldMode = SetHalfTone ? gdi::SetStretchBltMode(destinationDC, gdi::HALFTONE) : 0;
        // AC_SRC_ALPHA is set only for an image with alpha when Blend is asked for; otherwise only
        // the constant opacity applies.
        const gdi::BLENDFUNCTION blend{gdi::AC_SRC_OVER, 0, opByte,
                                       std::uint8_t(m_alpha && Blend ? gdi::AC_SRC_ALPHA : 0)};
        const bool ok = gdi::AlphaBlend(destinationDC, destX, destY, destWidth, destHeight, lease.dc(), SrcX, SrcY,
                                        srcWidth, srcHeight, blend);
        if (SetHalfTone && oldMode)
            gdi::SetStretchBltMode(destinationDC, oldMode);
        return ok;
    }

    // Own pipeline: mirror, then scale, then blend. The pixels are read from
    // memory, so the DIB need not sit in a DC.
    ByteArray source;
    if (mirrored) {
        if (!MirrorCopy(SrcX, SrcY, srcWidth, srcHeight, destWidth, destHeight, source, nullptr))
            return false;
        // A mirrored copy drawn unscaled at a negative position loses the
        // columns and rows that fall off the top-left edge, as the scaled path
        // does, instead of being drawn shifted into view.
        if (!stretched && (destX < 0 || destY < 0)) {
            // Negation is done in 64 bits because -INT32_MIN does not fit 32 bits. Example: destX
            // -3 with srcWidth 10 gives left 3, keeping 7 columns.
            const std::int32_t left = destX < 0 ? std::min<std::int64_t>(-std::int64_t(destX), srcWidth) : 0;
            const std::int32_t top = destY < 0 ? std::min<std::int64_t>(-std::int64_t(destY), srcHeight) : 0;
            // Nothing of the copy remains on screen, so there is nothing to draw.
            if (left >= srcWidth || top >= srcHeight)
                return false;
            if (!cropBuffer(source, left, top))
                return false;
            destWidth -= left;
            destHeight -= top;
        }
    }
    // After resampling, the buffer holds exactly the scaled area, so the source origin resets to
    // 0.
    if (stretched) {
        ByteArray scaled;
        if (!ResamplePixels(scaled, source, nullptr, SrcX, SrcY, srcWidth, srcHeight, destX, destY, destWidth,
                            destHeight))
            return false;
        source.swap(scaled);
        SrcX = SrcY = 0;
    }
    // An empty source buffer tells BlendPixels to read the surface's own pixels at SrcX, SrcY.
    return BlendPixels(destinationDC, source, SrcX, SrcY, destX, destY, destWidth, destHeight, opByte, destHostDIB,
                       grayScale);
}

// Copies one source pixel per destination pixel, with no scaling. The source is a prepared buffer
// or the surface's bits; the destination is the host's pixels (4 bytes each) or a 24-bit snapshot
// of the DC area that is blended and drawn back.
bool c32bppDIB::BlendPixels(gdi::HDC destinationDC, const ByteArray &srcBuffer, std::int32_t srcX, std::int32_t srcY,
                            std::int32_t destX, std::int32_t destY, std::int32_t destWidth, std::int32_t destHeight,
                            std::uint8_t opacity, c32bppDIB *hostDIB, std::int32_t grayFormula) const
{
    PixelRows src;
    // A prepared buffer starts at the visible area, so its origin is 0 and negative destination
    // positions are moved to 0 rather than clipped.
    if (!srcBuffer.empty()) {
        src = detail::rowsOf(const_cast<ByteArray &>(srcBuffer));
        srcX = srcY = 0;
        destX = std::max(destX, 0);
        destY = std::max(destY, 0);
    } else {
        if (!m_handle)
            return false;
        src = PixelRows{m_bits, m_width, m_height};
        // Reading from the surface, the hidden part is skipped instead. Example: destX -5, srcX 2,
        // destWidth 20 gives srcX 7, destWidth 15, destX 0.
        if (destX < 0) {
            srcX = std::int32_t(std::min<std::int64_t>(std::int64_t(srcX) - destX, INT32_MAX));
            destWidth = std::int32_t(std::max<std::int64_t>(std::int64_t(destWidth) + destX, 0));
            destX = 0;
        }
        if (destY < 0) {
            srcY = std::int32_t(std::min<std::int64_t>(std::int64_t(srcY) - destY, INT32_MAX));
            destHeight = std::int32_t(std::max<std::int64_t>(std::int64_t(destHeight) + destY, 0));
            destY = 0;
        }
    }
    // Never read past the source.
    if (srcX < 0 || srcY < 0 || srcX >= src.width || srcY >= src.rows)
        return false;
    // Example: a source width of 100 with srcX 90 caps destWidth 30 at 10.
    destWidth = std::min(destWidth, src.width - srcX);
    destHeight = std::min(destHeight, src.rows - srcY);

    PixelRows dst;
    int channels = 4;
    // With a host, pixels are written straight into its bits, 4 bytes each, and drawing is also
    // trimmed to the host's size.
    if (hostDIB) {
        if (!hostDIB->Handle())
            return false;
        // Pixels that fall outside the host are skipped.
        destWidth = std::min<std::int64_t>({destWidth, hostDIB->Width(), std::int64_t(hostDIB->Width()) - destX});
        destHeight = std::min<std::int64_t>({destHeight, hostDIB->Height(), std::int64_t(hostDIB->Height()) - destY});
        dst = PixelRows{hostDIB->BitsPointer(), hostDIB->Width(), hostDIB->Height()};
    }
    // Clipping may leave nothing to draw, which counts as failure.
    if (destWidth < 1 || destHeight < 1)
        return false;

    // Without a host: a 24-bit copy of the destination area, blended and
    // drawn back in one call.
    gdi::HDC tempDC = 0;
    gdi::HBITMAP tempBmp = 0;
    gdi::HGDIOBJ tempOld = 0;
    std::uint8_t *tempBits = nullptr;
    gdi::BITMAPINFO bi;
    std::size_t tempStride = 0;
    // The snapshot is 3 bytes per pixel, so the row loop steps the destination by channels and the
    // fast row path is left for hosts.
    if (!hostDIB) {
        channels = 3;
        bi = gdi::makeBitmapInfo(destWidth, destHeight, 24);
        tempDC = gdi::CreateCompatibleDC(0);
        tempBmp = tempDC ? gdi::CreateDIBSection(tempDC, bi, gdi::DIB_RGB_COLORS, &tempBits) : 0;
        // If the DC was made but the bitmap was not, the DC is deleted before returning.
        if (!tempBmp) {
            if (tempDC)
                gdi::DeleteDC(tempDC);
            return false;
        }
        tempOld = gdi::SelectObject(tempDC, tempBmp);
        gdi::BitBlt(tempDC, 0, 0, destWidth, destHeight, destinationDC, destX, destY, gdi::SRCCOPY);
        // Rows of the DIB section are padded, so this stride can exceed three bytes per pixel.
        tempStride = std::size_t(ScanlineBytes(destWidth, 24));
    }

    // Formula -1 means no grey conversion.
    const bool gray = grayFormula != -1;
    const GrayWeights weights = GrayscaleWeights(grayFormula);
    const unsigned O = opacity;
    for (std::int32_t k = 0; k < destHeight; ++k) {
        // Memory rows run bottom-up: with 10 rows, srcY 2 and k 0 read memory row 7.
        const std::uint8_t *s = src.pixel(srcX, src.rows - 1 - (srcY + k));
        // The snapshot is bottom-up with destHeight rows, so visible row k sits at memory row
        // destHeight - 1 - k.
        std::uint8_t *d = hostDIB ? dst.pixel(destX, dst.rows - 1 - (destY + k))
                                  : tempBits + std::size_t(destHeight - 1 - k) * tempStride;
        // A host without grey takes the whole row in one blendRowOwn call.
        if (channels == 4 && !gray) {
            detail::blendRowOwn(d, s, destWidth, O);
            continue;
        }
        for (std::int32_t i = 0; i < destWidth; ++i, s += 4, d += channels) {
            const unsigned a = s[3];
            // Fully transparent source pixels leave the destination untouched.
            if (a == 0)
                continue;
            // An opaque pixel at full opacity hides the destination, so its grey value is written
            // without blending, and a host's alpha becomes 255.
            if (gray && O == 255 && a == 255) {
                d[0] = d[1] = d[2] = detail::grayOf(s[0], s[1], s[2], weights);
                if (channels == 4)
                    d[3] = 255;
                continue;
            }
            // Otherwise the blended result is greyed, so destination colours showing through are
            // greyed too.
            detail::blendPixelOwn(d, s, channels, O);
            if (gray)
                d[0] = d[1] = d[2] = detail::grayOf(d[0], d[1], d[2], weights);
        }
    }

    // The blended snapshot is drawn back in one call; the bitmap is deselected before it and the
    // DC are deleted, as GDI requires.
    if (!hostDIB) {
        gdi::SetDIBitsToDevice(destinationDC, destX, destY, std::uint32_t(destWidth), std::uint32_t(destHeight), 0, 0,
                               0, std::uint32_t(destHeight),
                               std::span<const std::uint8_t>(tempBits, tempStride * std::size_t(destHeight)), bi,
                               gdi::DIB_RGB_COLORS);
        gdi::SelectObject(tempDC, tempOld);
        gdi::DeleteObject(tempBmp);
        gdi::DeleteDC(tempDC);
    }
    return true;
}

// Without a handle both outputs are left as given. Modes outside 0..2 return the image's own size.
void c32bppDIB::ScaleImage(std::int32_t destWidth, std::int32_t destHeight, std::int32_t &newWidth,
                           std::int32_t &newHeight, std::int32_t ScaleMode) const
{
    if (!m_handle)
        return;
    if (ScaleMode < 0 || ScaleMode > 2) {
        newWidth = m_width;
        newHeight = m_height;
        return;
    }
    if (ScaleMode == StretchToFill) {
        newWidth = destWidth;
        newHeight = destHeight;
        return;
    }
    // Single-precision ratios, as the sizes are stored.
    float xr = float(double(destWidth) / m_width);
    float yr = float(double(destHeight) / m_height);
    // An image smaller than the box in both directions keeps its size: 100x50 into 400x400 gives
    // ratios 4 and 8, reset to 1.
    if (ScaleMode == ScaleDownToFit && xr > 1.0f && yr > 1.0f)
        xr = yr = 1.0f;
    // The smaller ratio makes both sides fit: 400x300 into 200x200 gives 0.5 and 0.667, so
    // 200x150.
    const double ratio = std::min(xr, yr);
    // Flooring and clamping keep the conversion within the int32 range.
    newWidth = std::int32_t(std::clamp(std::floor(ratio * m_width), double(INT32_MIN), double(INT32_MAX)));
    newHeight = std::int32_t(std::clamp(std::floor(ratio * m_height), double(INT32_MIN), double(INT32_MAX)));
}

// Creates the target only when it is empty, carrying over the engine and quality settings; with no
// handle nothing is created.
void c32bppDIB::CopyImageTo(std::unique_ptr<c32bppDIB> &cDIBclass, std::int32_t newWidth, std::int32_t newHeight,
                            bool CopyOriginalFormat)
{
    if (!m_handle)
        return;
    if (!cDIBclass) {
        auto target = std::make_unique<c32bppDIB>();
        target->setGDIplusEnabled(isGDIplusEnabled());
        target->setHighQualityInterpolation(m_highQuality);
        cDIBclass = std::move(target);
    }
    CopyImageTo(*cDIBclass, newWidth, newHeight, CopyOriginalFormat);
}

// 0 means the current size; negative sizes give the size by magnitude. INT32_MIN is refused
// because its magnitude does not fit.
void c32bppDIB::CopyImageTo(c32bppDIB &target, std::int32_t newWidth, std::int32_t newHeight,
                            bool CopyOriginalFormat)
{
    if (!m_handle)
        return;
    if (newWidth == 0)
        newWidth = m_width;
    if (newHeight == 0)
        newHeight = m_height;
    if (newWidth == INT32_MIN || newHeight == INT32_MIN)
        return;
    const std::int32_t w = std::abs(newWidth), h = std::abs(newHeight);
    const bool sameSize = w == m_width && h == m_height;
    // Copying into itself at another size would destroy the pixels it reads.
    if (&target == this && !sameSize)
        return;
    target.setGdiToken(m_gdiToken);
    // The target is reinitialised only on a size change; otherwise its old pixels remain, which is
    // why clearTarget wipes them.
    const bool fresh = target.Width() != w || target.Height() != h;
    if (fresh && !target.InitializeDIB(w, h))
        return;
    // A scaled copy drawn by blending replaces what the target held: nothing
    // of it may show through transparent pixels.
    auto clearTarget = [&] {
        if (!fresh)
            std::memset(target.BitsPointer(), 0, std::size_t(w) * std::size_t(h) * 4);
    };
    target.setAlpha(m_alpha);
    target.setImageType(m_imageType);

    if (sameSize) {
        if (&target != this)
            std::memcpy(target.BitsPointer(), m_bits, std::size_t(m_width) * std::size_t(m_height) * 4);
    } else {
        // The alpha-blend call of 9x systems cannot be trusted to stretch.
        const bool restoreSwitch = (m_flags & capWin9x) && isAlphaBlendFriendly();
        if (restoreSwitch)
            setAlphaBlendFriendly(false);
        bool drawn = false;
        // The bridge draws when enabled and AlphaBlend is off or quality is high; with the 9x
        // switch off, Render is never chosen here; the last branch resamples straight into the
        // target's pixels.
        if (isGDIplusEnabled() && (!isAlphaBlendFriendly() || m_highQuality)) {
            clearTarget();
            // Both surfaces stay in their DCs for the call, and the leases end in reverse order
            // when the block closes.
            DcLease mine(*this);
            DcLease theirs(target);
            drawn = cGDIPlus().RenderGDIplus(*this, theirs.dc(), 0.0f, 100, 0, 0, newWidth, newHeight, 0, 0,
                                             m_width, m_height, m_highQuality, -1, m_gdiToken);
        } else if (isAlphaBlendFriendly() && !m_highQuality) {
            clearTarget();
            DcLease theirs(target);
            // Passing the target as host lets the own pipeline, if Render takes it, blend straight
            // into the target's pixels.
            drawn = Render(theirs.dc(), 0, 0, newWidth, newHeight, 0, 0, m_width, m_height, 100, true, false,
                           &target, -1);
        } else {
            ByteArray none, unused;
            std::int32_t dw = newWidth, dh = newHeight;
            drawn = ResamplePixels(unused, none, &target, 0, 0, m_width, m_height, 0, 0, dw, dh);
        }
        (void)drawn;
        if (restoreSwitch)
            setAlphaBlendFriendly(true);
    }
    // Original-format bytes are copied only on request, and never onto the surface itself.
    if (CopyOriginalFormat && &target != this)
        target.setOriginalBytes(m_original);
}

// Draws into a separate surface first, so a failed draw leaves this one untouched until the final
// copy.
bool c32bppDIB::Resize(std::int32_t newWidth, std::int32_t newHeight)
{
    if (!m_handle)
        return false;
    if (newWidth == 0)
        newWidth = m_width;
    if (newHeight == 0)
        newHeight = m_height;
    if (newWidth == m_width && newHeight == m_height)
        return true;
    // The magnitude of INT32_MIN does not fit, so such a size is refused.
    if (newWidth == INT32_MIN || newHeight == INT32_MIN)
        return false;
    c32bppDIB temp;
    temp.setGdiToken(m_gdiToken);
    temp.setGDIplusEnabled(isGDIplusEnabled());
    temp.setHighQualityInterpolation(m_highQuality);
    if (!temp.InitializeDIB(std::abs(newWidth), std::abs(newHeight)))
        return false;
    temp.setImageType(m_imageType);
    temp.setAlpha(m_alpha);
    // The temporary surface carries the original bytes so the final copy, made with
    // CopyOriginalFormat true, hands them back.
    temp.setOriginalBytes(m_original);

    bool drawn = false;
    // Here the bridge is used only at high quality; the own resampler takes the remaining
    // high-quality cases and those where AlphaBlend is off.
    if (isGDIplusEnabled() && m_highQuality) {
        DcLease theirs(temp);
        drawn = cGDIPlus().RenderGDIplus(*this, theirs.dc(), 0.0f, 100, 0, 0, newWidth, newHeight, 0, 0, m_width,
                                         m_height, true, -1, m_gdiToken);
    } else if (!isAlphaBlendFriendly() || m_highQuality) {
        ByteArray none, unused;
        std::int32_t dw = newWidth, dh = newHeight;
        drawn = ResamplePixels(unused, none, &temp, 0, 0, m_width, m_height, 0, 0, dw, dh);
    } else {
        // This branch is reached only when AlphaBlend is allowed, so the 9x flag alone decides the
        // temporary switch.
        const bool restoreSwitch = (m_flags & capWin9x) != 0;
        if (restoreSwitch)
            setAlphaBlendFriendly(false);
        DcLease theirs(temp);
        drawn = Render(theirs.dc(), 0, 0, newWidth, newHeight, 0, 0, m_width, m_height, 100, true, false, &temp, -1);
        if (restoreSwitch)
            setAlphaBlendFriendly(true);
    }
    if (!drawn)
        return false;
    // The sizes differ, so this surface is reinitialised at the new size and the pixels are copied
    // in unchanged.
    temp.CopyImageTo(*this, 0, 0, true);
    // The result shows whether the surface still has a handle after the copy reinitialised it.
    return m_handle != 0;
}

namespace {

// Little-endian: 0x1234 is stored as 0x34, 0x12.
void put16(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t *p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// The 54 header bytes of a BMP of the given depth; false when the image size
// plus the header does not fit the 32-bit fields.
bool bmpHeader(std::int32_t width, std::int32_t height, int bitCount, std::uint8_t (&h)[54], std::int64_t &imageSize)
{
    // Rows round up to 4 bytes: width 5 at 24 bits is 120 bits, (120 + 31) & ~31 = 128 bits, 16
    // bytes.
    const std::int64_t rowBytes = ((std::int64_t(width) * bitCount + 31) & ~std::int64_t(31)) / 8;
    imageSize = rowBytes * height;
    // Checked in 64 bits so the file-size field cannot wrap.
    if (imageSize + 54 > INT32_MAX)
        return false;
    std::memset(h, 0, sizeof h);
    // A 14-byte file header then a 40-byte info header; fields not set, compression included, stay
    // 0 from the memset, and a positive height marks bottom-up rows.
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, std::uint32_t(imageSize + 54));
    put32(h + 10, 54);
    put32(h + 14, 40);
    put32(h + 18, std::uint32_t(width));
    put32(h + 22, std::uint32_t(height));
    put16(h + 26, 1);
    put16(h + 28, std::uint16_t(bitCount));
    put32(h + 34, std::uint32_t(imageSize));
    return true;
}

} // namespace

bool c32bppDIB::SaveToFile(const QString &FileName, bool PromptOverwrite)
{
    return SaveToFile(FileName, PromptOverwrite ? OverwriteConfirmer() : replaceAlways());
}

bool c32bppDIB::SaveToFile(const QString &FileName, const OverwriteConfirmer &confirmOverwrite)
{
    if (FileName.isEmpty() || !m_handle)
        return false;
    if (!MayReplaceFile(FileName, confirmOverwrite))
        return false;
    // Images with alpha are written as 32-bit rows straight from the surface; others are converted
    // to 24-bit rows in a separate buffer.
    const int bitCount = m_alpha ? 32 : 24;
    std::uint8_t header[54];
    std::int64_t imageSize = 0;
    if (!bmpHeader(m_width, m_height, bitCount, header, imageSize))
        return false;
    ByteArray rows;
    const std::uint8_t *pixels = m_bits;
    if (bitCount == 24) {
        if (!GetDIBbits(rows, true, true, false, true, true))
            return false;
        pixels = rows.data();
    }
    // Written beside the target and renamed over it only when complete, so a
    // failed save leaves any existing file as it was.
    // Unbuffered: a short write (a full disk) must show here, because a
    // buffered one only fails in commit's flush and is then renamed into place.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(reinterpret_cast<const char *>(header), 54) != 54)
        return false;   // QSaveFile discards the temporary file
    // At 32 bits each row is width * 4 bytes with no padding, so the surface's bits match
    // imageSize exactly.
    if (file.write(reinterpret_cast<const char *>(pixels), imageSize) != imageSize)
        return false;
    // commit puts the finished file in place and reports whether that worked.
    return file.commit();
}

bool c32bppDIB::SaveToStream(ByteArray &outStream)
{
    if (!m_handle) {
        return false;
    }
    const int bitCount = m_alpha ? 32 : 24;
    std::uint8_t header[54];
    std::int64_t imageSize = 0;
    // On any failure the stream is emptied, so callers never see a header without pixels.
    if (!bmpHeader(m_width, m_height, bitCount, header, imageSize) ||
        !outStream.resizeForOverwrite(std::size_t(imageSize + 54))) {
        outStream.clear();
        return false;
    }
    std::memcpy(outStream.data(), header, 54);
    // 32-bit rows need no padding, so the surface's bits are copied directly.
    if (bitCount == 32) {
        std::memcpy(outStream.data() + 54, m_bits, std::size_t(imageSize));
        return true;
    }
    ByteArray rows;
    if (!GetDIBbits(rows, true, true, false, true, true)) {
        outStream.clear();
        return false;
    }
    std::memcpy(outStream.data() + 54, rows.data(), std::size_t(imageSize));
    return true;
}

} // namespace imaging
