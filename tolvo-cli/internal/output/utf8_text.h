#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvo::cli {

// One code point read from UTF-8 text. An invalid or truncated sequence reads
// as U+FFFD with a width of one byte, so that every bad byte is replaced once.
struct Utf8Rune {
    char32_t rune = 0;
    std::size_t width = 0;
    bool valid = false;
};

inline constexpr char32_t kReplacementRune = 0xFFFD;

Utf8Rune decodeUtf8(std::string_view text, std::size_t at);
void appendUtf8(std::string& out, char32_t rune);

bool isValidUtf8(std::string_view text);
// The text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string toValidUtf8(std::string_view text);

}  // namespace tolvo::cli
