#pragma once
// Compares a rendered picture with an expected PNG kept under tests/.
//
//   EXPECT_TRUE(testsupport::matchesGolden(sheet, "controls/golden/candybutton_sheet.png"));
//
// On a mismatch the actual picture and a difference picture are written under
// the build folder (golden-failures/) and the message says where. With
// SORIMBA_UPDATE_GOLDEN=1 in the environment the expected file is replaced by
// the actual picture instead, after an intended change to the drawing.
//
// The expected pictures hold this machine's fonts (NanumGothic, DejaVu) under
// the default font configuration (greyscale antialiasing, slight hinting).
// Another hinting style or subpixel rendering changes every glyph (over a
// thousand pixels a sheet): such a machine refreshes the pictures first.
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

namespace testsupport {

struct GoldenTolerance {
    // Rendering is deterministic here: the same sheet rendered twice, in one
    // process or two, is identical to the bit. The tolerance is for what may
    // move between builds of the font rasteriser: a glyph edge pixel a level
    // or two of antialiasing off (up to about 10 % of the range). A drawing
    // fault moves whole colours by far more.
    int channel = 24;
    // A pixel differs when one of its channels is off by more than the above;
    // this many such pixels are still accepted (a few stray glyph pixels).
    // The smallest planted fault tried, the candy button's highlight band one
    // pixel lower, changes several hundred.
    int pixels = 40;
};

::testing::AssertionResult matchesGolden(const QImage &actual, const QString &goldenUnderTests,
                                         GoldenTolerance tolerance = {});

} // namespace testsupport
