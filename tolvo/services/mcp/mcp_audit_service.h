#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/future.h"
#include "core/mcp/mcp_hooks.h"
#include "repository/mcp_audit/mcp_audit_repository.h"

namespace tolvo {
class CollectionRepository;
}

namespace tolvo::mcp {

// Writes the audit rows of what AI clients did. Rows are built and inserted off the event loop;
// a failed insert is counted and logged from the third in a row on, never reported to the
// request it describes. Always owned by a shared_ptr: pending writes keep it alive. The first successful write, and
// then one at most every hour, starts the clean-up.
class McpAuditService : public McpAuditSink, public std::enable_shared_from_this<McpAuditService> {
public:
    static constexpr std::size_t kBodyCapBytes = 51200;
    static constexpr std::chrono::hours kCleanupInterval{1};

    McpAuditService(std::shared_ptr<McpAuditRepository> repository, std::chrono::seconds retention, const Clock* clock);

    void setRetention(std::chrono::seconds retention) { retention_ = retention; }
    std::chrono::seconds retention() const { return retention_; }

    void logInitialize(std::optional<std::string> clientName, std::optional<std::string> clientVersion,
                       std::optional<std::string> requestId) override;
    void logToolList(std::int64_t count, std::optional<std::string> requestId,
                     std::optional<std::int64_t> workspaceId) override;
    void logResourceList(std::int64_t count, std::optional<std::string> requestId,
                         std::optional<std::int64_t> workspaceId) override;
    void logResourceRead(ResourceRead entry) override;
    void logToolCall(ToolCall entry) override;

    // Settles when every write started so far has finished (tests, shutdown).
    Future<void> idle();
    // Before the workspace's database closes (the server stops): lets the rows logged so far be
    // masked and stored, the event loop turning meanwhile, for at most `limit`. Then closes: a row
    // whose insert has not begun by then, and every row logged later, is dropped, so that no
    // write runs on after the workspace (or the application) it belongs to is gone, or lands in
    // the next workspace's database. True when every row was stored or failed on its own.
    bool close(std::chrono::milliseconds limit);
    // Rows logged and not yet stored, those waiting for their collection included.
    bool busy() const { return inFlight_->load() > 0; }
    static std::optional<std::string> truncateBody(const std::optional<std::string>& body);

private:
    // Fills in what is costly to make (a masked body) on the insert's worker, just before the insert.
    using RowCompletion = std::function<void(db::McpAuditLogsCompanion&)>;
    Future<void> write(db::McpAuditLogsCompanion row, RowCompletion complete = {});
    db::McpAuditLogsCompanion baseRow(const char* kind, const char* method, std::optional<std::string> requestId) const;

    std::shared_ptr<McpAuditRepository> repository_;
    std::chrono::seconds retention_;
    const Clock* clock_;
    Clock::TimePoint lastCleanup_{};
    int consecutiveFailures_ = 0;
    std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
    Future<void> last_ = makeReadyFuture();
    Future<void> lastInsert_ = makeReadyFuture();
};

// Finds the collection that an audited resource read or tool call concerns.
class McpAuditCollectionResolver : public McpAuditCollectionLookup {
public:
    // The node that arguments name by name or path in the workspace, where no number names one.
    using NodeByName = std::function<std::optional<std::int64_t>(const Json& arguments, std::int64_t workspaceId)>;

    explicit McpAuditCollectionResolver(std::shared_ptr<CollectionRepository> collections, NodeByName byName = {},
                                        WorkspaceIdGetter workspaceId = {});

    Future<std::optional<std::int64_t>> resolveForResourceUri(const std::string& uri) override;
    Future<std::optional<std::int64_t>> resolveForToolArgs(const Json& arguments) override;

    // The node id that decides, without touching the database.
    static std::optional<std::int64_t> nodeIdForResourceUri(const std::string& uri);
    static std::optional<std::int64_t> nodeIdForToolArgs(const Json& arguments);

private:
    Future<std::optional<std::int64_t>> walkToRoot(std::int64_t nodeId);

    std::shared_ptr<CollectionRepository> collections_;
    NodeByName byName_;
    WorkspaceIdGetter workspaceId_;
};

}  // namespace tolvo::mcp
