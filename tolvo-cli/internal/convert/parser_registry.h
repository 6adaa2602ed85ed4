#pragma once

#include <memory>
#include <string>

#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

// The collection importer of a format name ("har", "curl", "tolvo",
// "openapi" with grouping by tags, "postman", "insomnia", "insomnia_v5"),
// or nothing for any other name.
std::unique_ptr<Parser> parserFor(const std::string& format);

}  // namespace tolvo::cli::convert
