/*
 * A small HTTP/1.1 server for tests, whose listener runs on its own thread. Each accepted
 * connection reads request heads, parses them, gets a Response from HttpServer::handle and streams
 * the body under a write backlog cap and optional throttling. handle logs every request under a
 * mutex, picks the route with the longest matching path prefix, then layers on failures named by
 * variants. Variants arrive as a "/_v/a,b" path prefix, which is removed before routing. stop
 * closes and deletes the listener on its own thread, taking its connections with it, then joins
 * the thread.
 */
#include "http_server.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace portalsim {

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;   // a request head larger than this is refused
constexpr qint64 kWriteSlice = 64 * 1024;          // bytes handed to the socket at a time
// pumpBody stops writing while the socket already queues this much; the next bytesWritten signal
// resumes it.
constexpr qint64 kWriteBacklog = 512 * 1024;       // stop filling while this much is queued
constexpr int kThrottleTickMs = 50;

// Any other code, such as one chosen with statusN, gets the generic phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Lines are split on '\n' and trimmed, so CRLF and bare LF both parse. Header names are
// lowercased, and lines with no colon or a leading colon are skipped. Example: "GET
// /_v/slow,fail/chart/x.asp?a=1" gives variants {slow, fail}, path "/chart/x.asp" and query "a=1".
bool parseRequestHead(const QByteArray &head, Request &out)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() < 2)
        return false;
    out.method = first[0];
    out.target = first[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        out.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    QByteArray rest = out.target;
    // An absolute-form target ("http://host/path") is reduced to its path.
    if (rest.startsWith("http://")) {
        const qsizetype slash = rest.indexOf('/', 7);
        rest = slash < 0 ? QByteArray("/") : rest.mid(slash);
    }
    const qsizetype q = rest.indexOf('?');
    out.path = q < 0 ? rest : rest.left(q);
    out.query = q < 0 ? QByteArray() : rest.mid(q + 1);
    if (out.path.startsWith("/_v/")) {
        const qsizetype end = out.path.indexOf('/', 4);
        const QByteArray names = end < 0 ? out.path.mid(4) : out.path.mid(4, end - 4);
        out.variants = names.split(',');
        // "/_v/slow" with nothing after the variant names leaves the path "/".
        out.path = end < 0 ? QByteArray("/") : out.path.mid(end);
    }
    return true;
}

// One client connection: reads requests one after another (keep-alive) and
// writes each response, streaming large bodies as the socket drains.
class Connection : public QObject {
public:
    // The socket becomes this object's child, and a disconnect deletes the connection, so both end
    // together.
    Connection(QTcpSocket *socket, HttpServer *server) : m_socket(socket), m_server(server)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadable(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { pumpBody(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        m_throttle.setInterval(kThrottleTickMs);
        // In msPerByte mode each tick, whose interval is msPerByte, grants one byte. Otherwise the
        // grant is what the rate allows overall minus what was sent; at 1024 B/s, 500 ms in with
        // 300 bytes sent, the allowance is 212.
        connect(&m_throttle, &QTimer::timeout, this, [this] {
            if (m_response.msPerByte > 0) {
                m_allowance += 1;
            } else {
                // What the rate allows since the head, so that ticks a busy
                // machine delivers late catch up; at least a byte a tick.
                const qint64 due = m_response.bytesPerSecond * m_throttleClock.elapsed() / 1000;
                m_allowance = qMax<qint64>(1, due - m_sent);
            }
            pumpBody();
        });
    }

private:
    void onReadable()
    {
        // Bytes that arrive mid-response are only buffered; finishResponse picks them up as the
        // next request.
        m_input += m_socket->readAll();
        if (!m_responding)
            startNextRequest();
    }

    void startNextRequest()
    {
        // Only the head is read; bytes after the blank line stay in m_input as the start of the
        // next request.
        const qsizetype end = m_input.indexOf("\r\n\r\n");
        if (end < 0) {
            // A head with no blank line within 64 KiB ends the connection.
            if (m_input.size() > kMaxHeaderBytes)
                m_socket->abort();
            return;
        }
        const QByteArray head = m_input.left(end);
        m_input.remove(0, end + 4);
        Request request;
        if (!parseRequestHead(head, request)) {
            m_socket->abort();
            return;
        }
        m_closeAfter = request.header("connection").toLower() == "close";
        // Set before any delay, so data read while a delayed head waits does not start a second
        // request.
        m_responding = true;
        m_response = m_server->handle(request);
        // The hang variant makes this wait ten minutes before anything is written.
        if (m_response.delayMs > 0)
            QTimer::singleShot(m_response.delayMs, this, [this] { writeHead(); });
        else
            writeHead();
    }

    void writeHead()
    {
        const Response &r = m_response;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
        if (!r.contentType.isEmpty())
            head += "Content-Type: " + r.contentType + "\r\n";
        for (const auto &h : r.extraHeaders)
            head += h.first + ": " + h.second + "\r\n";
        if (r.sendContentLength)
            head += "Content-Length: " + QByteArray::number(r.announcedLength >= 0 ? r.announcedLength : r.bodySize()) + "\r\n";
        else
            m_closeAfter = true; // the end of the body is the end of the connection
        head += m_closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        head += "\r\n";
        m_socket->write(head);
        m_sent = 0;
        // cutAfter caps the bytes sent: a 1000-byte body with the truncated variant stops at 500.
        m_limit = r.bodySize();
        if (r.cutAfter >= 0 && r.cutAfter < m_limit)
            m_limit = r.cutAfter;
        // With zero allowance a throttled body sends nothing until the first tick.
        m_allowance = 0;
        m_throttleClock.start();
        if (r.bytesPerSecond > 0 || r.msPerByte > 0)
            m_throttle.start(r.msPerByte > 0 ? r.msPerByte : kThrottleTickMs);
        pumpBody();
    }

    void pumpBody()
    {
        if (!m_responding)
            return;
        const Response &r = m_response;
        // Unthrottled bodies are written in 64 KiB slices until the backlog cap or the limit is
        // reached.
        while (m_sent < m_limit && m_socket->bytesToWrite() < kWriteBacklog) {
            qint64 n = qMin(kWriteSlice, m_limit - m_sent);
            if (r.bytesPerSecond > 0 || r.msPerByte > 0) {
                n = qMin(n, m_allowance);
                if (n <= 0)
                    return;
                m_allowance -= n;
            }
            // A non-negative streamSize means the body is generated on demand from its offset into
            // a reused buffer instead of held in memory.
            if (r.streamSize >= 0) {
                m_slice.resize(n);
                r.generate(m_sent, m_slice.data(), n);
                m_socket->write(m_slice.constData(), n);
            } else {
                m_socket->write(r.body.constData() + m_sent, n);
            }
            m_sent += n;
        }
        if (m_sent < m_limit)
            return;
        finishResponse();
    }

    void finishResponse()
    {
        m_throttle.stop();
        m_responding = false;
        const bool cut = m_limit < m_response.bodySize();
        // flush before abort, so the client receives the half body and then a reset rather than a
        // clean close.
        if (cut && m_response.resetAtCut) {
            m_socket->flush();
            m_socket->abort();
            return;
        }
        // A cut body, a requested close, a missing Content-Length or an announced length all end
        // the connection here.
        if (cut || m_closeAfter || m_response.announcedLength >= 0) {
            m_socket->disconnectFromHost();
            return;
        }
        // The connection stays open, so a request already buffered is served at once.
        m_response = Response();
        if (!m_input.isEmpty())
            startNextRequest();
    }

    QTcpSocket *m_socket;
    HttpServer *m_server;
    // Received bytes not yet parsed into a request.
    QByteArray m_input;
    QByteArray m_slice;
    Response m_response;
    QTimer m_throttle;
    QElapsedTimer m_throttleClock; // since the head of the response being sent
    qint64 m_sent = 0;
    // Bytes this response will send: the body size, or cutAfter when that is smaller.
    qint64 m_limit = 0;
    // Bytes the throttle currently permits; unused while the response is unthrottled.
    qint64 m_allowance = 0;
    bool m_responding = false;
    bool m_closeAfter = false;
};

class Listener : public QTcpServer {
public:
    explicit Listener(HttpServer *server) : m_server(server) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // incomingConnection runs on the server thread, so the socket and connection live there,
        // parented to the listener.
        auto *socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        auto *connection = new Connection(socket, m_server);
        connection->setParent(this); // ended with the listener
    }

private:
    HttpServer *m_server;
};

} // namespace

// Stored names are lowercased, so lowering the asked name makes lookup case-insensitive; the first
// match wins, and a missing header gives an empty array.
QByteArray Request::header(const QByteArray &name) const
{
    const QByteArray key = name.toLower();
    for (const auto &h : headers)
        if (h.first == key)
            return h.second;
    return {};
}

// Names compare exactly and values stay percent-encoded; a bare "a" in "a&b=2" returns empty, the
// same as a missing name.
QByteArray Request::queryValue(const QByteArray &name) const
{
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq >= 0 && pair.left(eq) == name)
            return pair.mid(eq + 1);
        if (eq < 0 && pair == name)
            return {};
    }
    return {};
}

Response Response::notFound()
{
    Response r;
    r.status = 404;
    r.body = "<html><body>not found</body></html>";
    return r;
}

HttpServer::HttpServer() = default;

HttpServer::~HttpServer()
{
    stop();
}

void HttpServer::route(const QByteArray &pathPrefix, Handler handler)
{
    m_routes.append({pathPrefix, std::move(handler)});
}

// A second call returns the current port. The blocking invoke lets the lambda write to bound by
// reference; on a failed listen stop tears the thread down and 0 is returned.
quint16 HttpServer::start(const QHostAddress &address, quint16 port)
{
    if (m_thread)
        return m_port;
    m_address = address;
    m_thread = new QThread;
    m_thread->setObjectName("portal-sim");
    m_thread->start();
    auto *listener = new Listener(this);
    listener->moveToThread(m_thread);
    m_listener = listener;
    quint16 bound = 0;
    QMetaObject::invokeMethod(listener, [&] {
        if (listener->listen(address, port))
            bound = listener->serverPort();
    }, Qt::BlockingQueuedConnection);
    m_port = bound;
    if (!bound)
        stop();
    return bound;
}

// The listener is closed and deleted on its own thread, where it and its connections live; a
// blocking queued call from that same thread would deadlock.
void HttpServer::stop()
{
    if (!m_thread)
        return;
    QObject *listener = m_listener;
    QMetaObject::invokeMethod(listener, [listener] {
        static_cast<QTcpServer *>(listener)->close();
        delete listener; // and with it every open connection
    }, Qt::BlockingQueuedConnection);
    m_listener = nullptr;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_port = 0;
}

QString HttpServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(m_address.toString()).arg(m_port);
}

// A copy taken under the mutex, because handle appends on the server thread while the test reads
// on its own.
QList<Request> HttpServer::requests() const
{
    QMutexLocker lock(&m_logMutex);
    return m_log;
}

void HttpServer::clearRequests()
{
    QMutexLocker lock(&m_logMutex);
    m_log.clear();
}

// Runs on the server thread.
Response HttpServer::handle(const Request &request)
{
    {
        QMutexLocker lock(&m_logMutex);
        m_log.append(request);
    }
    // Longest prefix wins: for "/chart/x", "/chart/" beats "/". On equal lengths the route added
    // first wins, and no match gives notFound.
    const RouteEntry *best = nullptr;
    for (const RouteEntry &r : m_routes)
        if (request.path.startsWith(r.prefix) && (!best || r.prefix.size() > best->prefix.size()))
            best = &r;
    Response response = best ? best->handler(request) : Response::notFound();
    applyMisbehaviour(request, response);
    return response;
}

// Failures any address can be asked for with a variant, on top of what its
// route answers: fail (HTTP 500), hang (no answer for ten minutes), drip (the
// body at the slowest rate), truncated and reset (the body stops half-way,
// closed or reset), rateN (the body at N KB/s), statusN (the route's body
// under status N, without a Location to follow), redirect (302 to the same
// address without the variants) and loop (302 to itself, for ever).
void HttpServer::applyMisbehaviour(const Request &request, Response &r)
{
    // redirect points Location at the path and query without the /_v/ prefix, so the follow-up
    // request is served plainly. loop keeps the full target, variants included, so it redirects
    // for ever. The early return skips every other variant.
    if (request.hasVariant("redirect") || request.hasVariant("loop")) {
        r = Response();
        r.status = 302;
        r.body = "moved";
        QByteArray target = request.target;
        if (request.hasVariant("redirect"))
            target = request.query.isEmpty() ? request.path : request.path + '?' + request.query;
        r.extraHeaders.append({"Location", target});
        return;
    }
    // fail replaces the route's response, but later variants such as hang or rateN still apply to
    // it.
    if (request.hasVariant("fail")) {
        r = Response();
        r.status = 500;
        r.body = "server error";
    }
    if (request.hasVariant("hang"))
        r.delayMs = 10 * 60 * 1000;
    if (request.hasVariant("drip"))
        r.bytesPerSecond = 1;
    // rateN: the body at N KB per second; statusN: the body under status N.
    for (const QByteArray &v : request.variants) {
        // rate2 gives 2048 bytes per second. Because this runs after drip, it overrides drip.
        // statusN keeps the route's body.
        if (v.startsWith("rate") && v.mid(4).toInt() > 0)
            r.bytesPerSecond = v.mid(4).toInt() * 1024;
        if (v.startsWith("status") && v.mid(6).toInt() >= 100)
            r.status = v.mid(6).toInt();
    }
    // A cut the route already set is kept; otherwise it is half the body, so 1001 bytes cut at
    // 500.
    if ((request.hasVariant("truncated") || request.hasVariant("reset")) && r.cutAfter < 0)
        r.cutAfter = r.bodySize() / 2;
    if (request.hasVariant("reset"))
        r.resetAtCut = true;
}

} // namespace portalsim
