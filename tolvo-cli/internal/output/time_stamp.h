#pragma once

#include <string>

namespace tolvo::cli {

// The current UTC time as RFC 3339 with whole seconds and "Z": "2024-05-01T09:30:00Z".
std::string utcTimestamp();

}  // namespace tolvo::cli
