#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "data/tables/response_history_table.h"
#include "model/request_data.h"

namespace tolvo::mcp {

// The markdown pieces the prompt, sampling and readiness tools share: request details with
// sensitive header values masked, response-history statistics, and truncation.
class McpPromptBuilder {
public:
    static std::string renderRequestDetails(const RequestData& request);
    static std::string renderResponseHistoryStats(const std::vector<db::ResponseHistoryData>& rows);
    // The first `maxUnits` UTF-16 units and "…(truncated)" when the text is longer.
    static std::string truncate(const std::string& text, std::size_t maxUnits);
    static std::string redactHeaderValue(const std::string& name, const std::string& value);
    static bool isSensitiveHeader(const std::string& name);
};

}  // namespace tolvo::mcp
