#pragma once

#include <string>
#include <string_view>

namespace tolvo {

// Empty or only white space.
bool isBlank(std::string_view text);
// Without the ASCII white space at either end.
std::string trimAsciiWhitespace(std::string_view text);

}  // namespace tolvo
