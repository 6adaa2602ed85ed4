#pragma once

#include <string>
#include <string_view>

namespace tolvo::cli {

// The value in double quotes with special characters escaped, as messages
// show a quoted value: \" \\ \a \b \f \n \r \t \v, other control bytes and
// bytes of invalid UTF-8 as \xNN, invisible or separator code points as
// \uNNNN (\UNNNNNNNN above the basic plane); printable text stays as it is.
std::string quoted(std::string_view value);

}  // namespace tolvo::cli
