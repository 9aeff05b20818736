// A contact sheet of one sample image (with transparency) under every drawing
// operation and effect, compared with the expected sheet
// (golden/render_contact_sheet.png). Each cell has a checkerboard behind it so
// that transparency shows, and a label under it.
#include "surface_fixture.h"
#include "support/golden_image.h"

#include <QFont>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace imaging;
using namespace surfacetest;

namespace {

// Each cell is kCell pixels square, and its bottom 16 rows hold the label: content is centred in
// the top kCell - 16 = 134 rows and the text starts at y + kCell - 15. With 27 cells and six
// columns the sheet is 900 x 750.
constexpr int kCell = 150, kColumns = 6;

// 64 x 48: a horizontal red-to-blue gradient body with a soft half-transparent
// rim, a round hole near the top-left, and a yellow L in the top-left corner
// so that turns and flips can be told apart.
void sample(c32bppDIB &dib)
{
    // The callback returns each pixel as blue, green, red, alpha, with colour premultiplied by
    // alpha at the end. Pixels outside the body or inside the hole are all zero.
    fill(dib, 64, 48, [](int x, int y) -> Px {
        const bool body = x >= 4 && x < 60 && y >= 4 && y < 44;
        const bool rim = body && (x < 6 || x >= 58 || y < 6 || y >= 42);
        // The hole is a disc of radius 6 centred at (40, 16), which lies inside the body, so it
        // cuts a fully transparent gap.
        const bool hole = std::hypot(x - 40.0, y - 16.0) < 6.0;
        // The L is a vertical bar (x 8..11, y 8..25) joined to a foot (x 8..21, y 22..25). No flip
        // or turn maps it onto itself.
        const bool mark = (x >= 8 && x < 12 && y >= 8 && y < 26) || (x >= 8 && x < 22 && y >= 22 && y < 26);
        if (!body || hole)
            return {0, 0, 0, 0};
        // Red falls and blue rises with x. At x = 4, r = 239 and b = 16; at x = 59, r = 19 and b =
        // 236. Green runs from 48 at y = 4 to 126 at y = 43.
        int r = 255 - x * 4, g = 40 + y * 2, b = x * 4;
        if (mark)
            r = 255, g = 230, b = 0;
        const int a = rim ? 128 : 255;
        // Premultiplying truncates. For a rim pixel at x = 4 with a = 128, red becomes 239 * 128 /
        // 255 = 119.
        return {std::uint8_t(b * a / 255), std::uint8_t(g * a / 255), std::uint8_t(r * a / 255), std::uint8_t(a)};
    });
}

// Effects that change the image work on a copy made by CopyImageTo, so img stays the untouched
// sample for every later cell.
std::unique_ptr<c32bppDIB> copyOf(c32bppDIB &dib)
{
    std::unique_ptr<c32bppDIB> c;
    dib.CopyImageTo(c);
    return c;
}

} // namespace

TEST(ContactSheet, EveryOperationOnOneSample)
{
    c32bppDIB img;
    sample(img);

    struct Cell {
        const char *label;
        // Draws into the sheet with the cell's top-left corner at (x, y).
        std::function<bool(c32bppDIB &sheet, gdi::HDC dc, int x, int y)> draw;
    };
    // The image is centred in the area above the label. For the 64 x 48 sample this gives (x + 43,
    // y + 43), the offset the explicit cells below use.
    auto centred = [](c32bppDIB &src, c32bppDIB &sheet, gdi::HDC dc, int x, int y) {
        return src.Render(dc, x + (kCell - src.Width()) / 2, y + (kCell - 16 - src.Height()) / 2, 0, 0, 0, 0, 0, 0,
                          100, true, true, &sheet);
    };
    // The effect runs on a fresh copy each time the cell is drawn. If the effect fails,
    // short-circuiting skips drawing and the cell reports false.
    auto withCopy = [&](std::function<bool(c32bppDIB &)> effect) {
        return [&, effect](c32bppDIB &sheet, gdi::HDC dc, int x, int y) {
            auto c = copyOf(img);
            return effect(*c) && centred(*c, sheet, dc, x, y);
        };
    };
    // Rotation acts on img itself about the centre of the area above the label (x + 75, y + 67).
    // Interpolation is reset to false afterwards, so the quality chosen here does not leak into
    // later cells that draw img.
    auto rotated = [&](float angle, bool highQuality, int opacity = 100, int grayFormula = -1) {
        return [&, angle, highQuality, opacity, grayFormula](c32bppDIB &sheet, gdi::HDC dc, int x, int y) {
            img.setHighQualityInterpolation(highQuality);
            const bool ok = img.RotateAtCenterPoint(dc, angle, x + kCell / 2, y + (kCell - 16) / 2, 0, 0, 0, 0, 0, 0,
                                                    opacity, &sheet, grayFormula);
            img.setHighQualityInterpolation(false);
            return ok;
        };
    };
    // The copy takes the pipeline and interpolation settings, so img keeps its own. At 128 x 96
    // the image lands at (x + 11, y + 19); at 32 x 24 it lands at (x + 59, y + 55).
    auto scaled = [&](int w, int h, bool ownPipeline, bool highQuality) {
        return [&, w, h, ownPipeline, highQuality](c32bppDIB &sheet, gdi::HDC dc, int x, int y) {
            auto c = copyOf(img);
            c->setAlphaBlendFriendly(!ownPipeline);
            c->setHighQualityInterpolation(highQuality);
            return c->Render(dc, x + (kCell - w) / 2, y + (kCell - 16 - h) / 2, w, h, 0, 0, 0, 0, 100, true, true,
                             &sheet);
        };
    };
    // The region is built at the position where centred would put the 64 x 48 sample and filled
    // dark green. A null region skips FillRgn and fails the cell. Brush and region are deleted
    // whether or not the fill succeeded.
    auto region = [&](int style) {
        return [&, style](c32bppDIB &sheet, gdi::HDC dc, int x, int y) {
            const gdi::HRGN rgn = img.CreateRegion(style, x + (kCell - 64) / 2, y + (kCell - 16 - 48) / 2);
            const gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::RGB(0, 120, 60));
            const bool ok = rgn && gdi::FillRgn(dc, rgn, brush);
            gdi::DeleteObject(brush);
            gdi::DeleteObject(rgn);
            (void)sheet;
            return ok;
        };
    };

    // Array order fixes placement: cell i goes to column i % 6 and row i / 6, which the golden
    // sheet depends on.
    const Cell cells[] = {
        {"original", [&](c32bppDIB &s, gdi::HDC dc, int x, int y) { return centred(img, s, dc, x, y); }},
        {"opacity 50", [&](c32bppDIB &s, gdi::HDC dc, int x, int y) {
             return img.Render(dc, x + 43, y + 43, 0, 0, 0, 0, 0, 0, 50, true, true, &s);
         }},
        {"render gray 0", [&](c32bppDIB &s, gdi::HDC dc, int x, int y) {
             return img.Render(dc, x + 43, y + 43, 0, 0, 0, 0, 0, 0, 100, true, true, &s, Luma601);
         }},
        {"mirror x render", [&](c32bppDIB &s, gdi::HDC dc, int x, int y) {
             return img.Render(dc, x + 43, y + 43, -64, 48, 0, 0, 0, 0, 100, true, true, &s);
         }},
        {"mirror y render", [&](c32bppDIB &s, gdi::HDC dc, int x, int y) {
             return img.Render(dc, x + 43, y + 43, 64, -48, 0, 0, 0, 0, 100, true, true, &s);
         }},
        {"MirrorImage xy", withCopy([](c32bppDIB &c) { return c.MirrorImage(true, true); })},
        {"x2 bilinear own", scaled(128, 96, true, true)},
        {"x2 nearest own", scaled(128, 96, true, false)},
        {"x2 alpha-blend", scaled(128, 96, false, false)},
        {"1/2 bilinear own", scaled(32, 24, true, true)},
        {"Resize 100x50", withCopy([](c32bppDIB &c) {
             c.setAlphaBlendFriendly(false);
             c.setHighQualityInterpolation(true);
             return c.Resize(100, 50);
         })},
        {"MakeGrayScale 1", withCopy([](c32bppDIB &c) { return c.MakeGrayScale(Luma709); })},
        {"inverse", withCopy([](c32bppDIB &c) { return c.MakeImageInverse(); })},
        {"key yellow", withCopy([](c32bppDIB &c) { return c.MakeTransparent(gdi::RGB(255, 230, 0)); })},
        {"trim", withCopy([](c32bppDIB &c) { return c.TrimImage(true, 0); })},
        {"checkerboard 8", withCopy([](c32bppDIB &c) { return c.CreateCheckerBoard(8, 0xFFFFFF, gdi::RGB(80, 80, 200)); })},
        {"shadow 4 + image", [&](c32bppDIB &s, gdi::HDC dc, int x, int y) {
             // The shadow is drawn first at 70% opacity, one pixel up and left of the image, so
             // the image at (x + 40, y + 40) covers it. A null shadow fails the cell before
             // anything is drawn.
             auto sh = img.CreateDropShadow(4, gdi::RGB(0, 0, 0));
             return sh && sh->Render(dc, x + 39, y + 39, 0, 0, 0, 0, 0, 0, 70, true, true, &s) &&
                    img.Render(dc, x + 40, y + 40, 0, 0, 0, 0, 0, 0, 100, true, true, &s);
         }},
        {"shadow JIT 10", [&](c32bppDIB &s, gdi::HDC dc, int x, int y) {
             (void)s;
             // This call takes no target surface and draws straight into the DC.
             return img.RenderDropShadow_JIT(dc, x + 33, y + 33, 10, gdi::RGB(200, 0, 0), 100);
         }},
        {"rotate 30 bilinear", rotated(30, true)},
        {"rotate 30 nearest", rotated(30, false)},
        {"rotate 45 bilinear", rotated(45, true)},
        {"rotate 45 nearest", rotated(45, false)},
        {"rotate 90", rotated(90, false)},
        {"rotate -30 50% gray", rotated(-30, true, 50, Luma601)},
        {"region pixels", region(c32bppDIB::RegionPixels)},
        {"region row spans", region(c32bppDIB::RegionRowSpans)},
        {"region bounds", region(c32bppDIB::RegionBounds)},
    };
    const int count = int(std::size(cells));
    // Rows are rounded up: (27 + 5) / 6 = 5.
    const int rows = (count + kColumns - 1) / kColumns;

    c32bppDIB sheet;
    ASSERT_TRUE(sheet.InitializeDIB(kColumns * kCell, rows * kCell));
    // The opaque checkerboard is painted before the DC exists. Every cell then draws over it.
    ASSERT_TRUE(sheet.CreateCheckerBoard(10, gdi::RGB(255, 255, 255), gdi::RGB(215, 215, 215)));
    // The DC stays bound to the sheet for the whole loop. It is released at the end, before the
    // bits are read.
    const gdi::HDC dc = sheet.LoadDIBinDC(true);
    ASSERT_NE(dc, 0u);
    const gdi::HFONT font = gdi::CreateFontFromQFont(QFont(QStringLiteral("DejaVu Sans"), 7));
    // The previous font is restored before the new one is deleted, so no object still selected
    // into the DC is freed.
    const gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, font);
    // A transparent background mode keeps the labels from painting boxes over the checkerboard.
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    const gdi::HBRUSH line = gdi::CreateSolidBrush(gdi::RGB(120, 120, 120));
    for (int i = 0; i < count; ++i) {
        // For example, i = 7 gives column 1, row 1, so the cell's corner is at (150, 150).
        const int x = (i % kColumns) * kCell, y = (i / kColumns) * kCell;
        EXPECT_TRUE(cells[i].draw(sheet, dc, x, y)) << cells[i].label;
        // The frame and label are drawn after the cell's content, so they stay on top of anything
        // that spills to the cell's edge.
        gdi::FrameRect(dc, gdi::RECT{x, y, x + kCell, y + kCell}, line);
        gdi::TextOut(dc, x + 4, y + kCell - 15, QString::fromLatin1(cells[i].label));
    }
    gdi::SelectObject(dc, oldFont);
    gdi::DeleteObject(font);
    gdi::DeleteObject(line);
    sheet.LoadDIBinDC(false);

    // Everything was drawn over the opaque checkerboard, but fills and text
    // leave alpha 0 behind them: the sheet is shown opaque. Rows are
    // bottom-up in the surface, top-down in the viewer's image.
    for (std::size_t i = 3; i < std::size_t(sheet.scanWidth()) * sheet.Height(); i += 4)
        sheet.BitsPointer()[i] = 255;
    // Each output row y takes surface row Height - 1 - y. A whole scan width of bytes is copied
    // per row.
    QImage out(sheet.Width(), sheet.Height(), QImage::Format_RGB32);
    for (int y = 0; y < sheet.Height(); ++y)
        std::memcpy(out.scanLine(y), sheet.BitsPointer() + std::size_t(sheet.Height() - 1 - y) * sheet.scanWidth(),
                    std::size_t(sheet.scanWidth()));
    EXPECT_TRUE(testsupport::matchesGolden(out, "imaging/golden/render_contact_sheet.png"));
}
