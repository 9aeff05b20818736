/*
 * Provides the request building blocks shared by each fetcher here. plainRequest() builds the GET,
 * nextHop() decides what a response head means, and dropReply() lets a reply go. Together they let
 * each caller follow redirects itself, one reply per hop.
 */
#include "platform/transfer/requests.h"

#include "platform/limits.h"
#include "platform/neterror.h"

#include <QNetworkReply>

namespace platform {

QNetworkRequest plainRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // Qt hands back the redirect's head as an answer, and nextHop() decides what to do with it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(limits::kUserAgent));
    return request;
}

Hop nextHop(const QUrl &current, int status, const QByteArray &location, int hopsTaken, int maxHops)
{
    // Other 3xx statuses, such as 300 or 304, count as Answer; callers treat any status of 300 or
    // more as a failure.
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (!redirect)
        return {};
    Hop hop;
    hop.kind = Hop::Fail;
    const QUrl target = current.resolved(QUrl::fromEncoded(location.trimmed(), QUrl::TolerantMode));
    const QString scheme = target.scheme().toLower();
    // The checks run in order: an unusable target first, then a downgrade from https, then the
    // count. With hopsTaken 5 and maxHops 5, a valid redirect fails.
    if (location.trimmed().isEmpty() || !target.isValid() || target.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        hop.error = networkError(QNetworkReply::ProtocolUnknownError, status);
    else if (current.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
             && scheme == QLatin1String("http"))
        hop.error = networkError(QNetworkReply::InsecureRedirectError, 0);
    else if (hopsTaken >= maxHops)
        hop.error = networkError(QNetworkReply::TooManyRedirectsError, 0);
    else {
        hop.kind = Hop::Follow;
        hop.target = target;
    }
    return hop;
}

void dropReply(QPointer<QNetworkReply> &reply, QObject *listener)
{
    if (!reply)
        return;
    QNetworkReply *old = reply;
    // The pointer is cleared before the abort, so anything that runs during the abort finds no
    // reply held.
    reply = nullptr;
    old->disconnect(listener);
    // A reply that has reported an error is closing already; a second abort
    // only makes Qt complain.
    if (!old->isFinished() && old->error() == QNetworkReply::NoError)
        old->abort();
    // Deleted from the event loop rather than at once, since this may run inside one of the
    // reply's own signals.
    old->deleteLater();
}

} // namespace platform
