#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo::common {

// JSON text laid out `indent` spaces per level, one member or element per line, with every token
// exactly as written: numbers keep their digits and exponent, strings their escapes, and
// duplicate keys and key order stay. None when the text is not one JSON value. A leading UTF-8
// byte order mark is dropped. No recursion: any depth is laid out, and levels past the 64th
// are indented as the 64th.
std::optional<std::string> reindentJson(std::string_view text, int indent = 2);

}  // namespace tolvo::common
