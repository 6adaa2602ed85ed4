#pragma once

#include <QDateTime>
#include <QString>

#include "model/cookies/cookie_time.h"

namespace tolvo {

// A clock reading as a cookie instant.
inline CookieTime cookieTimeAt(std::chrono::system_clock::time_point t) {
    return std::chrono::floor<std::chrono::microseconds>(t);
}
// Cookie instants shown and picked in local time.
QDateTime toLocalDateTime(CookieTime time);
CookieTime fromDateTime(const QDateTime& time);
// The expiry field's form: "05/03/2030 14:07" (local time, no seconds).
QString expiryText(CookieTime time);

}  // namespace tolvo
