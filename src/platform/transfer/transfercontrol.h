#pragma once
// The internet transfer control: one HTTP GET at a time, read without waiting
// by a caller that follows stateChanged() and bodyReadable(). Everything runs
// on the UI thread; no call blocks the loop, and every wait has a bound.
//
//   platform::TransferControl ine;
//   connect(&ine, &TransferControl::stateChanged, ...);  // Receiving: the head is there
//   connect(&ine, &TransferControl::bodyReadable, ...);  // ine.read(2048) while bytesAvailable()
//   ...                                                   // Finished: the whole body came
//   if (ine.failed()) ... ine.error(), ine.httpStatus() ...
//   ine.Cancel();                                // drop the connection, e.g. after the head
//
// A refused or stalled connection (no byte for timeoutMs(), 30 s by default),
// a reset, a redirect loop or an HTTP status of 300 or more that is not a
// followed redirect (an error, or a redirect without a usable Location) ends
// the transfer in the Failed state, delivering no body. Redirects are followed
// (at most maxRedirects()).
#include "platform/error.h"
#include "platform/limits.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

class TransferControl : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,       // nothing executed yet, or cancelled
        Connecting, // waiting for the response head
        Receiving,  // head arrived, body still coming
        Finished,   // the whole body arrived (it may still be partly unread)
        Failed,     // see error() and httpStatus()
    };
    Q_ENUM(State)

    explicit TransferControl(QObject *parent = nullptr);
    ~TransferControl() override;

    // Starts a request; an earlier transfer is cancelled first. Only "GET" is
    // supported: another operation fails at once.
    void Execute(const QString &url, const QString &operation = QStringLiteral("GET"));
    // A header sent with the next Execute() only (e.g. Range, If-Range).
    void setRequestHeader(const QByteArray &name, const QByteArray &value) { m_nextHeaders.append({name, value}); }
    // True while the response head has not arrived (and the transfer has not failed).
    bool StillExecuting() const { return m_state == State::Connecting; }
    // A response header's value (case-insensitive name), empty when absent.
    QString GetHeader(const QString &name) const;
    // Drops the connection and whatever was not read.
    void Cancel();

    // The body bytes that came and were not read yet, and up to `max` of
    // them (empty when none are there); neither waits.
    qint64 bytesAvailable() const;
    QByteArray read(qint64 max);

    State state() const { return m_state; }
    bool failed() const { return m_state == State::Failed; }
    // Why the transfer failed: its kind (Network, TimedOut, NotFound, Server
    // ...) and the short Korean cause a window shows; no error otherwise.
    const Error &error() const { return m_error; }
    int httpStatus() const { return m_httpStatus; } // 0 until a head arrived
    QUrl url() const { return m_url; }              // the address after redirects
    qint64 bytesRead() const { return m_bytesRead; } // body bytes handed to the caller
    // Body bytes that came so far: those handed over and those waiting.
    qint64 bytesArrived() const;

    // Bound on waiting for the connection, the head or the next body bytes.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    void setMaxRedirects(int n) { m_maxRedirects = n; }
    int maxRedirects() const { return m_maxRedirects; }

signals:
    // The head arrived, the body ended or the transfer failed.
    void stateChanged(platform::TransferControl::State state);
    // More body bytes came.
    void bodyReadable();

private:
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void onStall();
    void fail(const Error &error);
    void setState(State state);
    void dropReply();
    bool headArrived();
    void send();

    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    QTimer m_stallTimer;
    QElapsedTimer m_lastProgress; // since the last body bytes or hop
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QList<QPair<QByteArray, QByteArray>> m_nextHeaders;
    QNetworkRequest m_request; // sent again to a redirect's target
    int m_hops = 0;            // redirects followed so far
    QUrl m_url;
    State m_state = State::Idle;
    Error m_error;
    int m_httpStatus = 0;
    qint64 m_bytesRead = 0;
    int m_timeoutMs = limits::kRequestTimeoutMs;
    int m_maxRedirects = limits::kMaxRedirects;
};

} // namespace platform
