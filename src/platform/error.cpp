/*
 * Turns an error kind into its short English name and joins it with the reason into the one-line
 * text for logs and tools.
 */
#include "platform/error.h"

namespace platform {

const char *errorCodeName(ErrorCode code)
{
    switch (code) {
    case ErrorCode::None: return "no error";
    case ErrorCode::Truncated: return "truncated";
    case ErrorCode::Malformed: return "malformed";
    case ErrorCode::Unsupported: return "unsupported";
    case ErrorCode::TooLarge: return "too large";
    case ErrorCode::Io: return "input/output error";
    case ErrorCode::NotFound: return "not found";
    case ErrorCode::Refused: return "refused";
    case ErrorCode::Network: return "network error";
    case ErrorCode::TimedOut: return "timed out";
    case ErrorCode::Server: return "server error";
    case ErrorCode::Cancelled: return "cancelled";
    case ErrorCode::Internal: return "internal error";
    }
    // Only for a value outside the enum.
    return "unknown error";
}

QString Error::text() const
{
    if (ok())
        return {};
    const QString name = QString::fromLatin1(errorCodeName(m_code));
    // With no reason the name alone is returned: Malformed with an empty reason gives "malformed".
    return m_reason.isEmpty() ? name : name + QStringLiteral(": ") + m_reason;
}

} // namespace platform
