#pragma once

#include <optional>
#include <string_view>

#include "internal/config/run_payload.h"

namespace tolvo::cli::config {

// A request of a payload's "requests" list read straight from its JSON text into the record, as
// jsondecode::readRequest reads the parsed value, building no tree. It takes the shapes the
// desktop application and the other writers of a payload write: each field under its own key
// at most once, of its own type or null. Anything else (a key in another letter case or given
// twice, a value of the wrong type, a body field it does not know, text that is no JSON, the
// escape of a lone surrogate, nesting past its bound) gives nullopt, and the caller reads the
// text with the JSON library, whose rules and error texts hold.
std::optional<Request> readRequestText(std::string_view text);

}  // namespace tolvo::cli::config
