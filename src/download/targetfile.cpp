#include "download/targetfile.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace download {

namespace {

// Chunks are gathered and written this many bytes at a time: a write call
// per 2 KB chunk costs more than the network does on a fast line.
constexpr qint64 kWriteBatchBytes = 256 * 1024;

// The validators file is a few short lines; anything larger is not ours.
constexpr qint64 kMaxValidatorsBytes = 16 * 1024;

QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

// ".sorimba-<16 hex digits of the name's hash>": hidden, of bounded length
// whatever the target's name, and the same in every run.
QString hiddenStem(const QString &path)
{
    const QFileInfo info(path);
    const QByteArray hash = QCryptographicHash::hash(info.fileName().toUtf8(), QCryptographicHash::Sha256).left(8);
    return info.absolutePath() + QStringLiteral("/.sorimba-") + QString::fromLatin1(hash.toHex());
}

// A regular file of this user with no other name: appending to it changes
// nothing but itself.
bool ownPlainFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
}

QByteArray readSmallFile(const QString &path)
{
    const int fd = ::open(nativeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && ownPlainFile(st) && st.st_size <= kMaxValidatorsBytes) {
        bytes.resize(st.st_size);
        const ssize_t n = ::read(fd, bytes.data(), size_t(bytes.size()));
        bytes.resize(n < 0 ? 0 : n);
    }
    ::close(fd);
    return bytes;
}

QByteArray encodeValidators(const ServerValidators &v)
{
    return "url=" + v.url.toUtf8().toPercentEncoding() + "\nlength=" + QByteArray::number(v.length)
           + "\netag=" + v.etag.toPercentEncoding() + "\nlast-modified=" + v.lastModified.toPercentEncoding() + "\n";
}

std::optional<ServerValidators> decodeValidators(const QByteArray &text)
{
    ServerValidators v;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq), value = QByteArray::fromPercentEncoding(line.mid(eq + 1));
        if (key == "url")
            v.url = QString::fromUtf8(value);
        else if (key == "length")
            v.length = value.toLongLong();
        else if (key == "etag")
            v.etag = value;
        else if (key == "last-modified")
            v.lastModified = value;
    }
    if (v.url.isEmpty() || !v.usable())
        return std::nullopt;
    return v;
}

} // namespace

TargetFile::TargetFile(QString path) : m_path(std::move(path)) {}

TargetFile::~TargetFile()
{
    discard();
}

QString TargetFile::partialPath(const QString &path)
{
    return hiddenStem(path) + QStringLiteral(".part");
}

QString TargetFile::validatorsPath(const QString &path)
{
    return hiddenStem(path) + QStringLiteral(".part-info");
}

void TargetFile::fail(int error)
{
    m_error = QString::fromLocal8Bit(std::strerror(error));
    m_permissionDenied = error == EACCES || error == EPERM || error == EROFS;
}

bool TargetFile::adopt(int fd, const QString &name)
{
    m_partialPath = name;
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_error = m_file.errorString();
        discard();
        return false;
    }
    return true;
}

bool TargetFile::open()
{
    const QString name = partialPath(m_path);
    // What an earlier download left is ours to drop: the names are reserved
    // for it. unlink(2) removes a link itself, never what it points at.
    drop(m_path);
    // O_EXCL: a new file or nothing (any existing entry, a link included,
    // fails); the mode is narrowed by the user's umask as for any new file.
    const int fd = ::open(nativeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        fail(errno);
        return false;
    }
    m_size = 0;
    return adopt(fd, name);
}

bool TargetFile::reopen()
{
    const QString name = partialPath(m_path);
    const int fd = ::open(nativeName(name).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !ownPlainFile(st)) {
        ::close(fd);
        fail(EPERM);
        return false;
    }
    m_size = st.st_size;
    m_remembered = true; // its validators stay as they were
    return adopt(fd, name);
}

bool TargetFile::remember(const ServerValidators &validators)
{
    if (!m_file.isOpen() || !validators.usable())
        return false;
    // Written under a name of its own and renamed over the last one: a
    // validators file is whole or absent.
    const QString name = validatorsPath(m_path);
    const QString temporary =
        name + QStringLiteral("-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    const int fd = ::open(nativeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray text = encodeValidators(validators);
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    if (!written || ::rename(nativeName(temporary).constData(), nativeName(name).constData()) != 0) {
        ::unlink(nativeName(temporary).constData());
        return false;
    }
    m_remembered = true;
    return true;
}

bool TargetFile::write(const QByteArray &bytes)
{
    if (!m_file.isOpen())
        return false;
    if (m_pending.capacity() < kWriteBatchBytes)
        m_pending.reserve(kWriteBatchBytes + bytes.size());
    m_pending += bytes;
    m_size += bytes.size();
    return m_pending.size() < kWriteBatchBytes || flush();
}

bool TargetFile::flush()
{
    if (m_pending.isEmpty())
        return true;
    const qint64 written = m_file.write(m_pending);
    if (written == m_pending.size()) {
        // The disk starts on the batch now, so that the sync before the
        // final rename has little left to wait for.
        ::sync_file_range(m_file.handle(), m_size - written, written, SYNC_FILE_RANGE_WRITE);
        m_pending.resize(0); // keeps the batch's memory for the next one
        return true;
    }
    m_error = m_file.errorString();
    m_permissionDenied = m_file.error() == QFileDevice::PermissionsError;
    // What did reach the file is all the file holds.
    m_size -= m_pending.size() - qMax<qint64>(written, 0);
    m_pending.clear();
    return false;
}

bool TargetFile::commit()
{
    if (m_partialPath.isEmpty() || !m_file.isOpen())
        return false;
    if (!flush()) {
        discard();
        return false;
    }
    if (::fdatasync(m_file.handle()) != 0) {
        fail(errno);
        discard();
        return false;
    }
    m_file.close();
    // rename(2) replaces the folder's entry itself: a link of the target's
    // name is replaced, not followed.
    if (::rename(nativeName(m_partialPath).constData(), nativeName(m_path).constData()) != 0) {
        fail(errno);
        discard();
        return false;
    }
    m_partialPath.clear();
    ::unlink(nativeName(validatorsPath(m_path)).constData());
    return true;
}

void TargetFile::keep()
{
    if (!m_remembered || m_size == 0) { // nothing to continue from
        discard();
        return;
    }
    // Bytes that cannot be written are not kept: the part ends where the
    // file does, and a continuation asks from there.
    flush();
    if (m_file.isOpen())
        m_file.close();
    m_partialPath.clear();
}

void TargetFile::discard()
{
    m_pending.clear();
    if (m_file.isOpen())
        m_file.close();
    if (!m_partialPath.isEmpty()) {
        ::unlink(nativeName(m_partialPath).constData());
        ::unlink(nativeName(validatorsPath(m_path)).constData());
        m_partialPath.clear();
    }
}

std::optional<KeptPart> TargetFile::kept(const QString &path)
{
    const std::optional<ServerValidators> validators = decodeValidators(readSmallFile(validatorsPath(path)));
    if (!validators)
        return std::nullopt;
    struct stat st;
    if (::lstat(nativeName(partialPath(path)).constData(), &st) != 0 || !ownPlainFile(st))
        return std::nullopt;
    return KeptPart{*validators, st.st_size};
}

void TargetFile::drop(const QString &path)
{
    ::unlink(nativeName(validatorsPath(path)).constData());
    ::unlink(nativeName(partialPath(path)).constData());
}

bool entryExists(const QString &path)
{
    struct stat st;
    return ::lstat(nativeName(path).constData(), &st) == 0;
}

} // namespace download
