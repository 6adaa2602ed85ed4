#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace tolvo {

// The code point of the UTF-8 sequence at `at` and its width in bytes; width 0 when the bytes
// there are not well-formed UTF-8 (overlong forms and surrogates included).
std::pair<char32_t, std::size_t> decodeUtf8Char(std::string_view s, std::size_t at);
bool isValidUtf8(std::string_view bytes);
// The text without surrounding white space.
std::string trimWhitespace(std::string_view text);

}  // namespace tolvo
