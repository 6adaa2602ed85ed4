#pragma once

#include <string>
#include <string_view>

#include "common/http/header_rows.h"

namespace tolvo::cli::http {

// The canonical form of a header name: the first letter and every letter
// after "-" upper-case, the rest lower-case (content-type -> Content-Type).
// A name holding a character that is not allowed in a header name stays as is.
std::string canonicalHeaderName(std::string_view name);

// The fields a request goes out with, in row order and with their names as written, as the
// desktop application's Send has them (common/http/header_rows.h).
using HeaderMap = http_wire::HeaderRows;

}  // namespace tolvo::cli::http
