#pragma once

#include <string>
#include <string_view>

namespace tolvo {

std::string toLowerAscii(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace tolvo
