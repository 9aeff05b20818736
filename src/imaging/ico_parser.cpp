// The icon and cursor decoder.
#include "imaging/ico_parser.h"

#include "imaging/byte_view.h"
#include "imaging/parsers.h"
#include "imaging/png/png_parser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace imaging {

namespace {

// Offsets inside a 40-byte bitmap information header.
constexpr int kHdrWidth = 4, kHdrHeight = 8, kHdrBitCount = 14, kHdrCompression = 16, kHdrSizeImage = 20,
              kHdrXRes = 24, kHdrYRes = 28, kHdrClrUsed = 32, kHdrClrImportant = 36;
// The bytes 'D' (0x44) then 'R' (0x52), read as one little-endian word, give 0x5244.
constexpr std::uint16_t kPngDR = 0x5244;   // "DR" of "IHDR", read where a bitmap header keeps its bit count

// Writes little-endian, the byte order of the bitmap header fields that decodeBitmapEntry amends
// with it and with put32.
void put16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

void put32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// Sizes and offsets of a bitmap-style entry, computed in 64 bits: the inputs
// come from the file and may be anything.
void bitmapLayout(const ByteView &view, cICOparser::Entry &e)
{
    // Reset first, so an entry with no usable depth reports no table and no pixel offset.
    e.colorCount = 0;
    e.colorByteOffset = 0;
    const std::int64_t bits = e.bitDepth;
    if (bits <= 0)
        return;
    // Both row sizes are padded to 4 bytes by ScanlineBytes: 32 pixels at 4 bits give 16 bytes a
    // row, 512 for 32 rows, and the 1-bit mask 4 bytes a row, 128 in all.
    const std::int64_t colourRows = std::int64_t(ScanlineBytes(e.width, std::int32_t(bits))) * e.height;
    const std::int64_t maskSize = std::int64_t(ScanlineBytes(e.width, 1)) * e.height;
    std::uint32_t headerSize = 0;
    std::uint8_t headerByte = 0;
    view.u32(e.imageOffset, headerSize);
    view.u8(e.imageOffset, headerByte);
    // The pixels follow the header and a full table of 4-byte entries for depths below 16,
    // whatever colorCount turns out to be: 8 bits adds 4 << 8 = 1024 bytes, 4 bits adds 64.
    e.colorByteOffset = std::int64_t(e.imageOffset) + headerSize + (bits < 16 ? (std::int64_t(4) << bits) : 0);
    if (bits < 9) {
        // The table's size is what the resource has left after header, colour rows and mask, in
        // 4-byte entries; for 32 x 32 at 4 bits with bytesInRes 744 and a 40-byte header, (744 -
        // (40 + 512 + 128)) / 4 = 16, inside the clamp of 1 << 4.
        const std::int64_t n = (std::int64_t(e.bytesInRes) - (headerByte + colourRows + maskSize)) / 4;
        // A table larger than the depth allows, or a negative one, is not there.
        e.colorCount = std::int32_t(std::clamp<std::int64_t>(n, 0, std::int64_t(1) << bits));
    }
}

// Messages number entries from 1, as the accessors do.
QString entryName(std::size_t index) { return QStringLiteral("entry %1").arg(index + 1); }

} // namespace

// Returns false so that a failing check can end with return refuse(...).
bool cICOparser::refuse(platform::ErrorCode code, const QString &reason)
{
    if (m_error.ok())
        m_error = platform::Error(code, QStringLiteral("ICO: ") + reason);
    return false;
}

// The range test runs before index - 1 is cast, so 0 and negative indices never reach the vector;
// the accessors below follow the same pattern.
std::int32_t cICOparser::Width(std::int32_t index) const
{
    return index >= 1 && index <= IconCount() ? m_entries[std::size_t(index - 1)].width : 0;
}

std::int32_t cICOparser::Height(std::int32_t index) const
{
    return index >= 1 && index <= IconCount() ? m_entries[std::size_t(index - 1)].height : 0;
}

std::int32_t cICOparser::bitDepth(std::int32_t index) const
{
    return index >= 1 && index <= IconCount() ? m_entries[std::size_t(index - 1)].bitDepth : 0;
}

bool cICOparser::IsIconPNG(std::int32_t index) const
{
    return index >= 1 && index <= IconCount() && m_entries[std::size_t(index - 1)].png;
}

std::int32_t cICOparser::ColorCount(std::int32_t index) const
{
    return index >= 1 && index <= IconCount() ? m_entries[std::size_t(index - 1)].colorCount : 0;
}

std::int64_t cICOparser::ColorByteOffset(std::int32_t index) const
{
    return index >= 1 && index <= IconCount() ? m_entries[std::size_t(index - 1)].colorByteOffset : 0;
}

bool cICOparser::CheckPNGEntry(const ByteArray &bytes, std::size_t length, Entry &e)
{
    static const std::uint8_t kSig[12] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
    const ByteView view(bytes.data(), length);
    // Set before any check, so even a PNG entry that fails here is never given a bitmap layout in
    // checkDirectory.
    e.png = true;
    const std::int64_t at = e.imageOffset;
    // 26 bytes reach through the signature (8), the chunk length (4), "IHDR" (4), width and height
    // (4 each), then bit depth and colour type (1 each).
    if (!view.has(at, 26)) {
        // A read past the stream: the check fails and the entry is unusable.
        e.bitDepth = 0;
        return false;
    }
    const std::uint8_t *p = view.data() + at;
    // The PNG signature, then the type of the first chunk, which must be IHDR.
    if (std::memcmp(p, kSig, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return false;
    std::uint32_t dims[2] = {};
    // IHDR holds width and height big-endian, unlike the little-endian directory.
    view.be32(at + 16, dims[0]);
    view.be32(at + 20, dims[1]);
    std::int32_t *fields[2] = {&e.width, &e.height};
    // A dimension from 1 to 256 replaces the directory's byte; any other keeps the directory's
    // value and clears bitDepth, so the depth is then worked out from IHDR below.
    for (int i = 0; i < 2; ++i) {
        if (dims[i] >= 1 && dims[i] <= 256)
            *fields[i] = std::int32_t(dims[i]);
        else
            e.bitDepth = 0;
    }
    // Only when no depth is known: 16-bit samples and colour types 4 and 6 (with alpha) count as
    // 32 bits, type 2 (RGB) as 24, others keep the sample depth (an 8-bit palette image gives 8);
    // a depth byte of 0 leaves the entry unusable.
    if (e.bitDepth == 0) {
        const std::uint8_t depth = p[24], colourType = p[25];
        if (depth == 16)
            e.bitDepth = 32;
        else if (depth == 0)
            e.bitDepth = 0;
        else if (colourType == 4 || colourType == 6)
            e.bitDepth = 32;
        else if (colourType == 2)
            e.bitDepth = 24;
        else
            e.bitDepth = depth;
    }
    // True only when some depth, from the directory or from IHDR, is known.
    return e.bitDepth > 0;
}

bool cICOparser::checkDirectory(const ByteArray &bytes, std::size_t length)
{
    const ByteView view(bytes.data(), length);
    std::uint16_t reserved = 0, type = 0, count = 0;
    // The 6-byte head: reserved word, type, entry count, all little-endian.
    if (length < 6 || !view.u16(0, reserved) || !view.u16(2, type) || !view.u16(4, count))
        return false;
    m_reserved = reserved;
    m_type = type;
    // Stored as signed 16 bits, so a count above 32767 turns negative and fails the next test.
    m_count = std::int16_t(count);
    // Returning here without refuse leaves error() empty, as for data that is simply not an icon.
    if (m_count < 1 || reserved != 0 || (type != 1 && type != 2))
        return false;   // not an icon directory: nothing to explain
    // Each entry is 16 bytes after the 6-byte head, so 3 entries need at least 54 bytes.
    if (6 + 16 * std::uint64_t(m_count) > std::uint64_t(length))
        return refuse(platform::ErrorCode::Truncated,
                      QStringLiteral("the directory of %1 entries runs past the end of the file").arg(m_count));
    std::vector<Entry> entries(static_cast<std::size_t>(m_count));
    // The directory plus every entry's declared size, in 64 bits: even 32767 sizes of 4 GiB each
    // cannot overflow it.
    std::uint64_t total = 6 + 16 * std::uint64_t(m_count);
    for (std::int32_t i = 0; i < m_count; ++i) {
        // Entry fields: width byte at 0, height byte at 1, bit count at 6, data size at 8, data
        // offset at 12.
        const std::int64_t d = 6 + 16 * std::int64_t(i);
        Entry &e = entries[std::size_t(i)];
        std::uint8_t w = 0, h = 0;
        std::uint16_t bits = 0;
        view.u8(d, w);
        view.u8(d + 1, h);
        view.u16(d + 6, bits);
        view.u32(d + 8, e.bytesInRes);
        view.u32(d + 12, e.imageOffset);
        e.width = w ? w : 256;
        e.height = h ? h : 256;
        e.bitDepth = bits;
        total += e.bytesInRes;
    }
    // The sum is checked before any image header is read. The first entry whose own range ends
    // past the file is blamed as truncated; when each fits alone but together they exceed the
    // file, the directory is called malformed.
    if (total > std::uint64_t(length)) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (std::uint64_t(entries[i].imageOffset) + entries[i].bytesInRes > length)
                return refuse(platform::ErrorCode::Truncated,
                              entryName(i) + QStringLiteral(" data runs past the end of the file"));
        return refuse(platform::ErrorCode::Malformed,
                      QStringLiteral("the entries' sizes add up to more than the file holds"));
    }

    bool valid = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry &e = entries[i];
        std::uint16_t word = 0;
        // An image offset outside the stream cannot be an icon image.
        if (!view.u16(std::int64_t(e.imageOffset) + kHdrBitCount, word)) {
            // The directory is left with no entries, so LoadStream decodes nothing.
            m_entries.clear();
            return refuse(platform::ErrorCode::Truncated,
                          entryName(i) +
                              QStringLiteral(" image offset %1 is past the end of the file").arg(e.imageOffset));
        }
        if (word == 0) {
            // The header gives no bit count: the directory's stands in for
            // it (decodeBitmapEntry writes it into its copy of the header).
            if (e.bitDepth == 0) {
                // The entry stays listed with bitDepth 0, which the first pass of PickBestEntry
                // skips; the loop goes on so later entries are still read.
                valid = false;
                refuse(platform::ErrorCode::Malformed, entryName(i) + QStringLiteral(" has no bit count"));
            }
        } else if (word == kPngDR) {
            valid = CheckPNGEntry(bytes, length, e);
            if (!valid)
                refuse(platform::ErrorCode::Malformed,
                       entryName(i) + QStringLiteral(" is a PNG with an unusable header"));
        } else {
            // A nonzero header count overrides the directory's: a directory count of 0 and a
            // header count of 32 give 32.
            e.bitDepth = word;
        }
        // Runs for every bitmap entry, including those with bitDepth 0, whose table count and
        // pixel offset it sets to 0.
        if (!e.png)
            bitmapLayout(view, e);
    }
    // Kept even when some entry failed, so Entries() lists them all and LoadStream can still
    // decode a usable one.
    m_entries = std::move(entries);
    return valid;
}

std::int32_t cICOparser::PickBestEntry(std::int32_t W, std::int32_t H, std::int32_t B) const
{
    const std::int32_t count = IconCount();
    // With one entry the wanted size plays no part: it is taken if it has a depth.
    if (count < 2)
        return count == 1 && m_entries[0].bitDepth != 0 ? 1 : 0;
    // Non-positive wanted sizes fall back to 32; B is used as given.
    if (W < 1)
        W = 32;
    if (H < 1)
        H = 32;
    // Scores in 64 bits: wanted sizes and depths may be anything.
    auto firstScore = [&](const Entry &e) -> std::int64_t {
        // Depths above 32 score negative and so are never taken by the first pass.
        if (e.bitDepth > 32)
            return -10000;
        // Signed: an entry larger than wanted adds its excess, a smaller one subtracts twice its
        // shortfall. Wanting 32 x 32 x 32, a 48 x 48 x 32 entry scores 16 + 16 + 0 = 32, a 16 x 16
        // x 32 entry -32 - 32 = -64, and a 32 x 32 x 8 entry 24.
        std::int64_t dw = std::int64_t(e.width) - W;
        if (W > e.width)
            dw *= 2;
        std::int64_t dh = std::int64_t(e.height) - H;
        if (H > e.height)
            dh *= 2;
        return dw + dh + std::llabs(std::int64_t(B) - e.bitDepth);
    };
    std::int64_t best = 10000;
    std::int32_t chosen = 0;
    for (std::int32_t i = 1; i <= count; ++i) {
        const Entry &e = m_entries[std::size_t(i - 1)];
        if (e.bitDepth == 0)
            continue;
        const std::int64_t score = firstScore(e);
        // A score of 0, such as an exact match, ends the search at once.
        if (score == 0)
            return i;
        // Only positive scores under 10000 count, so this pass takes the closest entry that is not
        // on balance smaller than wanted; with a strict comparison, ties keep the earlier entry.
        if (score > 0 && score < best) {
            best = score;
            chosen = i;
        }
    }
    if (chosen)
        return chosen;
    // Reached when no score was positive and under 10000, with best still 10000. Scanned from the
    // last entry down with a strict comparison, so ties go to the later entry; distance from 32
    // bits is added. Wanting 32 x 32, entries 16 x 16 x 32 (|-64| + 0 = 64) and 24 x 24 x 32
    // (|-32| + 0 = 32) give the 24 x 24 one.
    for (std::int32_t i = count; i >= 1; --i) {
        const Entry &e = m_entries[std::size_t(i - 1)];
        const std::int64_t first = e.bitDepth == 0 ? 0 : firstScore(e);
        const std::int64_t score = std::llabs(first) + std::llabs(32 - std::int64_t(e.bitDepth));
        if (score < best) {
            best = score;
            chosen = i;
        }
    }
    // Entry 1 when every score reached 10000.
    return chosen ? chosen : 1;
}

bool cICOparser::ApplyMaskToAlpha(const std::uint8_t *data, std::size_t length, const Entry &e,
                                  c32bppDIB &host) const
{
    const ByteView view(data, length);
    const std::int32_t W = host.Width(), H = host.Height();
    const std::size_t pixels = std::size_t(W) * std::size_t(H);
    std::uint8_t *dst = host.BitsPointer();
    // The type of the last load, or of the converted picture, chooses between the cursor and icon
    // image types.
    const bool cursor = m_type == 2;
    // A 32-bit entry carries its own alpha in byte 3 of each source pixel; the mask is not read.
    if (e.bitDepth == 32) {
        const std::int64_t start = e.colorByteOffset + 3;
        // The check spans the first alpha byte to the last: for 32 x 32 that is 1023 * 4 + 1 =
        // 4093 bytes from start.
        if (pixels == 0 || !view.has(start, std::int64_t(pixels - 1) * 4 + 1))
            return false;
        const std::uint8_t *src = data + start;
        // Source and surface pixels are walked in step, 4 bytes each, so the source rows are taken
        // as W * 4 bytes with no padding between them.
        for (std::size_t i = 0; i < pixels; ++i, src += 4, dst += 4) {
            const unsigned a = *src;
            // Fully transparent pixels become zero in all channels, the premultiplied form.
            if (a == 0) {
                std::memset(dst, 0, 4);
            } else if (a == 255) {
                dst[3] = 255;
            } else {
                // Colour is premultiplied with truncation: 200 at alpha 128 becomes 200 * 128 /
                // 255 = 100.
                dst[0] = std::uint8_t(dst[0] * a / 255);
                dst[1] = std::uint8_t(dst[1] * a / 255);
                dst[2] = std::uint8_t(dst[2] * a / 255);
                dst[3] = std::uint8_t(a);
            }
        }
        host.setImageType(cursor ? AlphaCursor : AlphaIcon);
        host.setAlpha(true);
        return true;
    }
    // Mask rows are 1 bit a pixel padded to 4 bytes: 4 bytes a row for 32 pixels.
    const std::int64_t maskRow = ScanlineBytes(W, 1);
    const std::int64_t maskSize = std::int64_t(ScanlineBytes(e.width, 1)) * e.height;
    // The mask is taken as the last maskSize bytes of the resource: for a 32 x 32 entry, 128 bytes
    // ending at imageOffset + bytesInRes.
    const std::int64_t maskOffset = std::int64_t(e.imageOffset) + e.bytesInRes - maskSize;
    // Row size comes from the surface and offset from the entry; both callers size the surface
    // from the entry, so the two agree.
    if (!view.has(maskOffset, maskRow * H))
        return false;
    bool transparent = false;
    for (std::int32_t y = 0; y < H; ++y) {
        const std::uint8_t *row = data + maskOffset + maskRow * y;
        std::uint8_t *px = dst + std::size_t(y) * std::size_t(W) * 4;
        for (std::int32_t x = 0; x < W; ++x, px += 4) {
            // Bits are read from the high bit down: x = 10 tests byte 1 with 0x20. A set bit means
            // transparent, and the pixel is cleared to zero.
            if (row[x >> 3] & (0x80 >> (x & 7))) {
                std::memset(px, 0, 4);
                transparent = true;
            } else {
                // A clear bit keeps the converted colour and makes it opaque.
                px[3] = 255;
            }
        }
    }
    host.setImageType(cursor ? Cursor : Icon);
    // Alpha is reported only when at least one pixel was masked out.
    host.setAlpha(transparent);
    return true;
}

bool cICOparser::decodeBitmapEntry(const ByteArray &bytes, std::size_t length, std::int32_t index,
                                   c32bppDIB &host)
{
    // index must lie in 1..IconCount(); it is not checked here.
    const Entry &e = m_entries[std::size_t(index - 1)];
    const QString name = entryName(std::size_t(index - 1));
    const ByteView view(bytes.data(), length);
    // The surface takes the entry's size, which ApplyMaskToAlpha relies on to match the mask.
    if (!host.InitializeDIB(e.width, e.height))
        return refuse(platform::ErrorCode::Internal,
                      name + QStringLiteral(": no surface of %1 x %2 pixels could be made").arg(e.width).arg(e.height));
    const std::int64_t at = e.imageOffset;
    std::uint32_t headerSize = 0;
    // A 40-byte header is copied below, so 40 bytes must be in the stream whatever headerSize
    // says.
    if (!view.has(at, 40) || !view.u32(at, headerSize))
        return refuse(platform::ErrorCode::Truncated, name + QStringLiteral(" header runs past the end of the file"));
    // Larger headers are accepted: only their first 40 bytes are used, and the colour table is
    // still found after headerSize bytes.
    if (headerSize < 40)
        return refuse(platform::ErrorCode::Malformed,
                      name + QStringLiteral(" header size %1, 40 needed").arg(headerSize));
    if (e.bitDepth > 32)
        return refuse(platform::ErrorCode::Unsupported,
                      name + QStringLiteral(" has %1 bits per pixel").arg(e.bitDepth));
    // The header as the conversion wants it, amended in a copy (the caller's
    // bytes may be a stored file): the directory's bit count where the header
    // has none, single height, colours used, no sizes.
    std::uint8_t h[40];
    std::memcpy(h, bytes.data() + at, sizeof h);
    if ((h[kHdrBitCount] | h[kHdrBitCount + 1]) == 0)
        put16(h + kHdrBitCount, std::uint16_t(e.bitDepth));
    // In the file the height covers colour and mask rows together (64 for a 32 x 32 icon); the
    // copy gets the single height so only the colour rows are converted.
    put32(h + kHdrHeight, std::uint32_t(e.height));
    // colorCount as bitmapLayout measured it; sizes and resolutions are zeroed so the file's
    // values do not steer the conversion.
    put32(h + kHdrClrUsed, std::uint32_t(e.colorCount));
    put32(h + kHdrSizeImage, 0);
    put32(h + kHdrXRes, 0);
    put32(h + kHdrYRes, 0);
    const ByteView header(h, sizeof h);

    gdi::BITMAPINFO bi;
    gdi::BITMAPINFOHEADER &hdr = bi.bmiHeader;
    std::uint16_t planes = 0, bitCount = 0;
    header.i32(kHdrWidth, hdr.biWidth);
    header.i32(kHdrHeight, hdr.biHeight);
    header.u16(12, planes);
    header.u16(kHdrBitCount, bitCount);
    header.u32(kHdrCompression, hdr.biCompression);
    header.u32(kHdrClrUsed, hdr.biClrUsed);
    header.u32(kHdrClrImportant, hdr.biClrImportant);
    // Size 40 and 1 plane whatever the file says, since only the 40-byte copy is handed on.
    hdr.biSize = 40;
    hdr.biPlanes = 1;
    hdr.biBitCount = bitCount;
    const std::int64_t table = at + headerSize;
    // A full table of 1 << bitCount entries is copied even when colorCount is smaller: 64 bytes at
    // 4 bits.
    if (bitCount <= 8) {
        const std::int64_t entries = std::int64_t(1) << bitCount;
        if (!view.has(table, entries * 4))
            return refuse(platform::ErrorCode::Truncated,
                          name + QStringLiteral(" colour table runs past the end of the file"));
        std::memcpy(bi.bmiColors, bytes.data() + table, std::size_t(entries) * 4);
    } else if (hdr.biCompression == gdi::BI_BITFIELDS) {
        if (!view.has(table, 12))
            return refuse(platform::ErrorCode::Truncated,
                          name + QStringLiteral(" colour masks run past the end of the file"));
        std::memcpy(bi.bmiColors, bytes.data() + table, 12);
    }
    // Only the start is checked; the span handed on reaches to the end of the stream.
    if (!view.has(e.colorByteOffset, 0))
        return refuse(platform::ErrorCode::Truncated, name + QStringLiteral(" pixels start past the end of the file"));
    const std::span<const std::uint8_t> rows(bytes.data() + e.colorByteOffset,
                                             length - std::size_t(e.colorByteOffset));
    const gdi::HDC screen = gdi::GetDC(0);
    // The rows are converted into a device bitmap, then read back at 32 bits a pixel into the
    // surface; the screen context is released on both paths.
    const gdi::HBITMAP ddb = gdi::CreateDIBitmap(screen, hdr, gdi::CBM_INIT, rows, bi, gdi::DIB_RGB_COLORS);
    if (!ddb) {
        gdi::ReleaseDC(0, screen);
        return refuse(platform::ErrorCode::Malformed,
                      name + QStringLiteral(" pixels could not be read (%1 bits per pixel, compression %2)")
                          .arg(bitCount)
                          .arg(hdr.biCompression));
    }
    gdi::BITMAPINFO out = gdi::makeBitmapInfo(host.Width(), host.Height(), 32);
    out.bmiHeader.biSizeImage = std::uint32_t(host.Width()) * std::uint32_t(host.Height()) * 4;
    const int lines = gdi::GetDIBits(
        screen, ddb, 0, std::uint32_t(host.Height()),
        std::span<std::uint8_t>(host.BitsPointer(), std::size_t(host.scanWidth()) * std::size_t(host.Height())), out,
        gdi::DIB_RGB_COLORS);
    // Bitmap and context are released before the result is checked, so no path keeps them.
    gdi::DeleteObject(ddb);
    gdi::ReleaseDC(0, screen);
    if (lines <= 0)
        return refuse(platform::ErrorCode::Malformed, name + QStringLiteral(" pixels could not be converted"));
    // Alpha comes last, after the colour rows are in the surface.
    if (!ApplyMaskToAlpha(bytes.data(), length, e, host))
        return refuse(platform::ErrorCode::Truncated,
                      name + (e.bitDepth == 32 ? QStringLiteral(" alpha runs past the end of the file")
                                               : QStringLiteral(" mask runs past the end of the file")));
    return true;
}

bool cICOparser::LoadStream(const ByteArray &inStream, std::int32_t desiredWidth, std::int32_t desiredHeight,
                            c32bppDIB *cHost, std::int32_t & /*streamOffset: the view starts at 0*/,
                            std::int32_t &streamLength, std::int32_t &icoBitDepth, std::uint32_t &GlobalToken)
{
    // Cleared first, so entries and error() describe this call only, including when it stops
    // early.
    m_entries.clear();
    m_error.clear();
    // 0 means the whole array, capped at INT32_MAX, and the caller's length is updated.
    if (streamLength == 0)
        streamLength = std::int32_t(std::min<std::size_t>(inStream.size(), std::size_t(INT32_MAX)));
    // A negative length is refused with no reason and the surface untouched.
    if (streamLength < 0)
        return false;
    const std::size_t length = std::min<std::size_t>(std::size_t(streamLength), inStream.size());
    const bool valid = checkDirectory(inStream, length);
    // With no entries or no surface the result is the directory's validity alone, which lets a
    // caller list entries without decoding.
    if (m_entries.empty() || !cHost)
        return valid;
    // icoBitDepth is the wanted depth for PickBestEntry.
    const std::int32_t chosen = PickBestEntry(desiredWidth, desiredHeight, icoBitDepth);
    if (!chosen) {
        refuse(platform::ErrorCode::Malformed, QStringLiteral("no usable entry"));
        return valid;
    }
    const Entry &e = m_entries[std::size_t(chosen - 1)];
    // PNG data goes to cPNGparser over the same view with the entry's offset and size, each capped
    // at INT32_MAX; its result, not the directory's validity, is returned.
    if (e.png) {
        cPNGparser png;
        const bool result = png.LoadStream(std::span<const std::uint8_t>(inStream.data(), length), *cHost,
                                           std::int32_t(std::min<std::uint32_t>(e.imageOffset, INT32_MAX)),
                                           std::int32_t(std::min<std::uint32_t>(e.bytesInRes, INT32_MAX)),
                                           GlobalToken);
        // Success is judged by the surface's handle; a PNG failure's reason is copied under this
        // entry's name.
        if (cHost->Handle())
            cHost->setImageType(PngIcon);
        else if (png.error())
            refuse(png.error().code(),
                   entryName(std::size_t(chosen - 1)) + QStringLiteral(": ") + png.error().reason());
        else
            refuse(platform::ErrorCode::Malformed, entryName(std::size_t(chosen - 1)) + QStringLiteral(" is no PNG"));
        return result;
    }
    // A conversion that cannot be made, or an image that would be read past
    // the stream, leaves no image behind.
    if (!decodeBitmapEntry(inStream, length, chosen, *cHost))
        cHost->DestroyDIB();
    // The directory's validity, even when the chosen entry failed to decode.
    return valid;
}

bool cICOparser::ConvertstdPicTo32bpp(const platform::Picture &stdPic, c32bppDIB &cHost)
{
    // Only icon pictures are taken.
    if (!stdPic || stdPic->Type() != platform::PICTYPE_ICON)
        return false;
    gdi::ICONINFO info;
    // Yields a colour bitmap (none for a monochrome icon) and a mask bitmap, both deleted below on
    // every path past this point.
    if (!gdi::GetIconInfo(stdPic->Handle(), info))
        return false;
    // A one-entry directory is set up so that ApplyMaskToAlpha can run as it does for a file.
    m_type = info.fIcon ? 1 : 2;
    m_reserved = 0;
    m_count = 1;
    m_entries.assign(1, Entry{});
    const gdi::HDC screen = gdi::GetDC(0);
    bool ok = true;
    if (info.hbmColor) {
        gdi::BITMAPINFO bi;
        // No buffer and a bit count of 0 ask GetDIBits for the bitmap's header only, whose size
        // then sizes the surface.
        bi.bmiHeader.biBitCount = 0;
        if (gdi::GetDIBits(screen, info.hbmColor, 0, 0, {}, bi, gdi::DIB_RGB_COLORS) &&
            cHost.InitializeDIB(bi.bmiHeader.biWidth, bi.bmiHeader.biHeight)) {
            gdi::BITMAPINFO px = gdi::makeBitmapInfo(cHost.Width(), cHost.Height(), 32);
            gdi::GetDIBits(screen, info.hbmColor, 0, std::uint32_t(cHost.Height()),
                           std::span<std::uint8_t>(cHost.BitsPointer(),
                                                   std::size_t(cHost.scanWidth()) * std::size_t(cHost.Height())),
                           px, gdi::DIB_RGB_COLORS);
        } else {
            ok = false;
        }
    }
    std::vector<std::uint8_t> mask;
    if (ok) {
        gdi::BITMAPINFO bi;
        bi.bmiHeader.biBitCount = 0;
        if (gdi::GetDIBits(screen, info.hbmMask, 0, 0, {}, bi, gdi::DIB_RGB_COLORS)) {
            // A monochrome icon's mask bitmap stacks two images, hence half its height for the
            // surface.
            const std::int32_t w = bi.bmiHeader.biWidth, maskH = bi.bmiHeader.biHeight;
            if (!info.hbmColor && cHost.InitializeDIB(w, maskH / 2)) {
                // A monochrome icon: it draws itself through its mask.
                const gdi::HDC dc = cHost.LoadDIBinDC(true);
                stdPic->Render(dc, 0, 0, w, maskH / 2, 0, stdPic->Height(), stdPic->Width(), -stdPic->Height());
                cHost.LoadDIBinDC(false);
            }
            // The surface exists here either from the colour bitmap or from drawing the monochrome
            // icon.
            if (cHost.Handle()) {
                // Read at 1 bit a pixel, black for 0 and white for 1, into rows laid out as
                // ApplyMaskToAlpha reads them.
                gdi::BITMAPINFO mb = gdi::makeBitmapInfo(cHost.Width(), cHost.Height(), 1);
                mb.bmiColors[0] = gdi::RGBQUAD{0, 0, 0, 0};
                mb.bmiColors[1] = gdi::RGBQUAD{255, 255, 255, 0};
                mask.assign(std::size_t(ScanlineBytes(cHost.Width(), 1)) * std::size_t(cHost.Height()), 0);
                gdi::GetDIBits(screen, info.hbmMask, 0, std::uint32_t(cHost.Height()), mask, mb,
                               gdi::DIB_RGB_COLORS);
                // With offset 0 and bytesInRes equal to the buffer's size, ApplyMaskToAlpha finds
                // the mask at 0 (for 32 x 32, 0 + 128 - 128); depth 1 sends it down the mask path,
                // not the 32-bit alpha path.
                Entry &e = m_entries[0];
                e.width = cHost.Width();
                e.height = cHost.Height();
                e.bitDepth = 1;
                e.bytesInRes = std::uint32_t(mask.size());
                e.imageOffset = 0;
            } else {
                ok = false;
            }
        } else {
            ok = false;
        }
    }
    gdi::ReleaseDC(0, screen);
    gdi::DeleteObject(info.hbmMask);
    if (info.hbmColor)
        gdi::DeleteObject(info.hbmColor);
    // A failure leaves no entries, so the accessors report nothing.
    if (!ok) {
        m_entries.clear();
        m_count = 0;
        return false;
    }
    // The mask decides the alpha, whatever alpha the colour bitmap had.
    return ApplyMaskToAlpha(mask.data(), mask.size(), m_entries[0], cHost);
}

} // namespace imaging
