#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo::common {

struct PercentEncodeOptions {
    bool keepSlash = false;    // "/" stays as it is (paths)
    bool spaceAsPlus = false;  // a space becomes "+" (form bodies)
};

// Every byte but the unreserved ASCII letters, digits and "-._~" as %XX with upper-case hex digits.
std::string percentEncode(std::string_view text, PercentEncodeOptions options = {});

// %XX escapes decoded (either case of hex digit); "+" becomes a space when `plusAsSpace`.
// Nothing when an escape is malformed ("%", "%4", "%zz").
std::optional<std::string> percentDecode(std::string_view text, bool plusAsSpace = false);
// The same, with every malformed escape kept as it was written.
std::string percentDecodeLenient(std::string_view text, bool plusAsSpace = false);

}  // namespace tolvo::common
