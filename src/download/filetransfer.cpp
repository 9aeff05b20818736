#include "download/filetransfer.h"

#include "download/targetfile.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <cstring>

namespace download {

namespace {

bool answeredWithFile(const platform::TransferControl *ine)
{
    return ine->httpStatus() >= 200 && ine->httpStatus() < 300;
}

ServerValidators validatorsOf(const platform::TransferControl *ine, const QString &url, qint64 size)
{
    return {url, size, ine->GetHeader(QStringLiteral("ETag")).toLatin1(),
            ine->GetHeader(QStringLiteral("Last-Modified")).toLatin1()};
}

// Whether a 206 answer brings the rest of the kept part's version: from the
// first byte missing to the end, with the same validators.
bool continuesKeptPart(const platform::TransferControl *ine, const QString &url, const KeptPart &kept)
{
    if (ine->httpStatus() != 206)
        return false;
    const ServerValidators &v = kept.validators;
    const QString expected = QStringLiteral("bytes %1-%2/%3").arg(kept.size).arg(v.length - 1).arg(v.length);
    return ine->GetHeader(QStringLiteral("Content-Range")).trimmed() == expected
           && validatorsOf(ine, url, v.length).sameVersion(v);
}

} // namespace

qint64 announcedFileLength(const platform::TransferControl *ine)
{
    if (!answeredWithFile(ine))
        return -1;
    bool ok = false;
    const qint64 size = ine->GetHeader(QStringLiteral("Content-Length")).trimmed().toLongLong(&ok);
    return ok && size >= 0 ? size : -1;
}

QString writeFailureText(const TargetFile &file, const QString &folder)
{
    if (file.permissionDenied() || !QFileInfo(folder).isWritable())
        return QStringLiteral("쓰기 권한이 없습니다.");
    return QStringLiteral("파일을 쓸 수 없습니다: ") + file.errorString();
}

platform::Error notMusic()
{
    return platform::Error(platform::ErrorCode::Unsupported, QStringLiteral("서버가 음악 대신 웹 페이지를 보냄"));
}

bool isPageType(const QString &contentType)
{
    const QString type = contentType.section(';', 0, 0).trimmed().toLower();
    return type == QLatin1String("text/html") || type == QLatin1String("application/xhtml+xml");
}

bool looksLikePage(const QByteArray &body)
{
    qsizetype at = body.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < body.size() && (body[at] == ' ' || body[at] == '\t' || body[at] == '\r' || body[at] == '\n' || body[at] == '\f'))
        ++at;
    // No music format starts with '<'; these are how pages start.
    for (const char *start : {"<!doctype", "<html", "<head", "<body", "<!--"}) {
        const qsizetype n = qsizetype(std::strlen(start));
        if (body.size() - at >= n && body.mid(at, n).toLower() == start)
            return true;
    }
    return false;
}

FileTransfer::FileTransfer(platform::TransferControl *ine, QObject *parent) : QObject(parent), m_ine(ine) {}

FileTransfer::~FileTransfer()
{
    release();
}

void FileTransfer::start(const QString &url, const QString &path)
{
    if (running())
        return;
    m_url = url;
    m_path = path;
    m_size = -1;
    m_counter = m_bytesReceived = m_resumedFrom = 0;
    m_continuing = false;
    // What an earlier download of this address broke off with is continued:
    // only the missing bytes are asked for, and only of the same version.
    m_kept = TargetFile::kept(path);
    if (m_kept && !(m_kept->validators.url == url && m_kept->size > 0 && m_kept->size < m_kept->validators.length))
        m_kept.reset();
    m_cancelWhileCommitting = false;
    m_step = Step::Asking;
    m_stateConnection = connect(m_ine, &platform::TransferControl::stateChanged, this, &FileTransfer::onStateChanged);
    m_bodyConnection = connect(m_ine, &platform::TransferControl::bodyReadable, this, &FileTransfer::readBody);
    ask();
}

void FileTransfer::ask()
{
    if (m_step == Step::Asking && m_kept) {
        m_ine->setRequestHeader("Range", "bytes=" + QByteArray::number(m_kept->size) + '-');
        m_ine->setRequestHeader("If-Range", m_kept->validators.ifRange());
    }
    m_ine->Execute(m_url, QStringLiteral("GET"));
}

platform::Error FileTransfer::cancelled()
{
    return platform::Error(platform::ErrorCode::Cancelled, QStringLiteral("취소됨"));
}

void FileTransfer::cancel()
{
    if (!running() || m_step == Step::Ending)
        return;
    // The disk is given the last bytes already: the stored file is removed
    // once it is there, and the cancel is told then.
    if (m_step == Step::Committing) {
        m_cancelWhileCommitting = true;
        return;
    }
    release();
    // A cancel leaves nothing, not even what an earlier attempt kept.
    m_file.reset();
    TargetFile::drop(m_path);
    m_step = Step::Ending;
    QMetaObject::invokeMethod(
        this, [this] { end({cancelled()}); }, Qt::QueuedConnection);
}

// Lets go of the transfer control: no more of its signals, no connection.
void FileTransfer::release()
{
    disconnect(m_stateConnection);
    disconnect(m_bodyConnection);
    if (m_step != Step::Idle && m_step != Step::Ending)
        m_ine->Cancel();
}

platform::Error FileTransfer::writeFailure() const
{
    return platform::Error(platform::ErrorCode::Io, writeFailureText(*m_file, QFileInfo(m_path).absolutePath()));
}

void FileTransfer::end(const Result &result)
{
    if (m_step == Step::Idle)
        return;
    release();
    m_file.reset(); // a partial file not kept goes with it
    m_step = Step::Idle;
    m_readQueued = false;
    emit finished(result);
}

void FileTransfer::onStateChanged(platform::TransferControl::State state)
{
    using State = platform::TransferControl::State;
    if (state == State::Idle) // cancelled under the job's feet
        return end({platform::Error(platform::ErrorCode::Network, QStringLiteral("전송이 중단됨"))});
    if (m_step == Step::Asking || m_step == Step::AskingAgain) {
        if (state != State::Connecting)
            headArrived();
        return;
    }
    if (m_step == Step::Receiving)
        readBody();
}

void FileTransfer::headArrived()
{
    if (m_step == Step::Asking && m_kept) {
        m_continuing = continuesKeptPart(m_ine, m_url, *m_kept);
        // A range of another version, or none the server can send: the whole file again.
        if (!m_continuing && (m_ine->httpStatus() == 206 || m_ine->httpStatus() == 416)) {
            m_step = Step::AskingAgain;
            ask();
            return;
        }
    }
    // Refused, unanswered or answered with an error status: nothing to store.
    // A body cut short after a good answer is found when it ends.
    if (!answeredWithFile(m_ine))
        return end({m_ine->error()});
    // A web page (an expired link's notice, a login page) is not the song,
    // whatever its address says.
    if (isPageType(m_ine->GetHeader(QStringLiteral("Content-Type"))))
        return end({notMusic()});
    m_size = m_continuing ? m_kept->validators.length : announcedFileLength(m_ine);

    m_file = std::make_unique<TargetFile>(m_path);
    if (m_continuing ? !m_file->reopen() : !m_file->open())
        return end({writeFailure()});
    if (!m_continuing)
        m_file->remember(validatorsOf(m_ine, m_url, m_size)); // without validators, a break starts over
    m_counter = m_bytesReceived = m_resumedFrom = m_file->size();
    m_step = Step::Receiving;
    emit sizeKnown(m_size);
    if (m_step == Step::Receiving)
        readBody();
}

void FileTransfer::readBody()
{
    using State = platform::TransferControl::State;
    m_readQueued = false;
    if (m_step != Step::Receiving)
        return;
    const bool ended = m_ine->state() != State::Receiving;
    // A turn of the event loop stores at most this much, so that a fast
    // body never holds up the window; the rest follows in the next turn.
    constexpr int kChunksPerTurn = 256;
    for (int chunks = 0; m_size < 0 || m_counter < m_size; ++chunks) {
        // Whole chunks only, but for the last bytes of a body that ended.
        const qint64 available = m_ine->bytesAvailable();
        if (available == 0 || (available < kChunkBytes && !ended))
            break;
        if (chunks == kChunksPerTurn) {
            if (!m_readQueued) {
                m_readQueued = true;
                QMetaObject::invokeMethod(this, &FileTransfer::readBody, Qt::QueuedConnection);
            }
            return;
        }
        const QByteArray chunk = m_ine->read(kChunkBytes);
        if (m_counter == 0 && looksLikePage(chunk))
            return end({notMusic()});
        if (!m_file->write(chunk))
            return end({writeFailure()});
        m_counter += kChunkBytes;
        m_bytesReceived += chunk.size();
        emit progressed(m_counter);
        if (m_step != Step::Receiving) // cancelled meanwhile
            return;
    }
    if ((m_size >= 0 && m_counter >= m_size) || (ended && m_ine->bytesAvailable() == 0))
        bodyEnded();
}

void FileTransfer::bodyEnded()
{
    using State = platform::TransferControl::State;
    // A broken or short body keeps what came, to be continued.
    if (m_ine->failed()) {
        m_file->keep();
        return end({m_ine->error()});
    }
    const bool whole = m_size >= 0 ? m_bytesReceived == m_size : m_ine->state() == State::Finished;
    if (!whole) {
        m_file->keep();
        return end({platform::Error(
            platform::ErrorCode::Truncated,
            QStringLiteral("받은 크기가 알린 크기와 다릅니다 (%1 / %2 바이트)").arg(m_bytesReceived).arg(m_size))});
    }
    commitOnWorker();
}

// Writing out the last bytes and waiting for the disk to hold them takes as
// long as the disk needs (seconds on a slow stick or a network share), so it
// is done on a worker thread, and the window goes on answering. The file is
// shared with the worker: a transfer destroyed meanwhile leaves the worker to
// finish with it.
void FileTransfer::commitOnWorker()
{
    enum class Commit { Stored, WriteFailed, SizeDiffers };
    m_step = Step::Committing;
    std::shared_ptr<TargetFile> file(m_file.release());
    auto *watcher = new QFutureWatcher<Commit>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, file] {
        watcher->deleteLater();
        if (m_cancelWhileCommitting) {
            QFile::remove(m_path);
            return end({cancelled()});
        }
        switch (watcher->result()) {
        case Commit::Stored:
            return end({});
        case Commit::WriteFailed:
            return end({platform::Error(platform::ErrorCode::Io,
                                        writeFailureText(*file, QFileInfo(m_path).absolutePath()))});
        case Commit::SizeDiffers:
            return end({platform::Error(platform::ErrorCode::Io, QStringLiteral("저장된 크기가 알린 크기와 다릅니다"))});
        }
    });
    watcher->setFuture(QtConcurrent::run([file, path = m_path, size = m_size] {
        if (!file->commit())
            return Commit::WriteFailed;
        if (size >= 0 && QFileInfo(path).size() != size) { // the stored length, checked on disk
            QFile::remove(path);
            return Commit::SizeDiffers;
        }
        return Commit::Stored;
    }));
}

} // namespace download
