#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// Instants of the cookie jar, to the microsecond (the range covers six-digit years).
using CookieTime = std::chrono::sys_time<std::chrono::microseconds>;

CookieTime cookieNow();
CookieTime cookieTimeFromSeconds(long long secondsSinceEpoch);
long long cookieTimeToSeconds(CookieTime t);  // whole seconds, rounded down

// ISO 8601 date-time: [+-]YYYY[YY]-?MM-?DD, then optionally [T ]hh[:?mm[:?ss[.,fraction]]] with an
// optional zone (Z, z, +hh, +hh:mm, +hhmm). With a zone the instant is UTC-based, without it local time.
std::optional<CookieTime> parseIsoDateTime(std::string_view text);

// "Wed, 21 Oct 2030 07:28:00 GMT" (the weekday form of RFC 7231 only).
std::optional<CookieTime> parseRfc7231Date(std::string_view text);

// The reader of cookie expiry texts: ISO 8601 first, then the RFC 7231 form with weekday and " GMT".
std::optional<CookieTime> parseCookieExpiration(std::string_view text);

// "Jan" 1 ... "Dec" 12, exact case; nullopt otherwise.
std::optional<int> monthNumber(std::string_view name);

// "2030-01-15T10:00:00.000Z", with microseconds when they are not zero.
std::string formatIsoUtc(CookieTime t);

}  // namespace tolvo

namespace tolvo {
// `from` plus `seconds`, held within the range of CookieTime.
CookieTime addSecondsClamped(CookieTime from, long long seconds);
}  // namespace tolvo
