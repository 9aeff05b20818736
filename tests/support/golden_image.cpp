/*
 * Compares a rendered image with a PNG kept under tests/ in the checkout and reports where and by
 * how much the two differ. When SORIMBA_UPDATE_GOLDEN is set, the actual image replaces the
 * expected file and nothing is compared. Otherwise both images are brought to ARGB32 and their
 * sizes are checked. Each pixel's largest channel difference is then measured and painted into a
 * difference picture. When too many pixels differ, the actual and difference pictures are written
 * under the build folder's golden-failures/ and the message names their paths.
 */
#include "golden_image.h"
#include "support/paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>

namespace testsupport {

namespace {

// The name given by the caller is relative to tests/ in the checkout, as in controls/golden/x.png.
QString goldenPath(const QString &underTests)
{
    return testsupport::sourceDir() + QStringLiteral("/tests/") + underTests;
}

// Where a failing comparison leaves its pictures: beside the build, named
// after the golden file (controls/golden/x.png -> golden-failures/controls-golden-x-actual.png).
QString failurePath(const QString &underTests, const char *suffix)
{
    QString stem = underTests;
    // Removes the extension along with its dot, then turns every slash into a dash, so files from
    // different folders cannot overwrite each other's failures.
    stem.chop(QFileInfo(stem).suffix().size() + 1);
    stem.replace('/', '-');
    const QString dir = testsupport::binaryDir() + QStringLiteral("/golden-failures");
    // The folder is created before the path is returned, so the caller's save can write there;
    // mkpath also succeeds when the folder already exists.
    QDir().mkpath(dir);
    return dir + '/' + stem + '-' + QLatin1String(suffix) + QStringLiteral(".png");
}

bool updating()
{
    const char *v = std::getenv("SORIMBA_UPDATE_GOLDEN");
    // An unset variable, an empty one, or "0" means compare; any other value means refresh.
    return v && *v && std::string(v) != "0";
}

int channelDifference(QRgb a, QRgb b)
{
    // The largest absolute difference over the red, green, blue and alpha channels, from 0 to 255:
    // for example, (10,20,30,255) against (12,50,30,255) gives 30.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

const char *kRefresh = "if the change is intended, refresh with SORIMBA_UPDATE_GOLDEN=1 ctest -R Sheet";

} // namespace

::testing::AssertionResult matchesGolden(const QImage &rendered, const QString &underTests,
                                         GoldenTolerance tolerance)
{
    const QString golden = goldenPath(underTests);
    // Both images are converted to ARGB32 so that each scanline below can be read as an array of
    // QRgb.
    const QImage actual = rendered.convertToFormat(QImage::Format_ARGB32);
    if (updating()) {
        QDir().mkpath(QFileInfo(golden).absolutePath());
        if (!actual.save(golden))
            return ::testing::AssertionFailure() << "cannot write " << golden.toStdString();
        std::fprintf(stderr, "golden image refreshed: %s\n", qPrintable(golden));
        return ::testing::AssertionSuccess();
    }

    const QString actualPath = failurePath(underTests, "actual");
    QImage expected;
    // With no expected file the actual picture is still saved, so it can be inspected and copied
    // in place.
    if (!expected.load(golden)) {
        actual.save(actualPath);
        return ::testing::AssertionFailure() << "no expected image at " << golden.toStdString()
                                             << "; the actual one is at " << actualPath.toStdString() << "; "
                                             << kRefresh;
    }
    expected = expected.convertToFormat(QImage::Format_ARGB32);
    // The pixel loop indexes both images with the actual image's width and height, so differing
    // sizes are rejected before it runs.
    if (expected.size() != actual.size()) {
        actual.save(actualPath);
        return ::testing::AssertionFailure()
               << "size " << actual.width() << "x" << actual.height() << " differs from the expected "
               << expected.width() << "x" << expected.height() << " (" << golden.toStdString() << "); actual: "
               << actualPath.toStdString() << "; " << kRefresh;
    }

    // The difference picture: the expected one faded to grey so that the
    // layout stays recognisable, differences beyond the tolerance in red and
    // those within it in yellow.
    QImage diff(actual.size(), QImage::Format_ARGB32);
    int differing = 0, largest = 0;
    QRect where;
    for (int y = 0; y < actual.height(); ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
        const QRgb *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        QRgb *d = reinterpret_cast<QRgb *>(diff.scanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int delta = channelDifference(a[x], e[x]);
            largest = std::max(largest, delta);
            // Only a difference strictly greater than the tolerance counts: with the default of
            // 24, a delta of 24 shows in yellow and passes.
            if (delta > tolerance.channel) {
                ++differing;
                where |= QRect(x, y, 1, 1);
                d[x] = qRgb(255, 0, 0);
            } else if (delta > 0) {
                d[x] = qRgb(255, 220, 0);
            } else {
                // The grey stays between 200 and 251 (255 / 5 = 51), so red and yellow stand out
                // against it.
                const int g = 200 + qGray(e[x]) / 5;
                d[x] = qRgb(g, g, g);
            }
        }
    }
    // Yellow pixels are not counted. On success nothing is written to disk.
    if (differing <= tolerance.pixels)
        return ::testing::AssertionSuccess();

    const QString diffPath = failurePath(underTests, "diff");
    actual.save(actualPath);
    diff.save(diffPath);
    return ::testing::AssertionFailure()
           << differing << " pixels differ from " << golden.toStdString() << " by more than "
           << tolerance.channel << " in a channel (" << tolerance.pixels << " accepted; largest difference "
           << largest << ") within x " << where.left() << ".." << where.right() << ", y " << where.top() << ".."
           << where.bottom() << "; actual: " << actualPath.toStdString() << ", difference (red): "
           << diffPath.toStdString() << "; " << kRefresh;
}

} // namespace testsupport
