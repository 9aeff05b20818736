#pragma once
// One download of an address into a file, as a job that the download window
// starts and that ends with one signal:
//
//   FileTransfer transfer(ine);
//   connect(&transfer, &FileTransfer::sizeKnown, ...);   // the announced length
//   connect(&transfer, &FileTransfer::progressed, ...);  // after every chunk
//   connect(&transfer, &FileTransfer::finished, ...);    // the error: none, Cancelled or why it failed
//   transfer.start(url, path);                           // returns at once
//
// The body is read as it comes, in 2 KB chunks, into a hidden partial file
// beside the target, which replaces the target only when the whole body
// arrived. A body broken off by the connection (reset, cut short, silent for
// the transfer control's time-out) keeps what came, with the server's
// validators, and the next start for the same address and target asks only
// for the rest of the same version (a Range request with If-Range); any
// other answer starts over. A web page sent in place of the song (by its type
// or by how its body starts) fails the download and keeps nothing. cancel()
// ends it at any moment and leaves nothing, not even what an earlier attempt
// kept. A cancel while the finished file is being written out to the disk
// takes effect once it is there (the file is then removed).
#include "download/targetfile.h"
#include "platform/transfer/transfercontrol.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace download {

class FileTransfer : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Stored, Failed, Cancelled };
    struct Result {
        // None when the file was stored, Cancelled after cancel(); otherwise
        // the kind of failure, with the Korean cause the window shows.
        platform::Error error;

        Outcome outcome() const
        {
            if (!error)
                return Outcome::Stored;
            return error.code() == platform::ErrorCode::Cancelled ? Outcome::Cancelled : Outcome::Failed;
        }
    };

    static constexpr qint64 kChunkBytes = 2048;

    explicit FileTransfer(platform::TransferControl *ine, QObject *parent = nullptr);
    ~FileTransfer() override;

    // Starts downloading; ignored while a download runs. finished() may come
    // before this returns (an address that cannot be asked for).
    void start(const QString &url, const QString &path);
    // Ends the running download at once; finished(Cancelled) follows from
    // the event loop, never inside the caller.
    void cancel();
    // From start() until finished() was emitted.
    bool running() const { return m_step != Step::Idle; }
    // Body bytes stored so far by the running transfer (0 when none runs).
    qint64 bytesReceived() const { return running() ? m_bytesReceived : 0; }
    // Body bytes of this answer that came so far, those not yet stored
    // included (0 when none runs): what the speed is measured on.
    qint64 bytesArrived() const { return running() ? m_ine->bytesArrived() : 0; }
    // Bytes an earlier, interrupted attempt had stored, which the running
    // transfer continues from (0 when it started from the beginning).
    qint64 resumedFrom() const { return running() ? m_resumedFrom : 0; }

signals:
    // The server answered with the file; its whole length, or -1 when unknown.
    void sizeKnown(qint64 size);
    // After each chunk: the chunk counter (a multiple of 2 KB past where the
    // transfer began).
    void progressed(qint64 counter);
    void finished(const download::FileTransfer::Result &result);

private:
    enum class Step { Idle, Asking, AskingAgain, Receiving, Committing, Ending };

    void ask();
    void onStateChanged(platform::TransferControl::State state);
    void headArrived();
    void readBody();
    void bodyEnded();
    void commitOnWorker();
    static platform::Error cancelled();
    void end(const Result &result);
    platform::Error writeFailure() const;
    void release();

    platform::TransferControl *m_ine;
    Step m_step = Step::Idle;
    QString m_url;
    QString m_path;
    std::optional<KeptPart> m_kept; // what an earlier attempt left, when it may be continued
    bool m_continuing = false;
    std::unique_ptr<TargetFile> m_file;
    qint64 m_size = -1;
    qint64 m_counter = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_resumedFrom = 0;
    bool m_readQueued = false;
    bool m_cancelWhileCommitting = false;
    QMetaObject::Connection m_stateConnection;
    QMetaObject::Connection m_bodyConnection;
};

// The length of the file the server is sending: its Content-Length when it
// answered with a success status, otherwise -1 (unknown; an error status
// announces the length of its error page, not of the file).
qint64 announcedFileLength(const platform::TransferControl *ine);

// Why a file could not be written in `folder`, in Korean.
QString writeFailureText(const TargetFile &file, const QString &folder);

// Whether a response's Content-Type, or the start of its body (after an
// optional byte order mark and white space), is a web page's.
bool isPageType(const QString &contentType);
bool looksLikePage(const QByteArray &body);

} // namespace download
