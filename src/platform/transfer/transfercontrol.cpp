#include "platform/transfer/transfercontrol.h"

#include "platform/limits.h"
#include "platform/neterror.h"
#include "platform/transfer/requests.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <utility>

namespace platform {

namespace {

// How much of the body the reply may hold ahead of the reader. Large enough
// that the network side keeps reading in big slices while a reader takes 2 KB
// at a time; small enough that an unread download does not pile up in memory
// and stays in cache. 1 MB measured best on a 200 MB loopback download
// (64 KB starves the reader, 16 MB is markedly slower).
constexpr qint64 kReadAheadBytes = 1024 * 1024;

QByteArray headerValue(const QList<QNetworkReply::RawHeaderPair> &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

} // namespace

TransferControl::TransferControl(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    m_manager->setAutoDeleteReplies(false);
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, [this] { onStall(); });
}

TransferControl::~TransferControl()
{
    dropReply();
}

void TransferControl::Execute(const QString &url, const QString &operation)
{
    dropReply();
    m_headers.clear();
    m_error.clear();
    m_httpStatus = 0;
    m_bytesRead = 0;
    m_url = QUrl(url, QUrl::TolerantMode);
    m_state = State::Connecting;
    const QList<QPair<QByteArray, QByteArray>> extraHeaders = std::exchange(m_nextHeaders, {});

    if (operation.compare(QLatin1String("GET"), Qt::CaseInsensitive) != 0) {
        fail(Error(ErrorCode::Unsupported, QStringLiteral("지원하지 않는 요청: %1").arg(operation)));
        return;
    }
    const QString scheme = m_url.scheme().toLower();
    if (!m_url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || m_url.host().isEmpty()) {
        fail(Error(ErrorCode::Malformed, QStringLiteral("잘못된 주소: %1").arg(url)));
        return;
    }

    m_request = plainRequest(m_url);
    // The body is stored byte for byte and compared with Content-Length, so
    // no transparent decompression.
    m_request.setRawHeader("Accept-Encoding", "identity");
    for (const auto &[name, value] : extraHeaders)
        m_request.setRawHeader(name, value);
    m_hops = 0;
    send();
}

// Sends the request (again, after a redirect): each hop is a reply of its own.
void TransferControl::send()
{
    m_reply = m_manager->get(m_request);
    m_reply->setReadBufferSize(kReadAheadBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { onMetaData(); });
    connect(m_reply, &QNetworkReply::readyRead, this, [this] { onReadyRead(); });
    connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    m_lastProgress.start();
    m_stallTimer.start(m_timeoutMs);
}

QString TransferControl::GetHeader(const QString &name) const
{
    return QString::fromLatin1(headerValue(m_headers, name.toLatin1()));
}

qint64 TransferControl::bytesAvailable() const
{
    return m_reply && m_state != State::Connecting ? m_reply->bytesAvailable() : 0;
}

QByteArray TransferControl::read(qint64 max)
{
    if (!m_reply || m_state == State::Connecting || max <= 0)
        return {};
    QByteArray chunk = m_reply->read(max);
    m_bytesRead += chunk.size();
    return chunk;
}

qint64 TransferControl::bytesArrived() const
{
    return m_bytesRead + (m_reply ? m_reply->bytesAvailable() : 0);
}

void TransferControl::Cancel()
{
    dropReply();
    if (m_state == State::Connecting || m_state == State::Receiving)
        setState(State::Idle);
}

void TransferControl::onMetaData()
{
    if (!m_reply || m_state != State::Connecting)
        return;
    headArrived();
}

void TransferControl::onReadyRead()
{
    // Restarting the timer for every slice of the body costs more than
    // noting the time; the timer looks at it when it fires.
    m_lastProgress.start();
    if (m_state == State::Connecting && !headArrived())
        return;
    if (m_state == State::Receiving || m_state == State::Finished)
        emit bodyReadable();
}

void TransferControl::onFinished()
{
    m_stallTimer.stop();
    if (!m_reply || (m_state != State::Connecting && m_state != State::Receiving))
        return;
    QNetworkReply *reply = m_reply;
    const QNetworkReply::NetworkError error = reply->error();
    if (m_state == State::Connecting && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        // Whoever hears of the head may have started another request.
        if (!headArrived() || m_reply != reply)
            return;
    }
    if (error != QNetworkReply::NoError) {
        // Bytes that arrived before a reset or a cut stay readable.
        fail(networkError(error, 0, m_reply->errorString()));
        return;
    }
    if (m_state == State::Connecting) {
        fail(Error(ErrorCode::Network, QStringLiteral("응답이 없습니다")));
        return;
    }
    // A body that ends short of its announced length was cut, whatever the
    // network layer made of the broken connection (a reset is at times
    // reported as a plain end).
    bool known = false;
    const qint64 announced = headerValue(m_headers, "Content-Length").trimmed().toLongLong(&known);
    if (known && bytesArrived() < announced) {
        fail(networkError(QNetworkReply::RemoteHostClosedError, 0));
        return;
    }
    setState(State::Finished);
}

void TransferControl::onStall()
{
    if (!m_reply || (m_state != State::Connecting && m_state != State::Receiving))
        return;
    const qint64 quiet = m_lastProgress.elapsed();
    if (quiet < m_timeoutMs) {
        m_stallTimer.start(int(m_timeoutMs - quiet));
        return;
    }
    // A full read-ahead buffer means the reader is behind, not the server.
    if (m_reply->bytesAvailable() >= kReadAheadBytes) {
        m_stallTimer.start(m_timeoutMs);
        return;
    }
    const bool connecting = m_state == State::Connecting;
    // The reply is kept (without its signals) so that the bytes that came stay
    // readable; the next Execute() or Cancel() closes the connection. Its
    // signals go first: whoever hears of the failure may drop it at once.
    m_reply->disconnect(this);
    fail(Error(ErrorCode::TimedOut, connecting ? timeoutText(m_timeoutMs)
                                               : QStringLiteral("전송이 멈춤 (%1초)").arg((m_timeoutMs + 500) / 1000)));
}

// Records the response head; false when it is a redirect (followed or
// refused) or an HTTP error status, which fails the transfer and drops the body.
bool TransferControl::headArrived()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const Hop hop = nextHop(m_reply->url(), status, m_reply->rawHeader("Location"), m_hops, m_maxRedirects);
    if (hop.kind != Hop::Answer) {
        dropReply();
        if (hop.kind == Hop::Fail) {
            fail(hop.error);
            return false;
        }
        ++m_hops;
        m_request.setUrl(hop.target);
        send();
        return false;
    }
    m_headers = m_reply->rawHeaderPairs();
    m_httpStatus = status;
    m_url = m_reply->url();
    if (m_httpStatus >= 300) {
        // Dropped before the failure is told: whoever hears it may start the
        // next request at once, and that one must live.
        dropReply();
        fail(networkError(QNetworkReply::NoError, m_httpStatus));
        return false;
    }
    setState(m_reply->isFinished() ? State::Finished : State::Receiving);
    return true;
}

void TransferControl::fail(const Error &error)
{
    m_stallTimer.stop();
    m_error = error;
    setState(State::Failed);
}

void TransferControl::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void TransferControl::dropReply()
{
    m_stallTimer.stop();
    platform::dropReply(m_reply, this);
}

} // namespace platform
