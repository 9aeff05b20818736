// Loads that fail say why: the kind of fault and a reason naming it, for
// hand-made malformed files of every format, the corrupt files of the public
// PNG suite, and the image tool's message.
#include "formats_fixture.h"
#include "support/testdata.h"
#include "tool_runner.h"

#include "imaging/c32bppDIB.h"
#include "imaging/gif_parser.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fmttest;
using platform::ErrorCode;

namespace {

// reason is only part of the expected text, matched with contains.
struct Refusal {
    const char *name;
    Bytes bytes;
    ErrorCode code;
    const char *reason; // a part of the reason
};

// The CRC is written most significant byte first: 0x12345678 becomes 12 34 56 78 at crcAt.
Bytes withCrc(Bytes png, std::size_t crcAt, std::uint32_t crc)
{
    for (int i = 0; i < 4; ++i)
        png[crcAt + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
    return png;
}

// A 2 x 2 grey image; its IDAT's CRC ends 12 bytes before the end (IEND follows).
Bytes smallPng() { return pngtest::simplePng(2, 2, 8, 0, {{1, 2}, {3, 4}}); }

// Zeros pad a small hand-made file up to 64 bytes, so it is not refused for its length alone (20
// bytes are refused as Truncated below) and the decoder reaches the fault under test.
Bytes padded(Bytes b, std::size_t size = 64)
{
    if (b.size() < size)
        b.resize(size, 0);
    return b;
}

// The header is GIF89a with a 1 x 1 screen. With flag 0x80 set and table size bits 0, a global
// table of two colours (6 bytes) follows.
Bytes gifHead(std::uint8_t screenPacked)
{
    Bytes g = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, screenPacked, 0, 0};
    if (screenPacked & 0x80)
        g.insert(g.end(), {0, 0, 0, 255, 255, 255}); // two colours
    return g;
}

// Each refusal must fail and leave no handle. The error it returns holds the code and reason
// checked by the caller.
platform::Error loadError(const Bytes &bytes)
{
    imaging::c32bppDIB dib;
    imaging::ByteArray array = toArray(bytes);
    EXPECT_FALSE(dib.LoadPicture_Stream(array));
    EXPECT_EQ(dib.Handle(), 0u);
    return dib.loadError();
}

} // namespace

TEST(LoadErrors, MalformedFilesNameTheirFault)
{
    // IEND takes the last 12 bytes, so IDAT's CRC starts 16 bytes from the end. IHDR's CRC sits
    // after the 8-byte signature, 8 bytes of length and type, and 13 bytes of data.
    const Bytes png = smallPng();
    Bytes icon = iconFile({solidImage(4, 4), solidImage(8, 8)});
    Bytes iconOffsetOut = icon;
    // The offset is 6 bytes of header, 16 for entry 1, then 12 into entry 2. 0x7FFF0000 is the
    // 2147418112 the reason quotes.
    set32(iconOffsetOut, 6 + 16 + 12, 0x7FFF0000); // entry 2's image offset
    Bytes bmpWidth0 = bmp32(2, 2, std::vector<std::uint32_t>(4, 0xFF102030));
    // Byte 18 is the width after the 14-byte file header and 4-byte header size. Bytes 28 and 29
    // are the bit count, written little-endian: 0x7530 = 30000.
    set32(bmpWidth0, 18, 0);
    Bytes bmpBits = bmp32(2, 2, std::vector<std::uint32_t>(4, 0xFF102030));
    bmpBits[28] = 0x30; // 30000 bits per pixel
    bmpBits[29] = 0x75;
    Bytes gifNoTable = gifHead(0);
    // An image descriptor for 1 x 1 at (0, 0) with packed byte 0 (no local table) follows, then
    // image data and the 0x3B trailer. Since the screen has no global table, the image has no
    // colour table at all.
    gifNoTable.insert(gifNoTable.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B});

    const std::vector<Refusal> cases = {
        {"PNG CRC of IDAT", withCrc(png, png.size() - 16, 0x12345678), ErrorCode::Malformed,
         "PNG: CRC mismatch in IDAT"},
        {"PNG CRC of IHDR", withCrc(png, 8 + 8 + 13, 1), ErrorCode::Malformed, "PNG: CRC mismatch in IHDR"},
        {"PNG width 0", padded(pngtest::PngFile().ihdr(0, 1, 8, 0).iend().bytes), ErrorCode::Malformed,
         "PNG: width 0"},
        {"PNG bit depth 3", padded(pngtest::PngFile().ihdr(1, 1, 3, 0).iend().bytes), ErrorCode::Malformed,
         "PNG: bit depth 3"},
        {"PNG over the size limit", padded(pngtest::PngFile().ihdr(40000, 40000, 8, 6).iend().bytes),
         ErrorCode::TooLarge, "image is 40000 x 40000 pixels, over the limit"},
        {"PNG palette of 4 bytes",
         padded(pngtest::PngFile().ihdr(1, 1, 8, 3).chunk("PLTE", {1, 2, 3, 4}).iend().bytes), ErrorCode::Malformed,
         "PNG: PLTE length 4 is not a multiple of 3"},
        {"PNG without IDAT", padded(pngtest::PngFile().ihdr(1, 1, 8, 0).iend().bytes), ErrorCode::Malformed,
         "PNG: no image data"},
        {"PNG cut inside IDAT", Bytes(png.begin(), png.end() - 14), ErrorCode::Truncated,
         "runs past the end of the data"},
        {"PNG corrupt image data",
         padded(pngtest::PngFile().ihdr(1, 1, 8, 0).idat({0x78, 0x9C, 0xFF, 0xFF}).iend().bytes), ErrorCode::Malformed,
         "PNG: the compressed image data (IDAT)"},
        {"PNG wrong depth for colour type",
         padded(pngtest::PngFile().ihdr(1, 1, 1, 2).idat(pngtest::deflate({0, 0})).iend().bytes),
         ErrorCode::Malformed, "bit depth 1 is not allowed for colour type 2"},
        {"ICO entry data past the end", Bytes(icon.begin(), icon.end() - 1), ErrorCode::Truncated,
         "ICO: entry 2 data runs past the end of the file"},
        {"ICO image offset past the end", iconOffsetOut, ErrorCode::Truncated,
         "ICO: entry 2 image offset 2147418112 is past the end of the file"},
        {"BMP width 0", bmpWidth0, ErrorCode::Malformed, "BMP: width 0"},
        {"BMP bit count", bmpBits, ErrorCode::Malformed, "BMP: 30000 bits per pixel"},
        {"GIF without an image", padded(gifHead(0x80)), ErrorCode::Truncated,
         "GIF: the data ends before the first image"},
        {"unknown data", Bytes(80, 'x'), ErrorCode::Unsupported, "not a recognised image"},
    };
    // SCOPED_TRACE names the case in every failure. On a failed check the full text or reason is
    // printed.
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Error e = loadError(c.bytes);
        EXPECT_EQ(e.code(), c.code) << e.text().toStdString();
        EXPECT_TRUE(e.reason().contains(QLatin1String(c.reason))) << e.reason().toStdString();
    }

    // A GIF without a colour table is refused by the GIF decoder, which says
    // why; the picture loader that comes last still shows it.
    imaging::cGIFparser gif;
    imaging::c32bppDIB dib;
    // The GIF decoder is called directly, because through LoadPicture_Stream a later loader still
    // shows this file.
    EXPECT_FALSE(gif.LoadStream(gifNoTable, dib, 0, std::int32_t(gifNoTable.size())));
    EXPECT_EQ(gif.error().code(), ErrorCode::Malformed);
    EXPECT_EQ(gif.error().reason(), "GIF: the first image has no colour table");
}

TEST(LoadErrors, EarlyRefusalsAndSuccessClearTheReason)
{
    imaging::c32bppDIB dib;
    imaging::ByteArray shortData = toArray(Bytes(20, 1));
    // Twenty bytes are refused before any decoder runs, and the reason quotes the length.
    EXPECT_FALSE(dib.LoadPicture_Stream(shortData));
    EXPECT_EQ(dib.loadError().code(), ErrorCode::Truncated);
    EXPECT_TRUE(dib.loadError().reason().contains("20 bytes")) << dib.loadError().reason().toStdString();

    EXPECT_FALSE(dib.LoadPicture_File(QStringLiteral("/nonexistent/picture.png")));
    EXPECT_EQ(dib.loadError().code(), ErrorCode::NotFound);

    imaging::ByteArray good = toArray(smallPng());
    ASSERT_TRUE(dib.LoadPicture_Stream(good));
    // A successful load clears the earlier NotFound error. The error then reads as ok and tests
    // false.
    EXPECT_TRUE(dib.loadError().ok());
    EXPECT_FALSE(dib.loadError());
}

TEST(LoadErrors, CorruptPngSuiteFiles)
{
    SORIMBA_REQUIRE_TESTDATA("pngsuite");
    struct Expected {
        const char *file;
        ErrorCode code;
        const char *reason;
    };
    // A mangled signature is no PNG at all: no decoder knows the data.
    const std::vector<Expected> files = {
        {"xs1n0g01.png", ErrorCode::Unsupported, "not a recognised image"},
        {"xs2n0g01.png", ErrorCode::Unsupported, "not a recognised image"},
        {"xs4n0g01.png", ErrorCode::Unsupported, "not a recognised image"},
        {"xs7n0g01.png", ErrorCode::Unsupported, "not a recognised image"},
        {"xcrn0g04.png", ErrorCode::Unsupported, "not a recognised image"},
        {"xlfn0g04.png", ErrorCode::Unsupported, "not a recognised image"},
        {"xhdn0g08.png", ErrorCode::Malformed, "PNG: CRC mismatch in IHDR"},
        {"xc1n0g08.png", ErrorCode::Malformed, "PNG: colour type 1"},
        {"xc9n2c08.png", ErrorCode::Malformed, "PNG: colour type 9"},
        {"xd0n2c08.png", ErrorCode::Malformed, "PNG: bit depth 0"},
        {"xd3n2c08.png", ErrorCode::Malformed, "PNG: bit depth 3"},
        {"xd9n2c08.png", ErrorCode::Malformed, "PNG: bit depth 99"},
        {"xdtn0g01.png", ErrorCode::Malformed, "PNG: no image data"},
        {"xcsn0g01.png", ErrorCode::Malformed, "PNG: CRC mismatch in IDAT"},
    };
    for (const Expected &x : files) {
        SCOPED_TRACE(x.file);
        imaging::c32bppDIB dib;
        EXPECT_FALSE(dib.LoadPicture_File(testsupport::testdataDir("pngsuite") + '/' + x.file));
        EXPECT_EQ(dib.loadError().code(), x.code) << dib.loadError().text().toStdString();
        EXPECT_TRUE(dib.loadError().reason().contains(QLatin1String(x.reason)))
            << dib.loadError().reason().toStdString();
    }
}

TEST(LoadErrors, ImageToolPrintsTheReason)
{
    if (!tooltest::toolBuilt())
        GTEST_SKIP() << "sorimba-image not built";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Bytes png = smallPng();
    const QString bad = dir.filePath("bad.png");
    // This uses the same bad-CRC file as the first case above, written to disk for the tool.
    ASSERT_TRUE(writeFile(bad, padded(withCrc(png, png.size() - 16, 0x12345678))));
    const tooltest::ToolRun r = tooltest::runTool({"decode", bad});
    EXPECT_EQ(r.status, 1);
    // The tool writes its name, the path and the reason on one line of standard error.
    EXPECT_EQ(r.err, "sorimba-image: " + bad + ": PNG: CRC mismatch in IDAT\n");
    EXPECT_TRUE(r.out.isEmpty());
}
