#pragma once

#include <memory>
#include <vector>

#include "services/mcp/mcp_lifecycle.h"
#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp {

// The application's tools in their listing order (ping is the server's own), built over one
// resolver for this start.
std::vector<std::shared_ptr<McpTool>> buildMcpAppTools(McpToolDependencies deps);

// The tools, the prompts and the resources beyond the lifecycle's own, over one resolver.
McpAppCapabilities buildMcpAppCapabilities(McpToolDependencies deps);

}  // namespace tolvo::mcp
