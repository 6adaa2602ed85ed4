/*
 * Assembles the tools, prompts, runner resource and two lookup callbacks from one set of
 * dependencies. buildMcpAppCapabilities fills in shared helpers, builds the tools and then derives
 * the prompts from them, so both run the same tool objects.
 */
#include "services/mcp_tools/app_tools.h"

#include <algorithm>

#include "services/mcp_tools/app_prompts.h"
#include "services/mcp_tools/entity_resolver.h"
#include "services/mcp_tools/environment_tool.h"
#include "services/mcp_tools/import_tool.h"
#include "services/mcp_tools/runner_resource.h"
#include "services/mcp_tools/runner_run_store.h"
#include "services/mcp_tools/workspace_secrets.h"

namespace tolvo::mcp {

// deps is a copy, so the defaults filled in here do not reach the caller. The order of the calls
// is the order of the returned list.
std::vector<std::shared_ptr<McpTool>> buildMcpAppTools(McpToolDependencies deps) {
    if (!deps.resolver) deps.resolver = std::make_shared<McpEntityResolver>(deps.collections, deps.environments);
    std::vector<std::shared_ptr<McpTool>> tools;
    for (auto build : {buildReadTools, buildCreateTools, buildUpdateTools, buildDeleteTools}) {
        for (auto& t : build(deps)) tools.push_back(std::move(t));
    }
    tools.push_back(buildEnvironmentTool(deps));
    for (auto& t : buildExecutionTools(deps)) tools.push_back(std::move(t));
    tools.push_back(buildImportTool(deps));
    // Set before the runner builders run, so that all of them receive the same store.
    if (!deps.runs) deps.runs = std::make_shared<RunnerMcpRunStore>();
    for (auto build :
         {buildRunnerTools, buildJsonShapeTools, buildHistoryTools, buildReadinessTools, buildSamplingTools}) {
        for (auto& t : build(deps)) tools.push_back(std::move(t));
    }
    auto briefs = buildPromptTools(deps);
    // The audit tool goes in fourth, at index 3. With only two briefs the minimum gives 2 and it
    // is appended; inserting beyond the end would be undefined.
    const auto auditAt = std::min<std::ptrdiff_t>(3, static_cast<std::ptrdiff_t>(briefs.size()));
    briefs.insert(briefs.begin() + auditAt, buildReadinessAuditTool(deps));
    for (auto& t : briefs) tools.push_back(std::move(t));
    return tools;
}

McpAppCapabilities buildMcpAppCapabilities(McpToolDependencies deps) {
    if (!deps.resolver) deps.resolver = std::make_shared<McpEntityResolver>(deps.collections, deps.environments);
    // Both defaults must exist before deps is copied into buildMcpAppTools; otherwise that copy
    // would create its own, and the runner resource would not share the tools' run store.
    if (!deps.runs) deps.runs = std::make_shared<RunnerMcpRunStore>();
    auto tools = buildMcpAppTools(deps);
    auto prompts = buildMcpAppPrompts(tools);
    // Names and paths are read as the tools read them: a collection's arguments name collections,
    // the others requests (or, failing that, a collection).
    auto byName = [resolver = deps.resolver](const Json& args, std::int64_t ws) -> std::optional<std::int64_t> {
        // Missing, non-string and empty values all count as not named.
        const auto named = [&](const char* key) -> std::optional<std::string> {
            const auto it = args.find(key);
            if (it == args.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
            return it->get<std::string>();
        };
        // Only a failed resolution becomes nothing, letting the next key be tried; other
        // exceptions pass through.
        const auto attempt = [](auto&& resolve) -> std::optional<std::int64_t> {
            try {
                return resolve();
            } catch (const McpEntityResolveError&) {
                return std::nullopt;
            }
        };
        // Collection keys come first: given both collection_id and request_id, a collection that
        // resolves wins.
        for (const char* key : {"collection_id", "collectionId", "parent_collection_id", "parent_id"}) {
            if (const auto name = named(key)) {
                if (auto id = attempt([&] { return resolver->resolveCollection(*name, ws); })) return id;
            }
        }
        for (const char* key : {"request_id", "requestId", "id"}) {
            if (const auto name = named(key)) {
                if (auto id = attempt([&] { return resolver->resolveRequest(*name, ws); })) return id;
                if (auto id = attempt([&] { return resolver->resolveCollection(*name, ws); })) return id;
            }
        }
        return std::nullopt;
    };
    return McpAppCapabilities{.tools = std::move(tools),
                              .prompts = std::move(prompts),
                              .resources = {buildRunnerResource(deps)},
                              .nodeByName = std::move(byName),
                              .secretValues = [deps](std::int64_t ws) { return workspaceSecretValues(deps, ws); }};
}

}  // namespace tolvo::mcp
