/*
 * Turns a Qt network reply error and HTTP status into a platform Error with a short Korean cause,
 * and words millisecond spans as seconds for time-out causes. networkError looks at an error
 * status first, then at an unfollowed redirect, then at the reply's error code. timeoutText and
 * deadlineText both format through secondsText.
 */
#include "platform/neterror.h"

namespace platform {

Error networkError(QNetworkReply::NetworkError error, int httpStatus, const QString &detail)
{
    // A status line wins: the server was reached and said what went wrong.
    if (httpStatus >= 400) {
        // 5xx carries the status in a longer cause; any other 4xx besides 404 and 410 also becomes
        // Server.
        if (httpStatus >= 500)
            return Error(ErrorCode::Server, QStringLiteral("서버 오류 HTTP %1").arg(httpStatus));
        const bool gone = httpStatus == 404 || httpStatus == 410;
        return Error(gone ? ErrorCode::NotFound : ErrorCode::Server, QStringLiteral("HTTP %1").arg(httpStatus));
    }
    // A redirect whose address is missing or of a scheme no request can take.
    if (httpStatus >= 300 && (error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure))
        return Error(ErrorCode::Malformed, QStringLiteral("잘못된 이동 응답"));
    switch (error) {
    case QNetworkReply::NoError:
        // No reply error but a 3xx status means the redirect was not followed, so the body is not
        // the answer.
        if (httpStatus >= 300)
            return Error(ErrorCode::Malformed, QStringLiteral("이동할 주소가 없는 응답 HTTP %1").arg(httpStatus));
        return {};
    case QNetworkReply::ConnectionRefusedError:
        return Error(ErrorCode::Network, QStringLiteral("연결 거부"));
    case QNetworkReply::HostNotFoundError:
        return Error(ErrorCode::Network, QStringLiteral("서버를 찾을 수 없음"));
    case QNetworkReply::RemoteHostClosedError:
        return Error(ErrorCode::Network, QStringLiteral("연결이 끊김"));
    case QNetworkReply::TimeoutError:
        return Error(ErrorCode::TimedOut, QStringLiteral("시간 초과"));
    case QNetworkReply::TooManyRedirectsError:
        return Error(ErrorCode::TooLarge, QStringLiteral("잘못된 이동 응답"));
    case QNetworkReply::InsecureRedirectError:
        return Error(ErrorCode::Refused, QStringLiteral("잘못된 이동 응답"));
    case QNetworkReply::SslHandshakeFailedError:
        return Error(ErrorCode::Network, QStringLiteral("보안 연결 실패"));
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return Error(ErrorCode::Network, QStringLiteral("네트워크 연결 없음"));
    // Any other reply error, such as an abort, keeps Qt's detail text in the cause when one is
    // given.
    default: {
        const ErrorCode code = error == QNetworkReply::OperationCanceledError ? ErrorCode::Cancelled
                                                                               : ErrorCode::Network;
        return Error(code, detail.isEmpty() ? QStringLiteral("네트워크 오류")
                                            : QStringLiteral("네트워크 오류: %1").arg(detail));
    }
    }
}

QString secondsText(int ms)
{
    // Rounds to whole seconds from one second up: 1499 ms gives (1499+500)/1000 = 1, and 1500
    // gives 2. Below that it shows one decimal: 400 ms gives "0.4".
    return ms >= 1000 ? QString::number((ms + 500) / 1000) : QString::number(ms / 1000.0, 'f', 1);
}

QString timeoutText(int ms)
{
    return QStringLiteral("%1초 동안 응답 없음").arg(secondsText(ms));
}

QString deadlineText(int ms)
{
    return QStringLiteral("%1초 안에 다 받지 못함").arg(secondsText(ms));
}

} // namespace platform
