/*
 * Fetches one address as a job. send() opens a reply per hop, and onMetaData() decides on each
 * head, following redirects. take() collects the body under kMaxPageBytes, and peek() asks
 * keepReading once. finish() and fail() end the job with a single finished(). A non-null m_reply
 * means the job is running: finish() clears it, and fail() and the reply handlers do nothing
 * without it, so no second finished() can follow. The timer bounds everything from start() to the
 * last byte.
 */
#include "platform/transfer/pagefetch.h"

#include "platform/limits.h"
#include "platform/neterror.h"
#include "platform/transfer/requests.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform {

PageFetch::PageFetch(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_timeout.setSingleShot(true);
    // Goes through fail(), so the timeout reports only while a reply is still running.
    connect(&m_timeout, &QTimer::timeout, this, [this] { fail(Error(ErrorCode::TimedOut, deadlineText(m_timeoutMs))); });
}

PageFetch::~PageFetch()
{
    stop();
}

void PageFetch::start(const QUrl &url)
{
    stop();
    m_result = Result();
    // Set before any head arrives, so an early failure still names the address asked for.
    m_result.url = url;
    m_headArrived = false;
    m_peeked = false;
    m_hops = 0;
    send(url);
    m_timeout.start(m_timeoutMs);
}

// Asks for `url`; a redirect asks again with a reply of its own.
void PageFetch::send(const QUrl &url)
{
    QNetworkReply *reply = m_network->get(plainRequest(url));
    m_reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { onMetaData(); });
    connect(reply, &QNetworkReply::readyRead, this, [this] { onReadyRead(); });
    connect(reply, &QNetworkReply::finished, this, [this] { onFinished(); });
}

void PageFetch::stop()
{
    m_timeout.stop();
    dropReply(m_reply, this);
}

// Records the answer's head; false when the head was a redirect, which was
// followed or ended the fetch.
bool PageFetch::onMetaData()
{
    // take() and onFinished() also call this, so the head is decided even when readyRead or
    // finished comes before metaDataChanged.
    if (!m_reply || m_headArrived)
        return true;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const Hop hop = nextHop(m_reply->url(), status, m_reply->rawHeader("Location"), m_hops, limits::kMaxRedirects);
    if (hop.kind == Hop::Fail) {
        fail(hop.error);
        return false;
    }
    if (hop.kind == Hop::Follow) {
        // m_headArrived stays false, so the next hop's head is decided anew.
        dropReply(m_reply, this);
        ++m_hops;
        send(hop.target);
        return false;
    }
    m_headArrived = true;
    // A head that is not a redirect may still carry a status of 300 or more, such as 304. take()
    // and onFinished() turn it into a failure.
    m_result.status = status;
    m_result.url = m_reply->url();
    m_result.contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    return true;
}

bool PageFetch::take()
{
    if (!onMetaData())
        return false;
    if (m_result.status >= 300) {
        // The bytes are drained so they do not pile up in the reply; onFinished() fails with the
        // status.
        m_reply->readAll(); // an error page is not kept
        return true;
    }
    // Checked before reading, so the body never goes past the limit: what is kept plus what is
    // waiting must fit.
    if (m_result.body.size() + m_reply->bytesAvailable() > limits::kMaxPageBytes) {
        fail(Error(ErrorCode::TooLarge, QStringLiteral("페이지가 너무 큼")));
        return false;
    }
    m_result.body += m_reply->readAll();
    return true;
}

bool PageFetch::peek(bool bodyComplete)
{
    // Waits for peekBytes of body unless the body is complete. With the default 16, a 10-byte body
    // is never asked for early; peek(true) asks with those 10 bytes at the end.
    if (m_peeked || m_result.status >= 300 || (!bodyComplete && m_result.body.size() < m_peekBytes))
        return true;
    m_peeked = true;
    if (!keepReading || keepReading(m_result.contentType, m_result.url, m_result.body.left(m_peekBytes)))
        return true;
    // Not cut when the whole body was already in, even if keepReading said no.
    m_result.cutShort = !bodyComplete;
    finish();
    return false;
}

void PageFetch::onReadyRead()
{
    if (m_reply && take())
        peek(false);
}

void PageFetch::onFinished()
{
    // A redirect still undecided at this point is followed (or refused) here, and the next hop
    // continues the job.
    if (!m_reply || !onMetaData())
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (error != QNetworkReply::NoError) {
        fail(networkError(error, status, m_reply->errorString()));
        return;
    }
    // The last bytes are taken before the status is judged.
    if (!take())
        return;
    if (status >= 300) {
        fail(networkError(QNetworkReply::NoError, status));
        return;
    }
    // Covers a body shorter than peekBytes, whose peek had been waiting for the end.
    if (peek(true))
        finish();
}

void PageFetch::finish()
{
    m_timeout.stop();
    // Clearing m_reply here ends the job: running() turns false, and a later timeout or fail()
    // does nothing.
    dropReply(m_reply, this);
    emit finished(m_result);
}

void PageFetch::fail(const Error &error)
{
    if (!m_reply)
        return;
    m_result.error = error;
    // A failed result carries no body, even when part of one was read.
    m_result.body.clear();
    finish();
}

} // namespace platform
