#include "internal/output/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tolvo::cli {

namespace {

// The shortest round-trip digits of a finite, non-zero magnitude and the
// decimal exponent of the first digit: 1234.5 gives "12345" and 3.
struct ShortestDigits {
    std::string digits;
    int exponent = 0;
};

ShortestDigits shortestDigits(double magnitude) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto e = text.find('e');
    ShortestDigits out;
    for (char c : text.substr(0, e)) {
        if (c != '.') out.digits += c;
    }
    out.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    return out;
}

std::string plainForm(const ShortestDigits& d) {
    const int n = static_cast<int>(d.digits.size());
    const int pointAt = d.exponent + 1;  // digits before the decimal point
    if (pointAt <= 0) return "0." + std::string(static_cast<std::size_t>(-pointAt), '0') + d.digits;
    if (pointAt >= n) return d.digits + std::string(static_cast<std::size_t>(pointAt - n), '0');
    return d.digits.substr(0, static_cast<std::size_t>(pointAt)) + "." +
           d.digits.substr(static_cast<std::size_t>(pointAt));
}

std::string exponentForm(const ShortestDigits& d, int minExponentDigits) {
    std::string out(1, d.digits[0]);
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    out += d.exponent < 0 ? "e-" : "e+";
    std::string exp = std::to_string(std::abs(d.exponent));
    if (static_cast<int>(exp.size()) < minExponentDigits)
        exp.insert(0, static_cast<std::size_t>(minExponentDigits) - exp.size(), '0');
    return out + exp;
}

template <typename Choose>
std::string format(double value, Choose useExponent, int minExponentDigits) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : "+Inf";
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    const std::string sign = value < 0 ? "-" : "";
    const auto d = shortestDigits(std::fabs(value));
    return sign + (useExponent(std::fabs(value), d.exponent) ? exponentForm(d, minExponentDigits) : plainForm(d));
}

}  // namespace

std::string jsonNumberText(double value) {
    if (!std::isfinite(value)) return "null";
    if (value == 0) return "0";
    return format(
        value, [](double magnitude, int) { return magnitude < 1e-6 || magnitude >= 1e21; }, 1);
}

std::string generalNumberText(double value) {
    return format(
        value, [](double, int exponent) { return exponent < -4 || exponent >= 6; }, 2);
}

}  // namespace tolvo::cli
