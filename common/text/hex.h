#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo::common {

// The value of one hexadecimal digit (either case), or -1.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits a byte.
std::string hexLower(std::string_view bytes);
std::string hexUpper(std::string_view bytes);
// Pairs of digits (either case) to bytes; nothing for an odd length or a character that is not
// a digit.
std::optional<std::string> hexDecode(std::string_view text);

}  // namespace tolvo::common
