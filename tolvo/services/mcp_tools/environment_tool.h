/*
 * Declares the factory that builds one McpTool from the shared dependencies.
 */
#pragma once

#include <memory>

#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp {

std::shared_ptr<McpTool> buildEnvironmentTool(const McpToolDependencies& deps);

}  // namespace tolvo::mcp
