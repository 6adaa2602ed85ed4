#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace tolvo::testkit {

// A test name for one row of a parameterised table: the row's number, then the words of
// `text` joined by '_' (test names take only letters, digits and '_'), cut near `maxLength`.
// The number keeps names unique when two rows read alike; the words make a failing row easy
// to find.
inline std::string rowName(std::size_t index, std::string_view text, std::size_t maxLength = 48) {
    std::string name = std::to_string(index);
    bool gap = true;
    for (const char c : text) {
        if (name.size() >= maxLength) break;
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap) name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

inline std::string rowName(std::size_t index, std::u16string_view text, std::size_t maxLength = 48) {
    std::string ascii;
    for (const char16_t c : text) ascii += c < 0x80 ? static_cast<char>(c) : ' ';
    return rowName(index, ascii, maxLength);
}

}  // namespace tolvo::testkit
