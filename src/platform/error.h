#pragma once
// The program's one error value: what kind of failure it was and why, in
// words. Layers below the windows fill the reason in plain English for logs
// and tools ("PNG: CRC mismatch in IDAT"); a window turns the kind into the
// user's Korean message and may add the reason as its cause. The network
// layer's reasons are already the short Korean causes the windows show after
// their own message ("연결 거부", "HTTP 404").
//
//   platform::Error e = platform::Error::make(platform::ErrorCode::Truncated,
//                                             QStringLiteral("BMP: pixel rows run past the end"));
//   if (!e) ...                   // nothing went wrong
//   qWarning() << e.text();       // "truncated: BMP: pixel rows run past the end"
//
// An empty Error costs one enum and a null string; a reason is only built on
// a failure path.
#include <QString>
#include <utility>

namespace platform {

enum class ErrorCode {
    None,        // no error
    Truncated,   // the data ends before what it announces
    Malformed,   // the data breaks its format's rules (bad checksum, bad field)
    Unsupported, // well-formed, but of a kind this program does not read
    TooLarge,    // over one of the program's limits
    Io,          // reading or writing a file failed
    NotFound,    // no such file or entry
    Refused,     // the caller or the user declined (an existing file was kept)
    Network,     // a transfer failed: no connection, or it broke
    TimedOut,    // nothing, or not all, came within a time bound
    Server,      // the server answered with an error status
    Cancelled,   // stopped on request
    Internal,    // out of memory or a platform call that failed
};

class Error {
public:
    Error() = default;
    Error(ErrorCode code, QString reason) : m_code(code), m_reason(std::move(reason)) {}
    static Error make(ErrorCode code, QString reason) { return Error(code, std::move(reason)); }

    ErrorCode code() const { return m_code; }
    const QString &reason() const { return m_reason; }
    bool ok() const { return m_code == ErrorCode::None; }
    // True when there is an error, so that `if (error)` reads naturally.
    explicit operator bool() const { return !ok(); }
    void clear() { *this = Error(); }

    // "truncated: <reason>"; empty for no error.
    QString text() const;

private:
    ErrorCode m_code = ErrorCode::None;
    QString m_reason;
};

// The code's short English name ("truncated", "malformed" ...).
const char *errorCodeName(ErrorCode code);

} // namespace platform
