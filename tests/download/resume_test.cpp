// A download broken off by the connection keeps what came under a hidden name
// and is continued by "다시 시도", or by a later download of the same address
// to the same file (after a restart too): only the rest is asked for, and
// only of the version already begun; anything else starts over.
#include "download/targetfile.h"
#include "support/media.h"
#include "support/paths.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QToolTip>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <unistd.h>

using namespace testsupport;
using platform::MessageResult;

namespace {

constexpr qint64 kSongBytes = 48900;       // tone3s-128k.mp3
constexpr qint64 kBreakAt = kSongBytes * 2 / 5; // 40 %

class ResumeTest : public DownloadWindowFixture {
protected:
    // Answers every box, "다시 시도" on the first `retries` failures.
    void answerRetry(int retries)
    {
        platform::Dialogs::setMessageAnswer([this, retries](const platform::MessageRequest &m) {
            told.append(m);
            if (m.title == QStringLiteral("실패")) // what is kept when the failure is told
                keptAtFailure.append(QFileInfo(download::TargetFile::partialPath(target())).size());
            if (m.title == QStringLiteral("실패") && retriesUsed < retries) {
                ++retriesUsed;
                return MessageResult::Extra;
            }
            return MessageResult::Ok;
        });
    }
    QString target() const { return folder.filePath("tone3s-128k.mp3"); }
    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    // The download's own requests (the player asks for the file on its own).
    QList<portalsim::Request> downloadRequests()
    {
        QList<portalsim::Request> list;
        for (const portalsim::Request &r : portal.server().requests())
            if (r.header("accept-encoding") == "identity" && r.path.startsWith("/files/"))
                list.append(r);
        return list;
    }
    QStringList titles() const
    {
        QStringList list;
        for (const auto &m : told)
            list << m.title;
        return list;
    }

    QList<platform::MessageRequest> told;
    QList<qint64> keptAtFailure;
    int retriesUsed = 0;
};

TEST_F(ResumeTest, RetryContinuesTheSameVersionAndStartsOverOtherwise)
{
    struct Case {
        const char *variants;
        bool continues; // the server sends only the rest
    } cases[] = {
        {"resetafter19560", true},
        {"resetafter19560,changing", false}, // the file changed on the server meanwhile
        {"resetafter19560,norange", false},  // a server that always sends the whole file
    };
    ASSERT_EQ(kBreakAt, 19560);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variants);
        told.clear();
        keptAtFailure.clear();
        retriesUsed = 0;
        answerRetry(1);
        const QString address = url("/files/tone3s-128k.mp3", c.variants);
        readyDown(*w, address);
        portal.server().clearRequests();
        downloadAndWait(*w);

        EXPECT_EQ(titles(), (QStringList{QStringLiteral("실패"), QStringLiteral("성공")}));
        EXPECT_EQ(told.value(0).extraButton, QStringLiteral("다시 시도"));
        ASSERT_EQ(keptAtFailure.size(), 1);
        const qint64 keptBytes = keptAtFailure[0];
        EXPECT_GT(keptBytes, 0);
        EXPECT_LE(keptBytes, kBreakAt);
        EXPECT_TRUE(contents(target()) == mediaFile("tone3s-128k.mp3"));
        EXPECT_EQ(folderEntries(), QStringList{"tone3s-128k.mp3"}); // nothing hidden left
        const QList<portalsim::Request> asked = downloadRequests();
        ASSERT_GE(asked.size(), 2);
        EXPECT_TRUE(asked.first().header("range").isEmpty());
        // The retry asks for the rest of what it has, of the version it has.
        EXPECT_EQ(asked[1].header("range"), "bytes=" + QByteArray::number(keptBytes) + '-');
        EXPECT_FALSE(asked[1].header("if-range").isEmpty());
        // A continuation takes one request; a start over may need a second.
        if (c.continues) {
            EXPECT_EQ(asked.size(), 2);
        }
        QFile::remove(target());
    }
}

// "다시 시도" after a failure the server told asks again at once, and that
// request ends too.
TEST_F(ResumeTest, ARetryAfterAnErrorStatusAsksAgain)
{
    answerRetry(1);
    readyDown(*w, url("/files/tone3s-128k.mp3", "fail"));
    portal.server().clearRequests();
    downloadAndWait(*w, 10000);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("실패"), QStringLiteral("실패")}));
    EXPECT_EQ(told.value(1).text, QStringLiteral("다운로드 실패.\r\n서버 오류 HTTP 500"));
    EXPECT_EQ(downloadRequests().size(), 2);
    EXPECT_FALSE(w->IsDownloading());
    EXPECT_TRUE(folderEntries().isEmpty());
}

// The window of a new run finds what the last one kept and continues it.
TEST_F(ResumeTest, ALaterRunContinuesWhatTheLastOneKept)
{
    answerRetry(0);
    const QString address = url("/files/tone3s-128k.mp3", "resetafter19560");
    readyDown(*w, address);
    downloadAndWait(*w);
    ASSERT_EQ(titles(), QStringList{QStringLiteral("실패")});
    const qint64 keptBytes = QFileInfo(download::TargetFile::partialPath(target())).size();
    ASSERT_GT(keptBytes, 0);
    EXPECT_EQ(folderEntries().size(), 2); // the part and its validators, both hidden
    w.reset();

    download::frmDownload next;
    ASSERT_EQ(next.txtPath->text(), folder.path()); // the stored folder
    next.show();
    readyDown(next, address);
    portal.server().clearRequests();
    downloadAndWait(next);
    EXPECT_EQ(titles().last(), QStringLiteral("성공"));
    EXPECT_TRUE(contents(target()) == mediaFile("tone3s-128k.mp3"));
    const QList<portalsim::Request> asked = downloadRequests();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].header("range"), "bytes=" + QByteArray::number(keptBytes) + '-');
    EXPECT_EQ(folderEntries(), QStringList{"tone3s-128k.mp3"});
}

// Cancelling a continued download leaves nothing, what was kept included.
TEST_F(ResumeTest, CancelOfAContinuationLeavesNothing)
{
    answerRetry(1);
    readyDown(*w, url("/files/tone3s-128k.mp3", "resetafter19560,rate20"));
    bool cancelled = false;
    QObject::connect(w->Pro, &controls::ProgressBar::propertyChanged, w.get(), [&](const QString &key) {
        // The first step of the continuation, which begins past the kept bytes.
        if (!cancelled && retriesUsed == 1 && key == QLatin1String("Value") && w->Pro->value() > 0) {
            cancelled = true;
            w->CandyButton1_Click();
        }
    });
    downloadAndWait(*w);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("실패"), QStringLiteral("취소")}));
    EXPECT_TRUE(folderEntries().isEmpty()) << folderEntries().join(", ").toStdString();
}

// What an interrupted download keeps is continued only when it is a plain
// file of its own with readable validators: a planted link or a second name
// of another file is never appended to.
TEST(KeptPart, OnlyAPlainFileWithValidatorsIsContinued)
{
    QTemporaryDir dir, outside;
    const QString target = dir.filePath("song.mp3");
    const QString part = download::TargetFile::partialPath(target);
    const download::ServerValidators validators{"http://x/song.mp3", 100, "\"e1\"", {}};
    {
        download::TargetFile file(target);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.remember(validators));
        ASSERT_TRUE(file.write(QByteArray(40, 'a')));
        file.keep();
    }
    auto kept = download::TargetFile::kept(target);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size, 40);
    EXPECT_TRUE(kept->validators.sameVersion(validators));
    EXPECT_EQ(kept->validators.url, validators.url);

    // A second name for a file elsewhere.
    const QString other = outside.filePath("other");
    QFile::remove(part);
    { QFile f(other); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("precious"); }
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(part).constData()), 0);
    EXPECT_FALSE(download::TargetFile::kept(target));
    {
        download::TargetFile file(target);
        EXPECT_FALSE(file.reopen());
    }
    // A link to it.
    QFile::remove(part);
    ASSERT_TRUE(QFile::link(other, part));
    EXPECT_FALSE(download::TargetFile::kept(target));
    {
        download::TargetFile file(target);
        EXPECT_FALSE(file.reopen());
        ASSERT_TRUE(file.open()); // a new start replaces the link itself
    }
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "precious");
    EXPECT_FALSE(QFileInfo(part).isSymLink());
}

} // namespace

namespace {

// The window while a broken download is continued: the bar and the bytes in
// its tooltip count from what was kept, not from 0. Saved as pictures of the
// failure box with its "다시 시도" and of the window at work.
TEST_F(ResumeTest, AContinuationCountsFromWhatWasKeptAndIsPictured)
{
    const QString screens = testsupport::binaryDir() + QStringLiteral("/screens");
    QDir().mkpath(screens);
    // A real box, pictured, then answered with "다시 시도".
    platform::Dialogs::setMessageAnswer({});
    platform::Dialogs::setShowWithoutScreen(true);
    QTimer poll;
    QStringList boxes;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || boxes.contains(box->text()))
            return;
        boxes << box->text();
        if (box->text().startsWith(QStringLiteral("다운로드 실패."))) {
            keptAtFailure.append(QFileInfo(download::TargetFile::partialPath(target())).size());
            EXPECT_TRUE(box->grab().save(screens + "/download-failed-retry.png"));
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QStringLiteral("다시 시도"))
                    b->click();
        } else {
            box->done(QMessageBox::Ok);
        }
    });
    poll.start(20);
    readyDown(*w, url("/files/tone3s-128k.mp3", "resetafter19560,rate16"));
    QString tip;
    int firstBarValue = -1;
    QObject::connect(w->Pro, &controls::ProgressBar::propertyChanged, w.get(), [&](const QString &key) {
        if (key != QLatin1String("Value") || keptAtFailure.isEmpty() || !w->IsDownloading() || w->Pro->value() == 0)
            return;
        if (firstBarValue < 0)
            firstBarValue = w->Pro->value();
        // Half way through the rest: the speed has had a second to show.
        if (tip.isEmpty() && w->Pro->value() * 10 >= 19560 + (kSongBytes - 19560) / 2) {
            w->Timer1_Timer();
            tip = w->Pro->toolTip();
            EXPECT_TRUE(w->grab().save(screens + "/download-resumed.png"));
            QToolTip::showText(w->mapToGlobal(w->Pro->geometry().center()), tip, w->Pro);
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible()) {
                    EXPECT_TRUE(top->grab().save(screens + "/download-resumed-tooltip.png"));
                }
        }
    });
    downloadAndWait(*w);
    platform::Dialogs::setShowWithoutScreen(false);
    ASSERT_EQ(keptAtFailure.size(), 1);
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_TRUE(contents(target()) == mediaFile("tone3s-128k.mp3"));
    // The bar goes on from the kept bytes, and so do the bytes told.
    EXPECT_GE(firstBarValue * 10, keptAtFailure[0]) << firstBarValue;
    const QString received = tip.section('\n', 0, 0);
    ASSERT_TRUE(received.startsWith(QStringLiteral("받은 크기 : "))) << tip.toStdString();
    const double kilobytes = received.section(QStringLiteral(" : "), 1).section(' ', 0, 0).toDouble();
    EXPECT_GT(kilobytes * 1024, 19560 + (kSongBytes - 19560) / 2 - 2048) << tip.toStdString();
    EXPECT_TRUE(received.endsWith(QStringLiteral(" / 47.8 KB"))) << tip.toStdString();
    EXPECT_FALSE(tip.section('\n', 1).contains(QStringLiteral("알 수 없음"))) << tip.toStdString();
}

} // namespace
