#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/mcp/mcp_protocol.h"

namespace tolvo::mcp {

// What changed since a collection's previous readiness report: for every category of both, its
// percentage then and now when it moved by more than 5 points, as "Name: 50% → 60%". Nothing
// when the previous categories are not a JSON list.
std::optional<Json> readinessComparisonNotes(const Json& categories, std::int64_t overallScore,
                                             const std::string& previousCategoriesData, std::int64_t previousScore);

}  // namespace tolvo::mcp
