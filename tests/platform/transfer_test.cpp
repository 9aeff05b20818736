// Transfer control against the in-process portal simulator over real HTTP.
#include "support/media.h"
#include "platform/transfer/requests.h"
#include "platform/transfer/transfercontrol.h"
#include "portal-sim/portal.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using platform::TransferControl;
using State = TransferControl::State;

using testsupport::mediaFile;

// Reads the body the way the download window does, without waiting: up to
// `chunk` bytes at a time whenever bytes came, and what is left once the
// transfer ended.
class BodyReader {
public:
    BodyReader(TransferControl &ine, qint64 chunk) : m_ine(ine), m_chunk(chunk)
    {
        m_connections = {QObject::connect(&ine, &TransferControl::bodyReadable, [this] { drain(); }),
                         QObject::connect(&ine, &TransferControl::stateChanged, [this] { drain(); })};
    }
    ~BodyReader()
    {
        for (const auto &c : m_connections)
            QObject::disconnect(c);
    }

    QByteArray body;
    qsizetype largestChunk = 0;

private:
    void drain()
    {
        while (m_ine.bytesAvailable() > 0) {
            const QByteArray c = m_ine.read(m_chunk);
            largestChunk = std::max(largestChunk, c.size());
            body += c;
        }
    }

    TransferControl &m_ine;
    qint64 m_chunk;
    QList<QMetaObject::Connection> m_connections;
};

bool ended(const TransferControl &ine)
{
    return ine.state() == State::Finished || ine.state() == State::Failed || ine.state() == State::Idle;
}

// Waits on the transfer's state changes until the condition holds or the
// bound passes.
template <typename Pred>
bool waitForState(TransferControl &ine, Pred pred, int ms = 5000)
{
    QSignalSpy changes(&ine, &TransferControl::stateChanged);
    QDeadlineTimer deadline(ms);
    while (!pred() && !deadline.hasExpired())
        changes.wait(int(std::max<qint64>(1, deadline.remainingTime())));
    return pred();
}

bool waitForEnd(TransferControl &ine, int ms = 5000)
{
    return waitForState(ine, [&] { return ended(ine); }, ms);
}

bool waitForHead(TransferControl &ine, int ms = 5000)
{
    return waitForState(ine, [&] { return !ine.StillExecuting(); }, ms);
}

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(portal.start()); }

    // Executes and reads the body in 2 KB chunks until the transfer ended
    // (bounded).
    QByteArray fetch(TransferControl &ine, const QString &path)
    {
        BodyReader reader(ine, 2048);
        ine.Execute(portal.baseUrl() + path, QStringLiteral("GET"));
        EXPECT_TRUE(waitForEnd(ine, 10000)) << path.toStdString();
        EXPECT_LE(reader.largestChunk, 2048);
        return reader.body;
    }

    portalsim::Portal portal;
};

TEST_F(TransferTest, WholeFileInChunksWithItsLength)
{
    struct Case {
        const char *path;
        const char *file;
    };
    const Case cases[] = {
        {"/files/tone30s-32k.mp3", "tone30s-32k.mp3"},
        {"/media/TONE3S.MP3", "tone3s-128k.mp3"},
        {"/files/%B3%EB%B7%A1.mp3", "tone3s-128k.mp3"},   // CP949-escaped Korean name
        {"/files/tone1s.wav", "tone1s.wav"},
        {"/_v/redirect/files/tone1s.wav", "tone1s.wav"},
    };
    TransferControl ine;
    for (const Case &c : cases) {
        const QByteArray expected = mediaFile(c.file);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(fetch(ine, QLatin1String(c.path)), expected) << c.path;
        EXPECT_EQ(ine.state(), State::Finished) << c.path;
        EXPECT_EQ(ine.httpStatus(), 200);
        // The head is the answer's own: nothing of a redirect's head is joined to it.
        EXPECT_EQ(ine.GetHeader(QStringLiteral("content-length")), QString::number(expected.size())) << c.path;
        EXPECT_EQ(ine.GetHeader(QStringLiteral("Location")), QString()) << c.path;
        EXPECT_EQ(ine.bytesRead(), expected.size());
    }
    EXPECT_EQ(ine.url().path(), QStringLiteral("/files/tone1s.wav")); // after the redirect
}

TEST(Redirects, EachHeadIsFollowedRefusedOrTakenAsTheAnswer)
{
    using platform::Hop;
    using platform::ErrorCode;
    struct Case {
        const char *from;
        int status;
        const char *location;
        int hops;
        Hop::Kind kind;
        const char *target; // for Follow
        ErrorCode code;     // for Fail
    };
    const Case cases[] = {
        {"http://a.test/x", 200, "", 0, Hop::Answer, "", ErrorCode::None},
        {"http://a.test/x", 404, "/y", 0, Hop::Answer, "", ErrorCode::None},
        {"http://a.test/x", 300, "/y", 0, Hop::Answer, "", ErrorCode::None},   // a choice, not a move
        {"http://a.test/x", 304, "/y", 0, Hop::Answer, "", ErrorCode::None},
        {"http://a.test/d/x", 302, "y?q=1", 0, Hop::Follow, "http://a.test/d/y?q=1", ErrorCode::None},
        {"http://a.test/x", 301, "//b.test/z", 3, Hop::Follow, "http://b.test/z", ErrorCode::None},
        {"http://a.test/x", 303, "https://a.test/x", 0, Hop::Follow, "https://a.test/x", ErrorCode::None},
        {"https://a.test/x", 307, "/y", 7, Hop::Follow, "https://a.test/y", ErrorCode::None},
        {"https://a.test/x", 308, "http://a.test/x", 0, Hop::Fail, "", ErrorCode::Refused},
        {"http://a.test/x", 302, "", 0, Hop::Fail, "", ErrorCode::Malformed},
        {"http://a.test/x", 302, "ftp://a.test/f", 0, Hop::Fail, "", ErrorCode::Malformed},
        {"http://a.test/x", 302, "file:///etc/passwd", 0, Hop::Fail, "", ErrorCode::Malformed},
        {"http://a.test/x", 302, "/x", 8, Hop::Fail, "", ErrorCode::TooLarge},
    };
    for (const Case &c : cases) {
        const Hop hop = platform::nextHop(QUrl(QLatin1String(c.from)), c.status, c.location, c.hops, 8);
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.status) + " " + c.location);
        EXPECT_EQ(hop.kind, c.kind);
        EXPECT_EQ(hop.target, c.kind == Hop::Follow ? QUrl(QLatin1String(c.target)) : QUrl());
        EXPECT_EQ(hop.error.code(), c.code);
        if (c.kind == Hop::Fail) {
            EXPECT_EQ(hop.error.reason(), QStringLiteral("잘못된 이동 응답"));
        }
    }
}

TEST_F(TransferTest, MisbehavingServersEndInAClearState)
{
    const qint64 wav = mediaFile("tone1s.wav").size();
    struct Case {
        const char *path;
        State state;
        int status;
        qint64 minBytes, maxBytes;
        bool hasLength;
    };
    const Case cases[] = {
        {"/_v/nolength/files/tone1s.wav", State::Finished, 200, wav, wav, false},
        {"/_v/truncated/files/tone1s.wav", State::Failed, 200, wav / 2, wav / 2, true},
        {"/_v/longer/files/tone1s.wav", State::Failed, 200, wav, wav, true},
        {"/_v/reset/files/tone1s.wav", State::Failed, 200, 0, wav / 2, true},
        {"/_v/fail/files/tone1s.wav", State::Failed, 500, 0, 0, true},      // no error page as body
        {"/files/missing.mp3", State::Failed, 404, 0, 0, true},
        {"/_v/loop/files/tone1s.wav", State::Failed, 0, 0, 0, false},       // redirects are bounded
        {"/files/empty.mp3", State::Finished, 200, 0, 0, true},
    };
    TransferControl ine;
    for (const Case &c : cases) {
        const QByteArray body = fetch(ine, QLatin1String(c.path));
        EXPECT_EQ(ine.state(), c.state) << c.path;
        EXPECT_EQ(ine.httpStatus(), c.status) << c.path;
        EXPECT_GE(body.size(), c.minBytes) << c.path;
        EXPECT_LE(body.size(), c.maxBytes) << c.path;
        EXPECT_EQ(!ine.GetHeader(QStringLiteral("Content-Length")).isEmpty(), c.hasLength) << c.path;
        EXPECT_EQ(ine.failed(), bool(ine.error())) << c.path;
    }
}

TEST_F(TransferTest, StalledAndRefusedConnectionsFailWithinTheBound)
{
    TransferControl ine;
    ine.setTimeoutMs(300);

    // No answer at all: the head never comes.
    ine.Execute(portal.baseUrl() + QStringLiteral("/_v/hang/files/tone1s.wav"));
    EXPECT_TRUE(waitForHead(ine, 3000));
    EXPECT_TRUE(ine.failed());
    EXPECT_EQ(ine.bytesAvailable(), 0);
    EXPECT_TRUE(ine.read(2048).isEmpty());

    // The head and a few bytes come, then nothing: the transfer fails instead
    // of hanging, and what arrived stays readable.
    QTcpServer stalling;
    ASSERT_TRUE(stalling.listen(QHostAddress::LocalHost));
    QObject::connect(&stalling, &QTcpServer::newConnection, &stalling, [&] {
        QTcpSocket *s = stalling.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n0123456789");
        });
    });
    {
        BodyReader reader(ine, 2048);
        ine.Execute(QStringLiteral("http://127.0.0.1:%1/x.mp3").arg(stalling.serverPort()));
        ASSERT_TRUE(waitForHead(ine, 3000));
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(waitForEnd(ine, 3000));
        EXPECT_TRUE(ine.failed());
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_EQ(reader.body, QByteArray("0123456789"));
    }
    EXPECT_EQ(ine.GetHeader(QStringLiteral("Content-Length")), QStringLiteral("100000"));

    // Nobody listens on the port.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 deadPort = probe.serverPort();
    probe.close();
    ine.Execute(QStringLiteral("http://127.0.0.1:%1/files/tone1s.wav").arg(deadPort));
    EXPECT_TRUE(waitForHead(ine, 3000));
    EXPECT_TRUE(ine.failed());
    EXPECT_EQ(ine.httpStatus(), 0);

    // Not an address, not a GET.
    for (const auto &[url, op] : {std::pair{QStringLiteral("not a url"), QStringLiteral("GET")},
                                  std::pair{portal.baseUrl() + "/files/tone1s.wav", QStringLiteral("POST")}}) {
        ine.Execute(url, op);
        EXPECT_FALSE(ine.StillExecuting());
        EXPECT_TRUE(ine.failed());
    }
}

// Whoever hears that a transfer ended may start the next one from that very
// signal ("다시 시도" does): the next one lives and ends on its own.
TEST_F(TransferTest, ATransferStartedWhenTheLastEndedLives)
{
    const QByteArray wav = mediaFile("tone1s.wav");
    for (const char *first : {"/files/missing.mp3", "/_v/fail/files/tone1s.wav", "/_v/loop/files/tone1s.wav",
                              "/_v/reset/files/tone1s.wav", "/files/empty.mp3"}) {
        SCOPED_TRACE(first);
        TransferControl ine;
        BodyReader reader(ine, 2048);
        bool restarted = false;
        QObject::connect(&ine, &TransferControl::stateChanged, [&](State state) {
            if (!restarted && (state == State::Failed || state == State::Finished)) {
                restarted = true;
                reader.body.clear();
                ine.Execute(portal.baseUrl() + QStringLiteral("/files/tone1s.wav"));
            }
        });
        ine.Execute(portal.baseUrl() + QLatin1String(first));
        EXPECT_TRUE(waitForState(ine, [&] { return restarted && ended(ine); }, 10000));
        EXPECT_EQ(ine.state(), State::Finished) << ine.error().reason().toStdString();
        EXPECT_EQ(reader.body, wav);
    }
}

TEST_F(TransferTest, HeadThenCancelAndCancelDuringABody)
{
    TransferControl ine;
    // Only the head is wanted: a 200 MB body is not read.
    ine.Execute(portal.baseUrl() + QStringLiteral("/files/big200m.mp3"));
    ASSERT_TRUE(waitForHead(ine));
    EXPECT_EQ(ine.GetHeader(QStringLiteral("Content-Length")), QStringLiteral("209715200"));
    ine.Cancel();
    EXPECT_EQ(ine.state(), State::Idle);
    EXPECT_EQ(ine.bytesAvailable(), 0);
    EXPECT_TRUE(ine.read(2048).isEmpty());

    // A slow body, cancelled from a timer while a reader follows it: the
    // transfer ends at once, and nothing is left to read.
    {
        BodyReader reader(ine, 1024 * 1024);
        ine.Execute(portal.baseUrl() + QStringLiteral("/_v/slow/files/big1m.mp3"));
        ASSERT_TRUE(waitForHead(ine));
        QTimer::singleShot(200, &ine, [&] { ine.Cancel(); });
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(waitForEnd(ine, 3000));
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_EQ(ine.state(), State::Idle);
        EXPECT_LT(reader.body.size(), 1024 * 1024);
        EXPECT_EQ(ine.bytesAvailable(), 0);
        EXPECT_TRUE(ine.read(2048).isEmpty());
    }

    // The generated body's bytes, across many chunks of an odd size.
    BodyReader reader(ine, 3001);
    ine.Execute(portal.baseUrl() + QStringLiteral("/files/big1m.mp3"));
    ASSERT_TRUE(waitForEnd(ine, 10000));
    qint64 offset = 0;
    bool same = true;
    for (char b : std::as_const(reader.body))
        same = same && static_cast<unsigned char>(b) == offset++ % 251;
    EXPECT_TRUE(same);
    EXPECT_EQ(offset, 1024 * 1024);
    EXPECT_LE(reader.largestChunk, 3001);
    EXPECT_EQ(ine.state(), State::Finished);
}

// A body at 20 bytes a second would fill a 2 KB chunk in 100 s: a read
// never waits for a whole chunk, it hands over what came, while the transfer
// itself keeps going and goes on where the read left off.
TEST_F(TransferTest, ATricklingBodyIsReadAsItComes)
{
    TransferControl ine;
    QSignalSpy more(&ine, &TransferControl::bodyReadable);
    ine.Execute(portal.baseUrl() + QStringLiteral("/_v/crawl/files/tone1s.wav"));
    ASSERT_TRUE(more.wait(3000));
    const qint64 waiting = ine.bytesAvailable();
    EXPECT_GT(waiting, 0);
    EXPECT_EQ(ine.bytesArrived(), waiting);
    QElapsedTimer clock;
    clock.start();
    const QByteArray first = ine.read(2048);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_GE(first.size(), waiting);
    EXPECT_LT(first.size(), 2048);
    EXPECT_EQ(first, mediaFile("tone1s.wav").left(first.size()));
    EXPECT_EQ(ine.state(), State::Receiving);
    EXPECT_EQ(ine.bytesRead(), first.size());
    // The body goes on where the read left off.
    if (ine.bytesAvailable() == 0) {
        EXPECT_TRUE(ine.read(2048).isEmpty());
        ASSERT_TRUE(more.wait(3000));
    }
    const QByteArray next = ine.read(2048);
    EXPECT_FALSE(next.isEmpty());
    EXPECT_EQ(first + next, mediaFile("tone1s.wav").left(first.size() + next.size()));
    EXPECT_EQ(ine.bytesRead(), first.size() + next.size());
}

// The player seeks, and a download resumes, by asking the file host for the
// bytes it needs; If-Range keeps a resumed download to the version it began.
TEST_F(TransferTest, FileHostAnswersByteRanges)
{
    const QByteArray file = mediaFile("tone3s-128k.mp3");
    ASSERT_FALSE(file.isEmpty());
    const QByteArray size = QByteArray::number(file.size());
    QNetworkAccessManager nam;
    const auto get = [&](const QString &path, const QByteArray &range, const QByteArray &ifRange = {}) {
        QNetworkRequest request(QUrl(portal.baseUrl() + path));
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        if (!ifRange.isEmpty())
            request.setRawHeader("If-Range", ifRange);
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        EXPECT_TRUE(reply->isFinished() || finished.wait(5000)) << range.constData();
        return reply;
    };
    const auto plain = get("/files/tone3s-128k.mp3", {});
    const QByteArray etag = plain->rawHeader("ETag"), modified = plain->rawHeader("Last-Modified");
    ASSERT_FALSE(etag.isEmpty());
    ASSERT_TRUE(modified.endsWith(" GMT")) << modified.constData();
    const QByteArray pattern = [] {
        QByteArray p(20, Qt::Uninitialized);
        for (int i = 0; i < p.size(); ++i)
            p[i] = char((1000 + i) % 251);
        return p;
    }();
    struct Case {
        const char *path;
        QByteArray range, ifRange;
        int status;
        QByteArray contentRange;
        QByteArray body;
    } cases[] = {
        {"/files/tone3s-128k.mp3", "", "", 200, "", file},
        {"/files/tone3s-128k.mp3", "bytes=100-", "", 206, "bytes 100-" + QByteArray::number(file.size() - 1) + "/" + size,
         file.mid(100)},
        {"/files/tone3s-128k.mp3", "bytes=5-9", "", 206, "bytes 5-9/" + size, file.mid(5, 5)},
        {"/files/tone3s-128k.mp3", "bytes=0-99999999", "", 206,
         "bytes 0-" + QByteArray::number(file.size() - 1) + "/" + size, file},
        {"/files/tone3s-128k.mp3", "bytes=" + size + "-", "", 416, "bytes */" + size, ""},
        {"/files/tone3s-128k.mp3", "bytes=9-5", "", 416, "bytes */" + size, ""},
        {"/files/tone3s-128k.mp3", "items=1-2", "", 200, "", file},
        {"/files/tone3s-128k.mp3", "bytes=5-9", etag, 206, "bytes 5-9/" + size, file.mid(5, 5)},
        {"/files/tone3s-128k.mp3", "bytes=5-9", modified, 206, "bytes 5-9/" + size, file.mid(5, 5)},
        {"/files/tone3s-128k.mp3", "bytes=5-9", "\"other\"", 200, "", file},      // another version: all of it
        {"/_v/changing/files/tone3s-128k.mp3", "bytes=5-9", etag, 200, "", file}, // changed since
        {"/_v/slow/files/tone3s-128k.mp3", "bytes=100-", "", 206,
         "bytes 100-" + QByteArray::number(file.size() - 1) + "/" + size, file.mid(100)},
        {"/_v/norange/files/tone3s-128k.mp3", "bytes=100-", "", 200, "", file},
        {"/files/big1m.mp3", "bytes=1000-1019", "", 206, "bytes 1000-1019/1048576", pattern},
        // Reset after 20000 bytes of a whole answer: a continuation is not cut.
        {"/_v/resetafter20000/files/tone3s-128k.mp3", "bytes=100-", "", 206,
         "bytes 100-" + QByteArray::number(file.size() - 1) + "/" + size, file.mid(100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.range.constData() + " " + c.ifRange.constData());
        const auto reply = get(QLatin1String(c.path), c.range, c.ifRange);
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status);
        EXPECT_EQ(reply->rawHeader("Content-Range"), c.contentRange);
        EXPECT_TRUE(reply->readAll() == c.body);
    }
    // Each answer of a changing file names a new version.
    EXPECT_NE(get("/_v/changing/files/tone3s-128k.mp3", {})->rawHeader("ETag"),
              get("/_v/changing/files/tone3s-128k.mp3", {})->rawHeader("ETag"));
    // Reset at byte 20000: the body before it arrives, then the connection breaks.
    const auto cut = get("/_v/resetafter20000/files/tone3s-128k.mp3", {});
    EXPECT_NE(cut->error(), QNetworkReply::NoError);
    const QByteArray got = cut->readAll();
    EXPECT_LE(got.size(), 20000);
    EXPECT_TRUE(got == file.left(got.size()));
}

} // namespace
