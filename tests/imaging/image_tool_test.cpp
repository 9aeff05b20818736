// The sorimba-image tool on icons, GIF and bitmaps: decode with the icon
// entry options, and the info listing of an icon directory.
#include "formats_fixture.h"
#include "support/paths.h"
#include "tool_runner.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fmttest;
using namespace tooltest;

TEST(ImageTool, DecodesEveryFormatAndListsIcons)
{
    // The test needs the built tool binary and skips otherwise.
    if (!QFile::exists(testsupport::binaryDir() + "/tools/sorimba-image"))
        GTEST_SKIP() << "sorimba-image not built";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    IconImage png;
    png.width = png.height = 40;
    // The PNG entry is 40 x 40 RGB (colour type 2), so each row is 40 * 3 = 120 bytes. With
    // dirBits 0, the info listing reports its depth as 24.
    png.png = pngtest::simplePng(40, 40, 8, 2, std::vector<Bytes>(40, Bytes(120, 7)));
    png.dirBits = 0;
    const QString ico = dir.filePath("a.ico");
    ASSERT_TRUE(writeFile(ico, iconFile({solidImage(16, 8), solidImage(32, 32), png})));
    const QString bmp = dir.filePath("a.bmp");
    // This is a 4 x 4 bitmap of 32-bit pixels with alpha 0x80, used for the type and alpha report
    // of a non-icon file.
    ASSERT_TRUE(writeFile(bmp, bmp32(4, 4, std::vector<std::uint32_t>(16, 0x80402010))));

    // Defaults: 32 x 32 at 32 bits.
    ToolRun r = runTool({"decode", ico});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // With no options the tool asks for 32 x 32 at 32 bits, which picks entry 2.
    EXPECT_EQ(r.out, "size=32x32 type=8 (AlphaIcon) alpha=1\n");
    r = runTool({"decode", ico, "--icon", "16x16", "--depth", "8", "--raw", dir.filePath("o.raw")});
    EXPECT_EQ(r.out, "size=16x16 type=3 (Icon) alpha=0\n");
    // The raw dump holds four bytes per pixel: 16 * 16 * 4 = 1024.
    EXPECT_EQ(QFileInfo(dir.filePath("o.raw")).size(), 16 * 16 * 4);
    r = runTool({"decode", ico, "--icon", "40x40", "--depth", "24"});
    EXPECT_EQ(r.out, "size=40x40 type=11 (PngIcon) alpha=0\n");
    r = runTool({"decode", bmp});
    EXPECT_EQ(r.out, "size=4x4 type=7 (PremultipliedBitmap) alpha=1\n");

    r = runTool({"info", ico});
    EXPECT_EQ(r.status, 0);
    // Entries are numbered from 1, in directory order.
    EXPECT_EQ(r.out, "entry=1 size=16x16 bits=8 png=0\n"
                     "entry=2 size=32x32 bits=32 png=0\n"
                     "entry=3 size=40x40 bits=24 png=1\n");
    r = runTool({"info", bmp});
    // A file without an icon directory exits with status 1 and writes a single error line and
    // nothing to standard output.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err.count('\n'), 1);

    // Usage faults (a size without "x", a missing option value, an extra argument) exit with 2. A
    // missing file exits with 1.
    EXPECT_EQ(runTool({"decode", ico, "--icon", "16"}).status, 2);
    EXPECT_EQ(runTool({"decode", ico, "--depth"}).status, 2);
    EXPECT_EQ(runTool({"info", ico, "extra"}).status, 2);
    EXPECT_EQ(runTool({"info", dir.filePath("missing")}).status, 1);
}
