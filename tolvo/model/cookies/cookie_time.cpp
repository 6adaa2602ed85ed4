#include "model/cookies/cookie_time.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace tolvo {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

struct Fields {
    long long year = 0;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
    long long micros = 0;
};

std::optional<CookieTime> fromFields(const Fields& f, std::optional<int> zoneOffsetMinutes) {
    std::tm tm{};
    tm.tm_year = static_cast<int>(f.year - 1900);
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;
    // Both calls roll out-of-range parts over into the next unit.
    const std::time_t t = zoneOffsetMinutes ? timegm(&tm) : mktime(&tm);
    if (t == static_cast<std::time_t>(-1) && f.year != 1969) return std::nullopt;
    CookieTime result = cookieTimeFromSeconds(t) + microseconds(f.micros);
    if (zoneOffsetMinutes) result -= std::chrono::minutes(*zoneOffsetMinutes);
    return result;
}

long long fractionToMicros(const std::string& digits) {
    std::string six = digits.substr(0, 6);
    while (six.size() < 6) six.push_back('0');
    return std::stoll(six);
}

}  // namespace

CookieTime cookieNow() {
    return std::chrono::floor<microseconds>(std::chrono::system_clock::now());
}

CookieTime cookieTimeFromSeconds(long long secondsSinceEpoch) {
    return CookieTime(std::chrono::duration_cast<microseconds>(seconds(secondsSinceEpoch)));
}

long long cookieTimeToSeconds(CookieTime t) {
    return std::chrono::floor<seconds>(t.time_since_epoch()).count();
}

std::optional<CookieTime> parseIsoDateTime(std::string_view text) {
    static const RE2 iso(R"(([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                         R"((?: ?([zZ])| ?([-+])(\d\d)(?::?(\d\d))?)?)?)");
    std::string year, month, day, hour, minute, second, fraction, zulu, sign, zoneHour, zoneMinute;
    if (!RE2::FullMatch(re2::StringPiece(text.data(), text.size()), iso, &year, &month, &day, &hour, &minute, &second,
                        &fraction, &zulu, &sign, &zoneHour, &zoneMinute))
        return std::nullopt;
    Fields f;
    f.year = std::stoll(year);
    f.month = std::stoi(month);
    f.day = std::stoi(day);
    if (!hour.empty()) f.hour = std::stoi(hour);
    if (!minute.empty()) f.minute = std::stoi(minute);
    if (!second.empty()) f.second = std::stoi(second);
    if (!fraction.empty()) f.micros = fractionToMicros(fraction);
    std::optional<int> zone;
    if (!zulu.empty()) zone = 0;
    if (!sign.empty()) {
        const int minutes = std::stoi(zoneHour) * 60 + (zoneMinute.empty() ? 0 : std::stoi(zoneMinute));
        zone = sign == "-" ? -minutes : minutes;
    }
    return fromFields(f, zone);
}

std::optional<int> monthNumber(std::string_view name) {
    static constexpr std::array<std::string_view, 12> names{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i + 1);
    return std::nullopt;
}

std::optional<CookieTime> parseRfc7231Date(std::string_view text) {
    static const RE2 form(R"([A-Za-z]{3}, (\d+) ([A-Za-z]+) (\d+) (\d+):(\d+):(\d+)(?: GMT)*)");
    std::string day, month, year, hour, minute, second;
    if (!RE2::FullMatch(re2::StringPiece(text.data(), text.size()), form, &day, &month, &year, &hour, &minute, &second))
        return std::nullopt;
    const auto m = monthNumber(month);
    if (!m) return std::nullopt;
    try {
        Fields f{std::stoll(year), *m, std::stoi(day), std::stoi(hour), std::stoi(minute), std::stoi(second), 0};
        return fromFields(f, 0);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<CookieTime> parseCookieExpiration(std::string_view text) {
    try {
        if (auto iso = parseIsoDateTime(text)) return iso;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    static const RE2 httpDate(R"([A-Za-z]{3}, \d{1,2} [A-Za-z]{3} \d{4} \d{2}:\d{2}:\d{2} GMT)");
    if (RE2::FullMatch(re2::StringPiece(text.data(), text.size()), httpDate)) return parseRfc7231Date(text);
    return std::nullopt;
}

std::string formatIsoUtc(CookieTime t) {
    const auto secs = std::chrono::floor<seconds>(t);
    const long long micros = (t - secs).count();
    const std::time_t tt = static_cast<std::time_t>(secs.time_since_epoch().count());
    std::tm tm{};
    gmtime_r(&tt, &tm);
    const long long year = tm.tm_year + 1900LL;
    char yearText[16];
    if (year >= 0 && year <= 9999)
        std::snprintf(yearText, sizeof yearText, "%04lld", year);
    else
        std::snprintf(yearText, sizeof yearText, "%c%06lld", year < 0 ? '-' : '+', year < 0 ? -year : year);
    char buf[64];
    if (micros % 1000 == 0)
        std::snprintf(buf, sizeof buf, "%s-%02d-%02dT%02d:%02d:%02d.%03lldZ", yearText, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec, micros / 1000);
    else
        std::snprintf(buf, sizeof buf, "%s-%02d-%02dT%02d:%02d:%02d.%06lldZ", yearText, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
    return buf;
}

}  // namespace tolvo

namespace tolvo {
CookieTime addSecondsClamped(CookieTime from, long long seconds) {
    constexpr long long limit = 8'000'000'000'000LL;  // about 250,000 years
    seconds = std::clamp(seconds, -limit, limit);
    return from + std::chrono::seconds(seconds);
}
}  // namespace tolvo
