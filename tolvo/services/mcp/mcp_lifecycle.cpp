/*
 * Starts and stops the MCP server along with the workspace, and connects it to that workspace's
 * role, audit log, tools, prompts and resources. startIfReady() checks the settings and the
 * workspace, then queues startNow() on the event loop. A generation number shared with stop()
 * makes a queued start lapse when something newer has happened. stop() takes the hooks off again
 * and drains the audit rows before it reports that the server has stopped.
 */
#include "services/mcp/mcp_lifecycle.h"

#include <QObject>
#include <utility>

#include "core/installed_instance.h"
#include "core/logging/app_logger.h"
#include "services/mcp/mcp_connection_approval.h"
#include "services/mcp/mcp_settings.h"

namespace tolvo::mcp {
namespace {

const AppLogger& logger() {
    static const AppLogger log = AppLogger::shared().scoped("mcp", "McpLifecycle");
    return log;
}

std::chrono::seconds days(std::int64_t n) {
    // For example, 30 days give 2592000 seconds.
    return std::chrono::seconds(n * 24 * 3600);
}

}  // namespace

McpLifecycle::McpLifecycle(McpServer& server, const Clock* clock)
    : server_(server), clock_(clock ? clock : &Clock::system()), context_(std::make_unique<QObject>()) {}

McpLifecycle::~McpLifecycle() = default;

McpLifecycle& McpLifecycle::instance() {
    // An installed instance wins; otherwise a fallback for the shared server is built on first
    // use.
    if (auto* installed = InstalledInstance<McpLifecycle>::installed()) return *installed;
    static McpLifecycle fallback(McpServer::instance(), &Clock::system());
    return fallback;
}

void McpLifecycle::install(McpLifecycle* lifecycle) {
    InstalledInstance<McpLifecycle>::install(lifecycle);
}

// Gives the named tools 10 or 60 requests per 60 seconds. A tool in neither list gets no setting
// here and keeps whatever the limiter applies by itself.
void McpLifecycle::configureRateLimitTiers(McpRateLimiter& limiter) {
    const McpRateLimitConfig tight{.maxRequests = 10, .window = std::chrono::seconds(60)};
    const McpRateLimitConfig loose{.maxRequests = 60, .window = std::chrono::seconds(60)};
    for (const char* tool :
         {"delete_collection", "delete_folder", "delete_request", "create_collection", "create_folder",
          "create_request", "import_collection", "send_request", "re_execute_request", "send_curl", "execute_preset",
          "analyze_response", "generate_test_script", "save_readiness_report"}) {
        limiter.setConfig(tool, tight);
    }
    for (const char* tool : {"ping", "list_collections", "list_requests", "list_readiness_reports", "get_request",
                             "get_readiness_report", "search_responses", "get_response_timeline", "compare_responses",
                             "infer_schema", "list_presets", "get_run_status"}) {
        limiter.setConfig(tool, loose);
    }
}

Future<void> McpLifecycle::startIfReady(McpLifecycleInputs inputs) {
    if (!startedOnce_) {
        // Done on the first call even if the start is then skipped, so later starts in the same
        // run keep the session flags.
        startedOnce_ = true;
        McpSettings::resetSessionFlags();
    }
    if (!McpSettings::isEnabled()) {
        logger().debug("MCP disabled via settings; skipping start");
        return makeReadyFuture();
    }
    // An empty getter counts as no workspace, just like a getter that returns nothing.
    if (!inputs.withoutWorkspace && (!inputs.workspaceId || !inputs.workspaceId())) {
        logger().debug("No active workspace yet; skipping start");
        return makeReadyFuture();
    }
    // If this start takes number 5 and a stop then raises the counter to 6, the queued step finds
    // 5 and 6 unequal and does nothing.
    const auto generation = ++generation_;
    // The rest waits for the event loop, as the preference reads and the bind did; a stop or a
    // newer start made meanwhile supersedes this one.
    return makeReadyFuture().then(context_.get(), [this, generation, inputs] {
        if (generation != generation_) return;
        startNow(inputs);
    });
}

// Exceptions end in the log below, so the future from startIfReady() succeeds even when the server
// did not start.
void McpLifecycle::startNow(const McpLifecycleInputs& inputs) {
    try {
        // When moving from one workspace to another the server may already be running; it is then
        // kept and just its hooks are replaced.
        if (!server_.isRunning()) server_.start();
        server_.setAccessControl(std::make_shared<McpAccessControl>(inputs.role));
        server_.setConnectionGate(std::make_shared<McpConnectionApproval>());
        if (inputs.audit) {
            audit_ =
                std::make_shared<McpAuditService>(inputs.audit, days(McpSettings::getAuditRetentionDays()), clock_);
        }
        settings_ = McpSettings::changes().subscribe([this](const McpSettingsChange& change) {
            // Other settings do not concern the audit. The new retention is used from the next
            // clean-up on, since write() reads it when it starts one.
            if (change.kind != McpSettingsChange::Kind::auditRetentionDays || !audit_) return;
            const auto retention = McpSettings::getAuditRetentionDays();
            audit_->setRetention(days(retention));
            logger().debug("Audit retention updated: " + std::to_string(retention) + " day(s)");
        });
        server_.setAuditService(audit_);
        server_.setWorkspaceIdGetter(inputs.workspaceId);

        // A second pass (one workspace straight to another) replaces everything, so that no
        // list shows an entry twice.
        server_.resources().clear();
        server_.prompts().clear();
        McpAppCapabilities capabilities;
        // Fetched before the resolver and the answer filter are built, because both take parts of
        // it.
        if (inputs.capabilities) capabilities = inputs.capabilities(inputs);
        server_.setAuditCollectionResolver(inputs.collections
                                               ? std::make_shared<McpAuditCollectionResolver>(
                                                     inputs.collections, capabilities.nodeByName, inputs.workspaceId)
                                               : nullptr);
        server_.setAnswerFilter(McpAnswerFilter(capabilities.secretValues));
        for (auto& tool : capabilities.tools) server_.tools().registerTool(std::move(tool));
        for (auto& prompt : capabilities.prompts) server_.prompts().registerPrompt(std::move(prompt));
        configureRateLimitTiers(server_.rateLimiter());
        // The built-in resources need all three repositories and are left out together if one is
        // missing. Those from the capabilities are registered either way.
        if (inputs.collections && inputs.environments && inputs.history) {
            for (auto& resource : buildMcpResources(McpResourceDependencies{.collections = inputs.collections,
                                  .environments = inputs.environments,
                                  .history = inputs.history,
                                  .workspaceId = inputs.workspaceId,
                                  .activeEnvironmentId = inputs.activeEnvironmentId})) {
                server_.resources().registerResource(std::move(resource));
            }
        }
        for (auto& resource : capabilities.resources) server_.resources().registerResource(std::move(resource));
    } catch (const std::exception& e) {
        logger().error("Failed to start MCP server", {.error = LogError(e)});
    }
}

void McpLifecycle::stop(const std::string& reason) {
    // Raised even when the server is not running, so that a start still waiting on the event loop
    // is called off too.
    ++generation_;
    if (!server_.isRunning()) return;
    try {
        // The server stops before its hooks go; the other order would leave a running server
        // without access control or connection gate.
        server_.stop();
        server_.setAccessControl(nullptr);
        server_.setConnectionGate(nullptr);
        server_.setAuditService(nullptr);
        server_.setAuditCollectionResolver(nullptr);
        server_.setAnswerFilter(McpAnswerFilter());
        settings_.cancel();
        // The rows of what agents did are stored while the workspace's database is still open.
        // The loop turns meanwhile: a start it runs makes a service of its own.
        if (auto audit = std::exchange(audit_, nullptr)) audit->close(kAuditDrainLimit);
        // By now audit_ has been emptied before the drain, so a service that a start made during
        // the drain is left in place.
        logger().info("MCP server stopped (" + reason + ")");
    } catch (const std::exception& e) {
        logger().warning("Error stopping MCP server", {.error = LogError(e)});
    }
    // Runs even if stopping threw an exception, but not when the server was not running in the
    // first place.
    if (onStopped_) onStopped_();
}

}  // namespace tolvo::mcp
