#pragma once
// One place that turns a transport failure into an Error whose reason is the
// short Korean cause the windows show after their own message
// ("차트를 불러오지 못했습니다 (연결 거부)").
#include "platform/error.h"

#include <QNetworkReply>
#include <QString>

namespace platform {

// The failure of a request: the network error, or an HTTP status of 400 or
// more when the server answered with one. 404 and 410 are NotFound, another
// status is Server; a time-out is TimedOut, a redirect loop TooLarge, a
// redirect to a less safe address Refused, an abort Cancelled and the rest
// Network. A 3xx status that was not followed (no address to move to, or
// one of another scheme) is Malformed: its body is no answer. NoError with a
// 2xx status is no error.
Error networkError(QNetworkReply::NetworkError error, int httpStatus, const QString &detail = {});

// Seconds for a cause: whole seconds, or one decimal under a second.
QString secondsText(int ms);
// The cause when nothing arrived for `ms` milliseconds.
QString timeoutText(int ms);
// The cause when the whole answer had not arrived `ms` milliseconds after asking.
QString deadlineText(int ms);

} // namespace platform
