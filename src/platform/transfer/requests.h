#pragma once
// How every request here is sent, followed and dropped.
//
// Redirects are followed here, one request per hop, not by Qt: Qt keeps one
// reply across the hops and joins each hop's headers to those of the next
// ("Content-Length: 5, 16044"), so the answer's own head would be lost.
//
//   QNetworkRequest request = plainRequest(url);
//   ... on the reply's metaDataChanged():
//   const Hop hop = nextHop(reply->url(), status, reply->rawHeader("Location"), hops, maxHops);
//   if (hop.kind == Hop::Follow) { ++hops; request.setUrl(hop.target); /* send again */ }
#include "platform/error.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

class QNetworkReply;
class QObject;

namespace platform {

// A GET as every request here sends it: the program's user agent, no cache,
// HTTP/1.1, and redirects left to nextHop().
QNetworkRequest plainRequest(const QUrl &url);

// What an answer's head means for the request that got it.
struct Hop {
    enum Kind {
        Answer, // not a redirect to follow: this is the answer
        Follow, // ask again at `target`
        Fail,   // a redirect that cannot be followed: see `error`
    };
    Kind kind = Answer;
    QUrl target;
    Error error;
};

// Decides on a head with `status` and `location` that `current` answered,
// after `hopsTaken` redirects. 301, 302, 303, 307 and 308 are followed, to
// http or https only, never from https down to http and at most `maxHops`
// times; one without a usable Location fails.
Hop nextHop(const QUrl &current, int status, const QByteArray &location, int hopsTaken, int maxHops);

// Lets go of `reply` (and clears the pointer): `listener` hears nothing more
// of it, the connection is closed unless it ended already, and the reply is
// deleted from the event loop. Nothing when it is null.
void dropReply(QPointer<QNetworkReply> &reply, QObject *listener);

} // namespace platform
