#include "services/mcp_tools/app_tools.h"

#include <algorithm>

#include "services/mcp_tools/app_prompts.h"
#include "services/mcp_tools/entity_resolver.h"
#include "services/mcp_tools/environment_tool.h"
#include "services/mcp_tools/import_tool.h"
#include "services/mcp_tools/runner_resource.h"
#include "services/mcp_tools/runner_run_store.h"

namespace tolvo::mcp {

std::vector<std::shared_ptr<McpTool>> buildMcpAppTools(McpToolDependencies deps) {
    if (!deps.resolver) deps.resolver = std::make_shared<McpEntityResolver>(deps.collections, deps.environments);
    std::vector<std::shared_ptr<McpTool>> tools;
    for (auto build : {buildReadTools, buildCreateTools, buildUpdateTools, buildDeleteTools}) {
        for (auto& t : build(deps)) tools.push_back(std::move(t));
    }
    tools.push_back(buildEnvironmentTool(deps));
    for (auto& t : buildExecutionTools(deps)) tools.push_back(std::move(t));
    tools.push_back(buildImportTool(deps));
    if (!deps.runs) deps.runs = std::make_shared<RunnerMcpRunStore>();
    for (auto build :
         {buildRunnerTools, buildJsonShapeTools, buildHistoryTools, buildReadinessTools, buildSamplingTools}) {
        for (auto& t : build(deps)) tools.push_back(std::move(t));
    }
    auto briefs = buildPromptTools(deps);
    const auto auditAt = std::min<std::ptrdiff_t>(3, static_cast<std::ptrdiff_t>(briefs.size()));
    briefs.insert(briefs.begin() + auditAt, buildReadinessAuditTool(deps));
    for (auto& t : briefs) tools.push_back(std::move(t));
    return tools;
}

McpAppCapabilities buildMcpAppCapabilities(McpToolDependencies deps) {
    if (!deps.resolver) deps.resolver = std::make_shared<McpEntityResolver>(deps.collections, deps.environments);
    if (!deps.runs) deps.runs = std::make_shared<RunnerMcpRunStore>();
    auto tools = buildMcpAppTools(deps);
    auto prompts = buildMcpAppPrompts(tools);
    return McpAppCapabilities{
        .tools = std::move(tools), .prompts = std::move(prompts), .resources = {buildRunnerResource(deps)}};
}

}  // namespace tolvo::mcp
