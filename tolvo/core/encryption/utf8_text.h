#pragma once

#include <string>
#include <string_view>

namespace tolvo {

// The text with every malformed UTF-8 sequence (each maximal invalid part)
// replaced by U+FFFD; valid text comes back unchanged.
std::string toValidUtf8(std::string_view bytes);

}  // namespace tolvo
