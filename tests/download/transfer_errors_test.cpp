// How a download ends, by kind: the download window words a refused
// connection, a missing file, a server fault, a stalled answer, a web page in
// place of the song and a cancel each in its own way, so none may pass for
// another.
#include "download/filetransfer.h"
#include "support/sim_fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <optional>

using namespace testsupport;
using download::FileTransfer;
using platform::ErrorCode;

namespace {

class TransferErrorsTest : public SimFixture {
protected:
    // Downloads address into the folder and returns how it ended; with
    // `cancel`, the download is cancelled right after it started.
    std::optional<FileTransfer::Result> download(const QString &address, bool cancel = false, int timeoutMs = 10000)
    {
        platform::TransferControl ine;
        ine.setTimeoutMs(timeoutMs);
        FileTransfer transfer(&ine);
        std::optional<FileTransfer::Result> result;
        QObject::connect(&transfer, &FileTransfer::finished,
                         [&](const FileTransfer::Result &r) { result = r; });
        // A target of its own for each download: a broken one keeps its part.
        transfer.start(address, folder.filePath(QStringLiteral("song%1.wav").arg(++m_downloads)));
        if (cancel)
            transfer.cancel();
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 10000)) << address.toStdString();
        return result;
    }
    QString url(const QString &path) const { return portal.baseUrl() + path; }

    QTemporaryDir folder;
    int m_downloads = 0;
};

TEST_F(TransferErrorsTest, EachFailureEndsWithItsOwnKind)
{
    struct Case {
        QString address;
        bool cancel;
        ErrorCode kind;
        FileTransfer::Outcome outcome;
        QString reason; // what the window shows after "다운로드 실패."
        int timeoutMs = 10000; // short only where the time-out is what is tested
    } cases[] = {
        {url("/files/tone1s.wav"), false, ErrorCode::None, FileTransfer::Outcome::Stored, {}},
        {"http://127.0.0.1:1/files/tone1s.wav", false, ErrorCode::Network, FileTransfer::Outcome::Failed,
         QStringLiteral("연결 거부")},
        {url("/files/missing.wav"), false, ErrorCode::NotFound, FileTransfer::Outcome::Failed,
         QStringLiteral("HTTP 404")},
        {url("/_v/fail/files/tone1s.wav"), false, ErrorCode::Server, FileTransfer::Outcome::Failed,
         QStringLiteral("서버 오류 HTTP 500")},
        {url("/_v/hang/files/tone1s.wav"), false, ErrorCode::TimedOut, FileTransfer::Outcome::Failed,
         QStringLiteral("0.5초 동안 응답 없음"), 500},
        {url("/_v/silent/files/tone1s.wav"), false, ErrorCode::TimedOut, FileTransfer::Outcome::Failed,
         QStringLiteral("전송이 멈춤 (1초)"), 500},
        {url("/_v/expired/files/tone1s.wav"), false, ErrorCode::Unsupported, FileTransfer::Outcome::Failed,
         QStringLiteral("서버가 음악 대신 웹 페이지를 보냄")},
        {url("/_v/hang/files/tone1s.wav"), true, ErrorCode::Cancelled, FileTransfer::Outcome::Cancelled, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString() + (c.cancel ? " (cancelled)" : ""));
        const std::optional<FileTransfer::Result> r = download(c.address, c.cancel, c.timeoutMs);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->error.code(), c.kind) << r->error.text().toStdString();
        EXPECT_EQ(r->outcome(), c.outcome);
        if (c.kind != ErrorCode::Cancelled) {
            EXPECT_EQ(r->error.reason(), c.reason);
        }
    }
}

// The last bytes are written out to the disk on a worker: a cancel that
// comes meanwhile takes effect once they are there, and leaves nothing.
TEST_F(TransferErrorsTest, ACancelWhileTheFileIsWrittenOutLeavesNothing)
{
    platform::TransferControl ine;
    FileTransfer transfer(&ine);
    std::optional<FileTransfer::Result> result;
    QObject::connect(&transfer, &FileTransfer::finished, [&](const FileTransfer::Result &r) { result = r; });
    qint64 size = -1;
    QObject::connect(&transfer, &FileTransfer::sizeKnown, [&](qint64 s) { size = s; });
    // Posted with the last chunk, so it runs before the worker's end is heard.
    QObject::connect(&transfer, &FileTransfer::progressed, [&](qint64 counter) {
        if (size > 0 && counter >= size)
            QMetaObject::invokeMethod(&transfer, [&] { transfer.cancel(); }, Qt::QueuedConnection);
    });
    transfer.start(url("/files/tone1s.wav"), folder.filePath(QStringLiteral("song.wav")));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10000));
    EXPECT_EQ(result->outcome(), FileTransfer::Outcome::Cancelled);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
