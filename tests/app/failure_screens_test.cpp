// Renders the windows in their failure states into PNG files under the build
// folder (screens/), for a person to look at; the test checks that each
// state shows its text.
#include "app/application.h"
#include "app/frmmain.h"
#include "download/frmdownload.h"
#include "main_window_waits.h"
#include "platform/dialogs.h"
#include "support/paths.h"
#include "support/sim_fixture.h"

#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace testsupport;

namespace {

// The fixture initialises the application before the simulator fixture starts, and makes the
// screens folder before any save.
class FailureScreens : public SimFixture {
protected:
    void SetUp() override
    {
        app::initApplication();
        SimFixture::SetUp();
        QDir().mkpath(dir());
    }
    // Files go under the build folder and keep fixed names, so each run overwrites the previous
    // pictures.
    static QString dir() { return testsupport::binaryDir() + QStringLiteral("/screens"); }
    // grab() renders the widget itself, so this works offscreen. A failed save fails the test
    // without stopping it.
    static void save(QWidget *w, const char *name) { EXPECT_TRUE(w->grab().save(dir() + '/' + name)); }
};

TEST_F(FailureScreens, ChartAndSearchFailures)
{
    // Nothing listens on local port 1, so the chart load fails with a refused connection, which
    // the caption below expects.
    pointHostsAt("http://127.0.0.1:1");
    app::frmMain w;
    platform::ScopedDialogAnswers answers;
    ASSERT_EQ(loadMain(w), false);
    EXPECT_EQ(w.capTime->caption(), QStringLiteral("차트를 불러오지 못했습니다 (연결 거부)"));
    save(&w, "chart-failed.png");

    // In the simulator's noresults variant the search succeeds with no rows, so search() reports
    // true and the list holds one placeholder row.
    pointHostsAt(portal.baseUrl(), "noresults");
    w.txtKeyword->setText(QStringLiteral("없는 노래"));
    ASSERT_EQ(search(w, [&] { w.cmdSearch_Click(); }), true);
    EXPECT_EQ(w.lstResult->topLevelItem(0)->text(0), QStringLiteral("검색 결과가 없습니다."));
    save(&w, "search-no-results.png");

    // The failure box itself, shown for real over the window.
    pointHostsAt(portal.baseUrl(), "fail");
    // With no set answer and showing enabled, the box really opens as a modal, so the timer below
    // is what closes it.
    platform::Dialogs::setMessageAnswer({});
    platform::Dialogs::setShowWithoutScreen(true);
    QString shownText;
    QTimer poll;
    // The timer polls every 20 ms because the modal box runs its own event loop inside search(),
    // and the timer still fires there.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shownText = box->text();
            QPixmap shot = w.grab();
            QPainter p(&shot);
            // Offscreen windows have no desktop to place the box on: centre it.
            const QPixmap face = box->grab();
            // Example: an 800-pixel-wide shot and a 300-pixel-wide box put the box at x = 250.
            p.drawPixmap((shot.width() - face.width()) / 2, (shot.height() - face.height()) / 2, face);
            p.end();
            shot.save(dir() + "/search-failed.png");
            // Closing the box ends its modal loop, so search() can return false.
            box->done(QMessageBox::Ok);
        }
    });
    poll.start(20);
    EXPECT_EQ(search(w, [&] { w.cmdSearch_Click(); }), false);
    // Reset so later tests do not open real boxes.
    platform::Dialogs::setShowWithoutScreen(false);
    EXPECT_EQ(shownText, QStringLiteral("검색하지 못했습니다 (서버 오류 HTTP 500)"));
}

TEST_F(FailureScreens, TheReplaceQuestionSpeaksKorean)
{
    // The Korean Qt translations give the standard Yes and No buttons their Korean text. Without
    // them there is nothing to check.
    ASSERT_TRUE(app::installQtTranslations(QLocale(QLocale::Korean, QLocale::SouthKorea)))
        << "Qt's Korean translations are missing (package qt6-translations-l10n)";
    QTemporaryDir folder;
    // An empty file with the download's name is enough to make the download window ask whether to
    // replace it.
    QFile existing(folder.filePath("tone3s-128k.mp3"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    download::frmDownload w;
    w.txtPath->setText(folder.path());
    w.show();
    w.ReadyDown(portal.baseUrl() + "/files/tone3s-128k.mp3");
    platform::Dialogs::setShowWithoutScreen(true);
    QStringList buttons;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            for (QAbstractButton *b : box->buttons())
                buttons << b->text().remove('&');
            box->grab().save(dir() + "/replace-question.png");
            // Answering No closes the question so CandyButton1_Click can return.
            box->done(QMessageBox::No);
        }
    });
    poll.start(20);
    w.CandyButton1_Click();
    platform::Dialogs::setShowWithoutScreen(false);
    // English is restored so the tests that follow see untranslated buttons.
    app::installQtTranslations(QLocale(QLocale::English));
    // Sorted so the check does not depend on the order in which the box lays out its buttons.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("아니요(N)"), QStringLiteral("예(Y)")})) << buttons.join('|').toStdString();
}

} // namespace

// The icons of the windows are alpha image controls holding the icon file:
// the panels and the download window are saved with them for a look.
TEST_F(FailureScreens, PanelsAndDownloadWindowShowTheirIcons)
{
    app::frmMain w;
    w.show();
    w.ShowError();
    w.WorkShow();
    // The work panel slides into place. The grab waits until it stops, so the picture shows it
    // settled.
    ASSERT_TRUE(waitUntil([&] { return !w.workPanelMoving(); }));
    save(&w, "panels-with-icons.png");
    const auto icons = w.findChildren<controls::SkinImage *>();
    ASSERT_EQ(icons.size(), 3);
    for (const controls::SkinImage *icon : icons) {
        EXPECT_EQ(icon->GetSourceSurface().ImageType(), imaging::PngIcon) << icon->objectName().toStdString();
        EXPECT_EQ(icon->size(), QSize(48, 48));
        // Point (8, 24) is near the left edge of a 48-pixel icon, at mid height.
        const QColor disc = icon->faceImage().pixelColor(8, 24);
        EXPECT_GT(disc.blue(), disc.red() + 40) << icon->objectName().toStdString(); // the blue disc
    }

    download::frmDownload d;
    d.show();
    save(&d, "download-window.png");
    // Channels within 2 of each other mean the download window's first icon is grey at the same
    // point.
    const QColor grey = d.aicAlphaImage1->faceImage().pixelColor(8, 24);
    EXPECT_NEAR(grey.red(), grey.blue(), 2);
    EXPECT_NEAR(grey.green(), grey.blue(), 2);
    EXPECT_EQ(d.aicAlphaImage2->size(), QSize(24, 24));
    EXPECT_EQ(d.aicAlphaImage3->size(), QSize(24, 24));
}
