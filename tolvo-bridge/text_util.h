#pragma once

#include <string_view>

namespace tolvo::bridge {

// `text` without the white space (as Unicode defines it, in UTF-8) at both ends.
std::string_view trimSpace(std::string_view text);

}  // namespace tolvo::bridge
