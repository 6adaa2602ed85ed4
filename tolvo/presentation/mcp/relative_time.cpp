/*
 * Turns an age into English text by walking a ladder of bands from seconds up to years. Both
 * public forms go through the same ladder, so a short label and its long text come from one band
 * and cannot disagree.
 */
#include "presentation/mcp/relative_time.h"

#include <cmath>

namespace tolvo {
namespace {

struct Parts {
    std::string shortText;
    std::string longText;
};

// The first band that fits; N is the age in the band's unit, rounded half away from zero.
Parts describe(std::chrono::milliseconds age) {
    // A negative age counts as zero, so a timestamp ahead of the clock lands in the first band.
    const double seconds = age.count() <= 0 ? 0.0 : static_cast<double>(age.count()) / 1000.0;
    const double minutes = seconds / 60.0;
    const double hours = minutes / 60.0;
    const double days = hours / 24.0;
    const auto n = [](double v) { return std::to_string(static_cast<long long>(std::round(v))); };
    if (seconds < 45) return {"now", "a moment"};
    if (seconds < 90) return {"1m", "a minute"};
    // Exactly 90 seconds fails the test above and is 1.5 minutes, which rounds to "2m".
    if (minutes < 45) return {n(minutes) + "m", n(minutes) + " minutes"};
    if (minutes < 90) return {"~1h", "about an hour"};
    if (hours < 24) return {n(hours) + "h", n(hours) + " hours"};
    if (hours < 48) return {"~1d", "a day"};
    if (days < 30) return {n(days) + "d", n(days) + " days"};
    if (days < 60) return {"~1mo", "about a month"};
    if (days < 365) return {n(days / 30.0) + "mo", n(days / 30.0) + " months"};
    if (days < 730) return {"~1y", "about a year"};
    return {n(days / 365.0) + "y", n(days / 365.0) + " years"};
}

}  // namespace

std::string RelativeTime::shortForm(std::chrono::milliseconds age) {
    return describe(age).shortText;
}

std::string RelativeTime::longForm(std::chrono::milliseconds age) {
    return describe(age).longText + " ago";
}

}  // namespace tolvo
