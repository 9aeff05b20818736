/*
 * Loads one page per Navigate(). send() asks for each address with a reply of its own, onHead()
 * follows or refuses redirects through nextHop(), and finish() hands the body to a worker thread
 * that decodes and parses it, and shapes it when asked to, within buildLimitMs. complete() then
 * stores the document, the error and the shown HTML and emits documentComplete. One single-shot
 * timer bounds the whole request across every hop. m_reply and m_build mark the current load:
 * signals from any other reply or watcher are ignored, and abandonRunningLoad() runs before each
 * new load.
 */
#include "platform/pagehost/pagehost.h"

#include "platform/limits.h"
#include "platform/neterror.h"
#include "platform/transfer/requests.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace platform {

PageHost::PageHost(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_timeout(new QTimer(this))
{
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, [this] {
        if (m_reply) {
            // The error is set before the abort so that finish(), reached through the abort,
            // reports the timeout instead of the cancelled reply's own error.
            m_error = Error(ErrorCode::TimedOut, deadlineText(m_timeoutMs));
            m_reply->abort();
        }
    });
}

PageHost::~PageHost()
{
    abandonRunningLoad();
}

// A reply still coming is aborted; a document still being built is left to
// finish on its worker, which drops it (the watcher that would take it is gone).
void PageHost::abandonRunningLoad()
{
    m_timeout->stop();
    dropReply(m_reply, this);
    if (m_build) {
        // Disconnecting keeps the watcher's finished handler from running, so a build that ends
        // later changes nothing here.
        m_build->disconnect(this);
        m_build->deleteLater();
        m_build = nullptr;
    }
}

void PageHost::Stop()
{
    abandonRunningLoad();
    // m_document is left as it was: Document() still gives the last completed page.
    m_busy = false;
}

void PageHost::Navigate(const QString &url)
{
    abandonRunningLoad();
    m_busy = true;
    // Cleared so that a bound hit by an abandoned load is not reported for this one.
    m_error.clear();
    m_shownHtml.clear();
    m_lastStatus = 0;
    m_hops = 0;
    send(QUrl(url));
    // Started once per Navigate(); send() does not restart it, so redirect hops share the same
    // bound.
    m_timeout->start(m_timeoutMs);
}

// Asks for `url`; a redirect asks again with a reply of its own, within the
// same time bound.
void PageHost::send(const QUrl &url)
{
    QNetworkReply *reply = m_network->get(plainRequest(url));
    m_reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { onHead(reply); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        // received counts only this hop's reply. The error is set before the abort so finish()
        // reports TooLarge.
        if (received > limits::kMaxPageBytes) {
            m_error = Error(ErrorCode::TooLarge, QStringLiteral("페이지가 너무 큼"));
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

// A redirect's head is followed or refused at once: its body is not the page.
void PageHost::onHead(QNetworkReply *reply)
{
    if (reply != m_reply)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const Hop hop = nextHop(reply->url(), status, reply->rawHeader("Location"), m_hops, limits::kMaxRedirects);
    // Not a redirect: the body is collected later by finish().
    if (hop.kind == Hop::Answer)
        return;
    dropReply(m_reply, this);
    if (hop.kind == Hop::Fail) {
        m_timeout->stop();
        m_lastStatus = status;
        // The refused redirect's own status, such as 302, stays readable through lastStatus().
        complete(HtmlDocument(), hop.error);
        return;
    }
    ++m_hops;
    send(hop.target);
}

void PageHost::finish(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;
    m_timeout->stop();
    m_reply = nullptr;
    // 0 when no HTTP status arrived, for instance when the connection failed.
    m_lastStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A 3xx left here had no address to follow: its body is not the page.
    if (reply->error() != QNetworkReply::NoError || m_lastStatus >= 300) {
        // A bound that aborted the reply already said why.
        complete(HtmlDocument(), m_error ? m_error : networkError(reply->error(), m_lastStatus, reply->errorString()));
        return;
    }
    // The request timer is already stopped, so from here only buildLimitMs bounds the load.
    startBuild(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->url());
}

void PageHost::startBuild(const QByteArray &bytes, const QByteArray &contentType, const QUrl &url)
{
    m_build = new BuildWatcher(this);
    BuildWatcher *watcher = m_build;
    // Copied so that the worker lambda captures plain values and reads nothing of this object.
    const int limitMs = m_buildLimitMs;
    const bool shape = m_shapesPage;
    connect(watcher, &BuildWatcher::finished, this, [this, watcher, limitMs] {
        watcher->deleteLater();
        if (watcher != m_build)
            return;
        m_build = nullptr;
        const Built built = watcher->result();
        // No document means the parse ran out of time; shaped.timedOut means shaping did.
        if (!built.document || built.shaped.timedOut)
            complete(HtmlDocument(), Error(ErrorCode::TimedOut, QStringLiteral("페이지를 처리하는 데 %1초를 넘김")
                                                                    .arg(secondsText(limitMs))));
        else if (!built.shaped.refusal.isEmpty())
            complete(HtmlDocument(), Error(ErrorCode::TooLarge, built.shaped.refusal));
        else {
            m_shownHtml = built.shaped.html;
            complete(*built.document, Error());
        }
    });
    watcher->setFuture(QtConcurrent::run([bytes, contentType, url, limitMs, shape]() -> Built {
        // The deadline starts when the worker begins, so time spent queued is not counted.
        QDeadlineTimer deadline(limitMs);
        Built built;
        built.document = HtmlDocument::parse(decodePageBytes(bytes, contentType), url, deadline);
        // Shaping uses what is left of the same deadline as the parse.
        if (built.document && shape)
            built.shaped = shapePage(*built.document, deadline);
        return built;
    }));
}

void PageHost::complete(const HtmlDocument &document, const Error &error)
{
    // A failure leaves an empty document and no shown HTML.
    if (error)
        m_shownHtml.clear();
    m_document = document;
    m_error = error;
    m_busy = false;
    emit documentComplete();
}

} // namespace platform
