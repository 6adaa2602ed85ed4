#pragma once

#include <memory>
#include <vector>

#include "core/mcp/mcp_protocol.h"

namespace tolvo::mcp {

// The text of a tool's result as one user message: the content texts joined as they are, an
// error result included (its sentence becomes the prompt).
McpPromptResult promptFromToolResult(const McpToolResult& result);

// The application's prompts in their listing order. Each brief prompt wraps the very tool of
// its name from `tools` (a prompt whose tool is missing is left out);
// generate_collection_from_code gives its own instructions.
std::vector<std::shared_ptr<McpPrompt>> buildMcpAppPrompts(const std::vector<std::shared_ptr<McpTool>>& tools);

}  // namespace tolvo::mcp
