#pragma once

#include <string>
#include <string_view>

namespace tolvo::common {

// A word of a POSIX shell command line shown to a user to copy: as it is when it holds only
// characters the shell takes literally, else in single quotes (a quote inside as '\'').
std::string shellWord(std::string_view text);

}  // namespace tolvo::common
