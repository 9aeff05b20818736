// Renders a contact sheet of the program's icon in alpha image controls over a
// patterned background and compares it with the expected sheet
// (golden/alphaimage.png).
#include "controls/alphaimage.h"
#include "alphaimage_fixtures.h"
#include "support/golden_image.h"
#include "support/paths.h"

#include <QFile>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace controls;
using namespace alphaimage_fixtures;

namespace {

// Each control gets a 96 x 90 cell: it is centred in the cell's top 68 rows, and the caption strip
// starts at row 70. There are six cells per row, and the twelve controls added below fill two
// rows.
constexpr int kCellW = 96, kCellH = 90;

// Diagonal stripes and a checker, so that see-through edges show.
class PatternHost : public QWidget {
public:
    // Holds one caption per control, in the order they were added. Caption i is drawn in cell
    // column i % 6 and cell row i / 6.
    QStringList captions;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The squares alternate by the parity of (x + y) / 16. For example, the square at (16, 0)
        // gives 1 and takes the first colour, and the square at (16, 16) gives 2 and takes the
        // second.
        for (int y = 0; y < height(); y += 16)
            for (int x = 0; x < width(); x += 16)
                p.fillRect(x, y, 16, 16, ((x + y) / 16) % 2 ? QColor(230, 200, 120) : QColor(90, 120, 170));
        p.setPen(QPen(QColor(255, 255, 255, 90), 3));
        // Each stripe runs 45 degrees down and to the right. Starting one height to the left of
        // the widget makes the stripes also cover the bottom-left corner.
        for (int x = -height(); x < width(); x += 20)
            p.drawLine(x, 0, x + height(), height());
        p.setPen(Qt::black);
        for (int i = 0; i < captions.size(); ++i) {
            // Finds the caption strip for cell i. For example, i = 7 is column 1 of row 1, so its
            // strip starts at x = 96 and y = 90 + 70 = 160.
            const QRect cell((i % 6) * kCellW, (i / 6) * kCellH + 70, kCellW, 18);
            p.fillRect(cell.adjusted(2, 0, -2, 0), QColor(255, 255, 255, 200));
            p.drawText(cell, Qt::AlignCenter, captions[i]);
        }
    }
};

} // namespace

TEST(AlphaImageSheet, RendersContactSheet)
{
    QFile file(testsupport::sourceDir() + QStringLiteral("/resources/pictures/note.ico"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray icon = file.readAll();

    PatternHost host;
    host.resize(6 * kCellW, 2 * kCellH);
    int n = 0;
    const auto add = [&](const QString &caption, QSize size, auto &&setup) {
        auto *c = new aicAlphaImage(&host);
        c->setAutoSize(false);
        // Centres the control in its cell. For example, an 80 x 56 control in cell 0 lands at ((96
        // - 80) / 2, (68 - 56) / 2) = (8, 6).
        c->setGeometry(QRect(QPoint((n % 6) * kCellW + (kCellW - size.width()) / 2,
                                    (n / 6) * kCellH + (68 - size.height()) / 2),
                             size));
        imaging::ByteArray bytes = toBytes(icon);
        // Every control first loads the icon's 48 x 48 entry. A setup function may replace that
        // image afterwards.
        EXPECT_TRUE(c->LoadImage_FromArray(bytes, 48, 48)) << caption.toStdString();
        setup(c);
        host.captions << caption;
        ++n;
        return c;
    };
    const QSize cell(80, 56);
    add("0 fit", cell, [](aicAlphaImage *c) { c->setScaleMethod(0); });
    add("1 stretch", cell, [](aicAlphaImage *c) { c->setScaleMethod(1); });
    add("2 shrink", cell, [](aicAlphaImage *c) { c->setScaleMethod(2); });
    // This cell loads the icon again, this time picking the 16 x 16 8-bit entry. Because scale
    // method 3 draws at the image's own size, the drawn rectangle stays 16 x 16 inside the 56 x 56
    // control.
    add("3 actual 16/8", QSize(56, 56), [&](aicAlphaImage *c) {
        c->setScaleMethod(3);
        imaging::ByteArray bytes = toBytes(icon);
        EXPECT_TRUE(c->LoadImage_FromArray(bytes, 16, 16, 8)); // the 8-bit 16-pixel entry
        EXPECT_EQ(c->drawRect().size(), QSize(16, 16));
    });
    add("4 fixed", cell, [](aicAlphaImage *c) { c->setScaleMethod(4); });
    add("rotated 30", QSize(68, 68), [](aicAlphaImage *c) {
        c->setScaleMethod(3);
        c->setRotates(true);
        c->setRotation(30);
    });
    add("mirrored", QSize(56, 56), [](aicAlphaImage *c) { c->setMirror(1); });
    add("grey", QSize(56, 56), [](aicAlphaImage *c) { c->setGrayScale(1); });
    add("inverted", QSize(56, 56), [](aicAlphaImage *c) { c->setInversedImage(true); });
    add("masked", QSize(56, 56), [](aicAlphaImage *c) {
        // The icon over magenta as a plain bitmap, the corner colour keyed out.
        imaging::ByteArray px;
        int scan = 0;
        ASSERT_TRUE(c->GetImageBytes(px, scan, false, true, false, false));
        // The returned bytes are treated as 32-bit rows. The width is the scan length divided by
        // 4, and the height is the byte count divided by the scan length.
        QImage straight(px.data(), scan / 4, int(px.size()) / scan, scan, QImage::Format_ARGB32);
        QImage flat(straight.size(), QImage::Format_RGB32);
        flat.fill(QColor(255, 0, 255));
        // Painting the image over magenta flattens its alpha, so see-through pixels become magenta
        // in a bitmap that has no alpha channel.
        QPainter(&flat).drawImage(0, 0, straight);
        imaging::ByteArray bmp = toBytes(encode(flat, "BMP"));
        ASSERT_TRUE(c->LoadImage_FromArray(bmp));
        c->setMaskUsed(2);
        EXPECT_EQ(c->MaskUsed(), 2);
    });
    add("shadow", QSize(60, 60), [](aicAlphaImage *c) {
        c->setScaleMethod(3);
        c->setShadowOffsetX(4);
        c->setShadowOffsetY(4);
        c->setShadowDepth(3);
        c->setShadowOpacity(80);
        c->setShadowEnabled(true);
    });
    add("opacity 50", QSize(56, 56), [](aicAlphaImage *c) { c->setOpacity(50); });

    host.show();
    // The grab comes only after the window has been shown and exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QImage sheet = host.grab().toImage();
    EXPECT_TRUE(testsupport::matchesGolden(sheet, "controls/golden/alphaimage.png"));
}
