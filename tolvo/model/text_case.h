#pragma once

#include <string>
#include <string_view>

namespace tolvo {

std::string toLowerAscii(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
// Empty or only white space.
bool isBlank(std::string_view text);
// Without the ASCII white space at either end.
std::string trimAsciiWhitespace(std::string_view text);

}  // namespace tolvo
