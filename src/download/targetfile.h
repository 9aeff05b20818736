#pragma once
// The file a download stores, written under a hidden partial name in the
// target's folder and put in place by one rename when the whole body is there:
//
//   TargetFile file(path);
//   if (!file.open()) fail(file.errorString());      // or file.reopen() to continue
//   file.remember(validators);                        // so that a later run can continue
//   file.write(chunk) ...;
//   if (!file.commit()) fail(file.errorString());
//   file.keep();                                      // interrupted: keep what came
//
// The partial file's name is derived from the target's name (hidden, never
// the target's own), so that a download interrupted by a broken connection
// can be continued later, in this run or the next: keep() leaves the bytes
// and the server's validators (a small hidden file beside them) in place.
// Otherwise the partial file is removed when the object goes.
//
// The partial file is created new (never an existing entry, never through a
// link) or, to continue, reopened only as a regular file of its own with no
// other name; the rename replaces whatever entry bears the target's name, a
// link itself included, and never writes through it to what it points at.
// Until commit() succeeds the target is left as it was.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

namespace download {

// What identifies the version of a file on its server, kept with the bytes
// of an interrupted download: it is continued only for the same address and
// the same version, and is complete at `length` bytes.
struct ServerValidators {
    QString url;
    qint64 length = -1;
    QByteArray etag;
    QByteArray lastModified;

    // A download can be continued only when its end and its version are known.
    bool usable() const { return length > 0 && (!etag.isEmpty() || !lastModified.isEmpty()); }
    bool sameVersion(const ServerValidators &other) const
    {
        return length == other.length && (etag.isEmpty() ? lastModified == other.lastModified : etag == other.etag);
    }
    // The validator an If-Range header names: the entity tag when there is one.
    QByteArray ifRange() const { return etag.isEmpty() ? lastModified : etag; }
};

// The bytes an interrupted download kept beside a target.
struct KeptPart {
    ServerValidators validators;
    qint64 size = 0;
};

class TargetFile {
public:
    explicit TargetFile(QString path);
    ~TargetFile();
    TargetFile(const TargetFile &) = delete;
    TargetFile &operator=(const TargetFile &) = delete;

    // Starts an empty partial file; one kept from before is dropped.
    bool open();
    // Opens the kept partial file to append to it; false when there is none
    // that can be continued (see errorString()).
    bool reopen();
    // Stores the validators beside the partial file (after open()).
    bool remember(const ServerValidators &validators);
    // Gathered and written a few hundred kilobytes at a time; a short write
    // (a full disk) shows at the chunk that fills the batch, or at commit().
    bool write(const QByteArray &bytes);
    bool commit();
    // Closes the partial file and leaves it, with its validators, for a later
    // continuation. Without remembered validators or bytes it is removed all
    // the same.
    void keep();
    // Bytes written to the partial file.
    qint64 size() const { return m_size; }

    // Why the last open, write or commit failed, and whether for want of
    // permission.
    QString errorString() const { return m_error; }
    bool permissionDenied() const { return m_permissionDenied; }

    // What an interrupted download to `path` kept, if anything.
    static std::optional<KeptPart> kept(const QString &path);
    // Removes what an interrupted download to `path` kept.
    static void drop(const QString &path);
    // Hidden names of the partial file and its validators beside `path`.
    static QString partialPath(const QString &path);
    static QString validatorsPath(const QString &path);

private:
    void fail(int error);
    void discard();
    bool flush();
    bool adopt(int fd, const QString &name);

    QString m_path;
    QString m_partialPath;
    QFile m_file;
    QByteArray m_pending; // written, not yet in the file
    qint64 m_size = 0;
    bool m_remembered = false;
    QString m_error;
    bool m_permissionDenied = false;
};

// Whether the folder holds an entry of that name: a file, a folder, or a
// link (even one that points nowhere).
bool entryExists(const QString &path);

} // namespace download
