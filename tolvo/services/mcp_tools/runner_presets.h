#pragma once

#include "features/runner/data/repositories/runner_preset_repository.h"
#include "services/mcp_tools/tool_support.h"

namespace tolvo::mcp {

// The workspace's presets, read over the database the collections use. Blocks.
RunnerPresetRepository runnerPresets(const McpToolDependencies& deps);

// What agents may see: a preset whose source (its collection, else its folder) lies beneath a
// collection shared with AI, or one bound to neither. Blocks.
bool isPresetVisible(const McpToolDependencies& deps, const RunnerPreset& preset);

}  // namespace tolvo::mcp
