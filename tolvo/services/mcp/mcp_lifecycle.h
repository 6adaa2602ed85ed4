#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/clock.h"
#include "core/future.h"
#include "core/mcp/mcp_server.h"
#include "services/mcp/mcp_access_control.h"
#include "services/mcp/mcp_audit_service.h"
#include "services/mcp/mcp_resources.h"

namespace tolvo::mcp {

struct McpLifecycleInputs;

// The tools, prompts and further resources of the application, made for one start: a factory
// the composition root hands in, so that the set grows without touching the lifecycle. Listed
// in order; the resources come after the lifecycle's own.
struct McpAppCapabilities {
    std::vector<std::shared_ptr<McpTool>> tools;
    std::vector<std::shared_ptr<McpPrompt>> prompts;
    std::vector<std::shared_ptr<McpResource>> resources{};
    // The node a call's arguments name by name or path ("Orders/List orders"), as the tools read
    // them, for the audit row's collection. Blocks on the database.
    McpAuditCollectionResolver::NodeByName nodeByName{};
    // Every secret value of the workspace, which every answer to an agent is masked by.
    McpAnswerFilter::SecretValues secretValues{};
};
using McpCapabilityFactory = std::function<McpAppCapabilities(const McpLifecycleInputs&)>;

struct McpLifecycleInputs {
    std::shared_ptr<McpAuditRepository> audit;
    std::shared_ptr<CollectionRepository> collections;
    std::shared_ptr<EnvironmentRepository> environments;
    std::shared_ptr<ResponseHistoryRepository> history;
    WorkspaceIdGetter workspaceId;
    ActiveEnvironmentIdGetter activeEnvironmentId;
    McpAccessControl::RoleGetter role;
    McpCapabilityFactory capabilities;
    // Start also while no workspace is loaded (the local one could not be opened): the port
    // answers, and the tools say that no workspace is loaded.
    bool withoutWorkspace = false;
};

// Runs the MCP server while a workspace is loaded and MCP is enabled: starts it, installs the
// per-workspace services, registers tools, prompts and resources, and stops it again.
// startIfReady and stop are serialised: the last call wins, so a stop that arrives while a
// start is under way leaves no listener and no port file.
class McpLifecycle {
public:
    // How long a stop lets the audit rows logged so far be stored.
    static constexpr std::chrono::seconds kAuditDrainLimit{30};
    McpLifecycle(McpServer& server, const Clock* clock);
    ~McpLifecycle();

    static McpLifecycle& instance();
    static void install(McpLifecycle* lifecycle);

    // Never fails: problems are logged. Settles when this call has done its part.
    Future<void> startIfReady(McpLifecycleInputs inputs);
    void stop(const std::string& reason);
    // Runs after every stop of a running server (what lives only as long as the server goes).
    void setOnStopped(std::function<void()> hook) { onStopped_ = std::move(hook); }

    std::shared_ptr<McpAuditService> auditService() const { return audit_; }
    static void configureRateLimitTiers(McpRateLimiter& limiter);

private:
    void startNow(const McpLifecycleInputs& inputs);

    McpServer& server_;
    const Clock* clock_;
    std::uint64_t generation_ = 0;
    bool startedOnce_ = false;
    std::shared_ptr<McpAuditService> audit_;
    Subscription settings_;
    std::unique_ptr<QObject> context_;
    std::function<void()> onStopped_;
};

}  // namespace tolvo::mcp
