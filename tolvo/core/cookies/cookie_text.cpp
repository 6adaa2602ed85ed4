/*
 * Supplies the stateless text helpers for trimming, splitting, joining, reading numbers and
 * turning a caught exception into text.
 */
#include "core/cookies/cookie_text.h"

#include <cctype>
#include <charconv>

namespace tolvo {

std::string trimCopy(const std::string& text) {
    const char* ws = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(ws);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(ws);
    return text.substr(first, last - first + 1);
}

// Empty pieces are kept: "a;;b" gives three parts and an empty text gives one empty part. The
// result therefore has at least one element, which parseRawCookie relies on when it calls front().
std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

std::string joinTexts(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : separator) + p;
    return out;
}

std::optional<long long> parseWholeNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // std::from_chars takes a minus sign but no plus sign, so the plus is stepped over by hand.
    if (*begin == '+') ++begin;
    if (begin == end) return std::nullopt;
    long long n = 0;
    const auto [stop, ec] = std::from_chars(begin, end, n);
    // Both tests are needed: the first catches overflow and text without digits, the second
    // trailing text such as "12x".
    if (ec != std::errc() || stop != end) return std::nullopt;
    return n;
}

// The pointer must hold an exception, since rethrowing a null one is undefined.
std::string failureText(std::exception_ptr failure, const std::string& fallback) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return fallback;
    }
}

}  // namespace tolvo
