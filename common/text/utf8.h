#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvo::common {

// One code point read from UTF-8 text. A sequence that is not well formed (truncated, overlong,
// a surrogate, past U+10FFFF) reads as U+FFFD with a width of one byte and `valid` false.
struct Utf8Rune {
    char32_t rune = 0;
    std::size_t width = 0;
    bool valid = false;
};

inline constexpr char32_t kReplacementRune = 0xFFFD;

Utf8Rune decodeUtf8(std::string_view text, std::size_t at);
void appendUtf8(std::string& out, char32_t rune);
bool isValidUtf8(std::string_view text);

// How text that is not well formed is repaired.
enum class Utf8Repair {
    eachByte,        // every byte outside a valid sequence becomes one U+FFFD
    maximalSubpart,  // each maximal ill-formed subpart becomes one U+FFFD (the Unicode recommendation)
    latin1,          // every byte outside a valid sequence becomes the Latin-1 character of that byte,
                     // as HTTP clients read header bytes outside ASCII
};
// Valid text comes back unchanged.
std::string toValidUtf8(std::string_view text, Utf8Repair repair = Utf8Repair::eachByte);

// UTF-8 to UTF-16, each bad byte as U+FFFD.
std::u16string toUtf16(std::string_view text);
// UTF-16 to UTF-8, each unpaired surrogate as U+FFFD.
std::string fromUtf16(std::u16string_view units);
// The length of toUtf16(text), counted without building it (limits that count UTF-16 units).
std::size_t utf16Length(std::string_view text);

// `s` without the white space at either end: ASCII blanks and controls \t..\r and the multi-byte
// Unicode white space (U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000).
std::string_view trimUnicodeSpace(std::string_view s);

}  // namespace tolvo::common
