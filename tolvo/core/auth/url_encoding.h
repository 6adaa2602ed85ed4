#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tolvo {

// Percent-encodes every byte but the unreserved letters, digits and "-._~" (upper-case hex);
// "/" stays when `keepSlash`, a space becomes "+" when `spaceAsPlus`.
std::string percentEncodeUnreserved(const std::string& text, bool keepSlash = false, bool spaceAsPlus = false);
// "a=1&b=2" into decoded pairs in order ("+" is a space); repeated names are all kept.
std::vector<std::pair<std::string, std::string>> decodeQueryPairs(const std::string& raw);

}  // namespace tolvo
