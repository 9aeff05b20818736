#pragma once
// The hidden web page host: Navigate() starts a load and returns at once;
// Busy() stays true until the new page's document is built, and the load ends
// with one documentComplete(); Document() is the page last loaded. A failed or
// timed-out load ends with an empty document and failed() true, with the
// kind and the cause in error(). Stop() lets a load go without documentComplete().
//
//   connect(&host, &PageHost::documentComplete, [&] {
//       if (host.failed()) show(host.error().reason());
//       for (const HtmlElement &a : host.Document().getElementsByTagName("a")) ...
//   });
//   host.Navigate(url);
//
// The document is built on a worker thread, so a page that takes the parser
// long keeps no window waiting; one that takes longer than buildLimitMs() is
// a failed load. The same deadline bounds the shaping of a shown page.
#include "platform/error.h"
#include "platform/limits.h"
#include "platform/pagehost/htmldocument.h"
#include "platform/pagehost/pageshaper.h"

#include <QObject>
#include <QPointer>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
template <typename T> class QFutureWatcher;

namespace platform {

class PageHost : public QObject {
    Q_OBJECT
public:
    explicit PageHost(QObject *parent = nullptr);
    ~PageHost() override;

    // Starts loading; a load still running is abandoned for the new one.
    void Navigate(const QString &url);
    // Lets the running load go: Busy() turns false and no documentComplete()
    // follows.
    void Stop();
    bool Busy() const { return m_busy; }
    HtmlDocument Document() const { return m_document; }
    // For a host that shows its page: each load also shapes the page into
    // simple HTML that lays out in bounded time (pageshaper.h), and a page
    // the shaping refuses is a failed load with the shaper's cause.
    void setShapesPage(bool shapes) { m_shapesPage = shapes; }
    // The shaped page last loaded; empty after a failed load or when the host
    // does not shape.
    QString shownHtml() const { return m_shownHtml; }

    // Whether the last finished load failed, and why: its kind and a short
    // Korean cause, such as "연결 거부" or "서버 오류 HTTP 500"; no error
    // after a good load.
    bool failed() const { return bool(m_error); }
    const Error &error() const { return m_error; }
    int lastStatus() const { return m_lastStatus; }
    // Bound on the whole request, from Navigate() to the last byte.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    // Bound on building the document once the page has arrived.
    void setBuildLimitMs(int ms) { m_buildLimitMs = ms; }
    int buildLimitMs() const { return m_buildLimitMs; }

signals:
    void documentComplete();

private:
    struct Built {
        std::optional<HtmlDocument> document; // none: the parse ran out of time
        ShapedPage shaped;
    };
    using BuildWatcher = QFutureWatcher<Built>;
    void send(const QUrl &url);
    void onHead(QNetworkReply *reply);
    void finish(QNetworkReply *reply);
    void startBuild(const QByteArray &bytes, const QByteArray &contentType, const QUrl &url);
    void complete(const HtmlDocument &document, const Error &error);
    void abandonRunningLoad();

    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
    BuildWatcher *m_build = nullptr;
    QTimer *m_timeout;
    HtmlDocument m_document;
    QString m_shownHtml;
    Error m_error;
    int m_lastStatus = 0;
    int m_hops = 0; // redirects followed so far
    int m_timeoutMs = limits::kRequestTimeoutMs;
    int m_buildLimitMs = limits::kPageBuildLimitMs;
    bool m_busy = false;
    bool m_shapesPage = false;
};

} // namespace platform
