#pragma once

#include "common/http/header_rows.h"

namespace tolvo {

// The header fields a request goes out with, in order (common/http/header_rows.h): the request's
// own rows added one by one, repeats included; a header something else owns set in their place.
using HeaderMap = http_wire::HeaderRows;

}  // namespace tolvo
