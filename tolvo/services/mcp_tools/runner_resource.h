#pragma once

#include <memory>

#include "core/mcp/mcp_protocol.h"
#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp {

// tolvo://runner/presets, tolvo://runner/presets/{id} and tolvo://runner/schedules: the run
// configurations an agent may start, with names and counts only (no URLs, no variables).
std::shared_ptr<McpResource> buildRunnerResource(McpToolDependencies deps);

}  // namespace tolvo::mcp
