#include "model/date_time.h"

#include <array>
#include <charconv>
#include <ctime>

namespace tolvo {
namespace {

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool digits(std::size_t count, int& out) {
        if (pos_ + count > text_.size()) return false;
        auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + count, out);
        if (ec != std::errc() || end != text_.data() + pos_ + count) return false;
        pos_ += count;
        return true;
    }
    bool accept(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) return ++pos_, true;
        return false;
    }
    bool atEnd() const { return pos_ == text_.size(); }
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool isDigit() const { return peek() >= '0' && peek() <= '9'; }
    void skip() { ++pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool readFraction(Scanner& in, std::int64_t& micros) {
    micros = 0;
    if (!in.accept('.') && !in.accept(',')) return true;
    int count = 0;
    while (in.isDigit()) {
        if (count < 6) micros = micros * 10 + (in.peek() - '0');
        ++count;
        in.skip();
    }
    for (int i = count; i < 6; ++i) micros *= 10;
    return count > 0;
}

}  // namespace

std::optional<TimePoint> parseIsoTimestamp(std::string_view text) {
    Scanner in(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int64_t micros = 0;
    if (!in.digits(4, year) || !in.accept('-') || !in.digits(2, month) || !in.accept('-') || !in.digits(2, day))
        return std::nullopt;
    bool hasTime = in.accept('T') || in.accept('t') || in.accept(' ');
    if (hasTime) {
        if (!in.digits(2, hour)) return std::nullopt;
        if (in.accept(':')) {
            if (!in.digits(2, minute)) return std::nullopt;
            if (in.accept(':')) {
                if (!in.digits(2, second) || !readFraction(in, micros)) return std::nullopt;
            }
        }
    }
    std::optional<int> offsetMinutes;
    if (in.accept('Z') || in.accept('z')) {
        offsetMinutes = 0;
    } else if (hasTime && (in.peek() == '+' || in.peek() == '-')) {
        int sign = in.peek() == '-' ? -1 : 1;
        in.skip();
        int offsetHours = 0, offsetMins = 0;
        if (!in.digits(2, offsetHours)) return std::nullopt;
        in.accept(':');
        if (!in.atEnd() && !in.digits(2, offsetMins)) return std::nullopt;
        offsetMinutes = sign * (offsetHours * 60 + offsetMins);
    }
    if (!in.atEnd()) return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59) return std::nullopt;

    using namespace std::chrono;
    year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                        std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return std::nullopt;
    auto timeOfDay = hours(hour) + minutes(minute) + seconds(second) + microseconds(micros);
    if (offsetMinutes) {
        auto utc = sys_days(date) + timeOfDay - minutes(*offsetMinutes);
        return time_point_cast<system_clock::duration>(utc);
    }
    return localTime(year, month, day, hour, minute, second) +
           duration_cast<system_clock::duration>(microseconds(micros));
}

TimePoint localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

LocalDateTime toLocal(TimePoint time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

TimePoint localMidnight(TimePoint time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm local{};
    localtime_r(&seconds, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

std::string_view englishMonthAbbreviation(int month) {
    static constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return kMonths[static_cast<std::size_t>((month - 1) % 12)];
}

std::int64_t toEpochMilliseconds(TimePoint time) {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

TimePoint fromEpochMilliseconds(std::int64_t milliseconds) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(milliseconds)));
}

}  // namespace tolvo
