/*
 * Formats and rounds durations in integer arithmetic, so no digit is lost to floating point;
 * takeFraction cuts the decimals off the low end and leaves the whole part in its argument.
 */
#include "internal/output/duration_text.h"

#include <cstdint>

namespace tolvo::cli {

namespace {

// The fraction of v / 10^precision without trailing zeros (".25"), or
// nothing when it is zero; `v` keeps the integral part.
std::string takeFraction(std::uint64_t& v, int precision) {
    std::string digits;
    bool significant = false;
    for (int i = 0; i < precision; ++i) {
        const auto digit = static_cast<char>('0' + v % 10);
        significant = significant || digit != '0';
        if (significant) digits.insert(digits.begin(), digit);
        v /= 10;
    }
    return significant ? "." + digits : std::string();
}

}  // namespace

std::string durationText(std::chrono::nanoseconds duration) {
    const std::int64_t ns = duration.count();
    if (ns == 0) return "0s";
    const bool negative = ns < 0;
    // Negated as unsigned, because the smallest int64 value has no positive counterpart.
    std::uint64_t u = negative ? std::uint64_t(0) - static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
    std::string out;
    if (u < 1'000'000'000ULL) {
        int precision = 0;
        std::string unit = "ns";
        if (u >= 1'000'000ULL) {
            precision = 6, unit = "ms";
        } else if (u >= 1'000ULL) {
            precision = 3, unit = "\xC2\xB5s";
        }
        // Must run before to_string(u), since it reduces u: 12500000 with precision 6 gives ".5"
        // and leaves 12, so "12.5ms".
        const std::string fraction = takeFraction(u, precision);
        out = std::to_string(u) + fraction + unit;
    } else {
        const std::string fraction = takeFraction(u, 9);
        out = std::to_string(u % 60) + fraction + "s";
        u /= 60;
        if (u > 0) {
            out = std::to_string(u % 60) + "m" + out;
            u /= 60;
            // Minutes are written even at 0 once there are hours: 7205 seconds gives "5s", then
            // "0m5s", then "2h0m5s".
            if (u > 0) out = std::to_string(u) + "h" + out;
        }
    }
    return negative ? "-" + out : out;
}

std::chrono::nanoseconds roundDuration(std::chrono::nanoseconds duration, std::chrono::nanoseconds unit) {
    if (unit.count() <= 0) return duration;
    const auto m = unit.count();
    // The remainder has the sign of the duration, so d is cut towards zero: -1500 by 1000 gives r
    // = -500 and d = -1000, and the half then moves d to -2000.
    auto r = duration.count() % m;
    auto d = duration.count() - r;
    if (duration.count() < 0) {
        r = -r;
        if (r + r >= m) d -= m;
    } else if (r + r >= m) {
        d += m;
    }
    return std::chrono::nanoseconds(d);
}

}  // namespace tolvo::cli
