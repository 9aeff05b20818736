// Renders a contact sheet of the ten themes at a few values, plus the
// download window's bar, and compares it with the expected sheet
// (golden/progressbars.png).
#include "controls/fonts.h"
#include "controls/progressbar.h"
#include "support/golden_image.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace controls;

// Lays out ten rows of five bars, one row per theme with values 0, 12, 50, 88 and 100, then a row
// of single-setting variants below them, and grabs the whole host for comparison with the golden
// image.
TEST(ProgressBarSheet, RendersTenThemesAtFewValues)
{
    QWidget host;
    // Child controls take the host's font unless they set their own, so the text in every bar
    // renders with the same face and size as the golden image.
    host.setFont(makeFont(QStringLiteral("Gulim"), 9));
    // The fixed window colour gives the bars a known backdrop wherever they leave pixels
    // unpainted.
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, QColor(90, 120, 160));
    host.setPalette(pal);
    const int values[] = {0, 12, 50, 88, 100};
    // Row 11 starts below the ten theme rows: 10 + 10 × 28 = 290. The host is 290 + 90 = 380 high,
    // which takes the 70-high vertical bar (290 to 360) and the download bar at 330 to 355.
    const int y0 = 10 + 10 * 28;
    host.resize(10 + 5 * 150, y0 + 90);
    for (int theme = 1; theme <= 10; ++theme)
        for (int i = 0; i < 5; ++i) {
            // The host is each bar's parent, so the host deletes the bars when the test ends.
            auto *bar = new ProgressBar(&host, QStringLiteral("bar"));
            // For example, column i = 4 starts at x = 610 and ends at 750, within the host's width
            // of 10 + 5 × 150 = 760. Row theme 10 starts at y = 262 and ends at 284, above row 11.
            bar->setGeometry(10 + i * 150, 10 + (theme - 1) * 28, 140, 22);
            bar->setTheme(theme);
            bar->setPBSCustomeColor1(rgbRef(40, 90, 200));
            bar->setPBSCustomeColor2(rgbRef(60, 60, 60));
            bar->setTextStyle(2);
            bar->setValue(values[i]);
        }
    // Row 11: disabled, no rounding, value text, vertical, effects 2 and 4.
    const int y = 10 + 10 * 28;
    auto *disabled = new ProgressBar(&host, QStringLiteral("bar"));
    disabled->setGeometry(10, y, 140, 22);
    disabled->setTextStyle(2);
    disabled->setEnabled(false);
    auto *square = new ProgressBar(&host, QStringLiteral("bar"));
    square->setGeometry(160, y, 140, 22);
    square->setTheme(8);
    square->setRoundedValue(0);
    square->setTextStyle(1);
    square->setTextAlignment(8);
    auto *raised = new ProgressBar(&host, QStringLiteral("bar"));
    raised->setGeometry(310, y, 140, 22);
    raised->setTheme(3);
    raised->setTextEffect(2);
    raised->setTextAlignment(4);
    auto *outlined = new ProgressBar(&host, QStringLiteral("bar"));
    outlined->setGeometry(460, y, 140, 22);
    outlined->setTheme(6);
    outlined->setTextEffect(4);
    outlined->setTextForeColor(rgbRef(255, 255, 255));
    outlined->setTextEffectColor(rgbRef(80, 0, 60));
    auto *vertical = new ProgressBar(&host, QStringLiteral("bar"));
    vertical->setGeometry(620, y, 22, 70);
    vertical->setOrientations(2);
    vertical->setTheme(4);
    vertical->setTextStyle(0);
    vertical->setValue(35);
    // Row 12: the download window's bar, as stored there, mid-download.
    auto *pro = new ProgressBar(&host, QStringLiteral("Pro"));
    pro->setGeometry(10, y + 40, 433, 25);
    pro->setTheme(10);
    pro->setPBSCustomeColor2(rgbRef(64, 64, 64));
    pro->setPBSCustomeColor1(rgbRef(0, 0, 0));
    pro->setTextStyle(2);
    pro->setTextEffect(5);
    pro->setTextEffectColor(rgbRef(255, 255, 255));
    pro->setTextAlignment(5);
    pro->setTextForeColor(rgbRef(0, 0, 0));
    pro->setTextFont(makeFont(QStringLiteral("Gulim"), 9));
    pro->setMax(4123);
    // 1690 of 4123 is about 41 %, so the bar shows a partial fill.
    pro->setValue(1690);

    // The host is shown before the grab so that its children are laid out and painted.
    host.show();
    const QImage shot = host.grab().toImage();
    EXPECT_TRUE(testsupport::matchesGolden(shot, "controls/golden/progressbars.png"));
}
