/*
 * Declares the class through which a workspace context's data is read and written, the options it
 * is built from, and two helpers for synced rows. The table accessors give general access to the
 * tables, and the named methods cover sync state, environments, encryption keys and workspace
 * rows; all of them share the single db_ member. Since the connection opens at the first
 * statement, a problem with the directory, key or file shows up there and not at construction.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json/ordered_json.h"
#include "core/clock.h"
#include "data/bound_table.h"
#include "data/database.h"
#include "data/database_key_service.h"
#include "data/database_log.h"
#include "data/tables/agent_readiness_reports_table.h"
#include "data/tables/cookies_table.h"
#include "data/tables/encryption_keys_table.h"
#include "data/tables/environment_variables_table.h"
#include "data/tables/environments_table.h"
#include "data/tables/mcp_audit_logs_table.h"
#include "data/tables/nodes_table.h"
#include "data/tables/request_settings_table.h"
#include "data/tables/response_history_table.h"
#include "data/tables/runner_presets_table.h"
#include "data/tables/runner_schedules_table.h"
#include "data/tables/selected_environment_table.h"
#include "data/tables/selected_node_table.h"
#include "data/tables/tab_entry_table.h"
#include "data/tables/workspace_active_environment_table.h"
#include "data/tables/workspace_members_table.h"
#include "data/tables/workspace_sync_status_table.h"
#include "data/tables/workspaces_table.h"
#include "data/workspace_type.h"

namespace tolvo {

// How a workspace database finds its directory, key, log and clock; tests point them elsewhere.
struct WorkspaceDatabaseOptions {
    // Called whenever a file path is worked out, so at opening and not at construction. An empty
    // function selects the default.
    std::function<std::filesystem::path()> directory{};      // default: the application-support directory
    // This pointer and the next two are kept and used after construction and are not owned here,
    // so the objects behind them must outlive the database.
    DatabaseKeyService* keys = nullptr;                      // required
    DatabaseLog* log = nullptr;                              // required
    const Clock* clock = nullptr;                            // required
    std::function<void(std::string_view)> statementTrace{};  // sees every statement after the key statement
};

// The encrypted database of one workspace context (local, personal or organization). Building
// one touches no file: the connection opens at the first statement (file name, key, one-time
// plaintext conversion, key statement, schema steps) on a worker thread of its own. Every
// query blocks its caller until it has run; call them from a worker, not the UI thread.
class WorkspaceDatabase {
public:
    using Options = WorkspaceDatabaseOptions;

    static constexpr int schemaVersion = 3;

    // Instances made with the same directory refer to the same file, as the identifier is fixed.
    static std::shared_ptr<WorkspaceDatabase> local(Options options);
    // The user id becomes the identifier as it stands and so decides both the file name and the
    // key that is asked for.
    static std::shared_ptr<WorkspaceDatabase> personal(const std::string& userId, Options options);
    static std::shared_ptr<WorkspaceDatabase> organization(const std::string& orgId, const std::string& userId,
                                                           Options options);

    // Throws std::invalid_argument when the key service, log or clock is missing.
    WorkspaceDatabase(WorkspaceType type, std::string identifier, Options options);

    // Reads just options.directory, so it works with default options whose key service, log and
    // clock are null. It passes the identifier on as given, without the change to "local" that the
    // constructor makes, so pass what identifier() returns.
    static std::filesystem::path getDatabaseFile(WorkspaceType type, std::string_view identifier,
                                                 const Options& options = {});

    WorkspaceType type() const { return type_; }
    // "local", the user id, or "<org id>_user_<user id>".
    const std::string& identifier() const { return identifier_; }
    // The same object that the accessors and transaction() use, so statements run through it see
    // the same connection and data.
    db::Database& database() { return db_; }
    void closeConnection() { db_.close(); }
    // See db::Database::checkpoint: after it the file alone holds the workspace.
    void checkpoint() { db_.checkpoint(); }

    // Runs several calls as one unit. The accessors and query methods may be used inside the body
    // because they work on the same db_, and methods with a transaction of their own may be
    // nested, as incrementPushCount does with getOrCreateSyncStatus. The body's result comes back
    // by value.
    template <class F>
    auto transaction(F&& body) {
        return db_.transaction(std::forward<F>(body));
    }

    // ---- tables ----
    db::BoundTable<db::WorkspacesTable> workspaces() { return db::BoundTable<db::WorkspacesTable>(db_); }
    // Like the other accessors, makes a new BoundTable from db_ on each call, so there is no
    // shared table object to keep or reset.
    db::BoundTable<db::WorkspaceMembersTable> workspaceMembers() {
        return db::BoundTable<db::WorkspaceMembersTable>(db_);
    }
    db::BoundTable<db::EnvironmentsTable> environments() { return db::BoundTable<db::EnvironmentsTable>(db_); }
    db::BoundTable<db::WorkspaceActiveEnvironmentTable> workspaceActiveEnvironment() {
        return db::BoundTable<db::WorkspaceActiveEnvironmentTable>(db_);
    }
    db::BoundTable<db::NodesTable> nodes() { return db::BoundTable<db::NodesTable>(db_); }
    db::BoundTable<db::EnvironmentVariablesTable> environmentVariables() {
        return db::BoundTable<db::EnvironmentVariablesTable>(db_);
    }
    db::BoundTable<db::CookiesTable> cookies() { return db::BoundTable<db::CookiesTable>(db_); }
    db::BoundTable<db::ResponseHistoryTable> responseHistory() { return db::BoundTable<db::ResponseHistoryTable>(db_); }
    db::BoundTable<db::RequestSettingsTable> requestSettings() { return db::BoundTable<db::RequestSettingsTable>(db_); }
    db::BoundTable<db::SelectedNodeTable> selectedNode() { return db::BoundTable<db::SelectedNodeTable>(db_); }
    db::BoundTable<db::SelectedEnvironmentTable> selectedEnvironment() {
        return db::BoundTable<db::SelectedEnvironmentTable>(db_);
    }
    db::BoundTable<db::TabEntryTable> tabEntry() { return db::BoundTable<db::TabEntryTable>(db_); }
    db::BoundTable<db::WorkspaceSyncStatusTable> workspaceSyncStatus() {
        return db::BoundTable<db::WorkspaceSyncStatusTable>(db_);
    }
    db::BoundTable<db::RunnerPresetsTable> runnerPresets() { return db::BoundTable<db::RunnerPresetsTable>(db_); }
    db::BoundTable<db::RunnerSchedulesTable> runnerSchedules() { return db::BoundTable<db::RunnerSchedulesTable>(db_); }
    db::BoundTable<db::EncryptionKeysTable> encryptionKeys() { return db::BoundTable<db::EncryptionKeysTable>(db_); }
    db::BoundTable<db::AgentReadinessReportsTable> agentReadinessReports() {
        return db::BoundTable<db::AgentReadinessReportsTable>(db_);
    }
    db::BoundTable<db::McpAuditLogsTable> mcpAuditLogs() { return db::BoundTable<db::McpAuditLogsTable>(db_); }

    // ---- tree sync state ----
    std::optional<db::WorkspaceSyncStatusData> getSyncStatus(std::int64_t workspaceId);
    // Use this instead of getSyncStatus when a row has to exist, for example before a plain
    // update, which would otherwise match nothing.
    db::WorkspaceSyncStatusData getOrCreateSyncStatus(std::int64_t workspaceId);
    // Stores the timestamp as given without comparing it to the stored one, so an older value
    // moves the cursor back. It also sets lastSyncedAt to the local time in the same write.
    void updateLastBatchPullTimestamp(std::int64_t workspaceId, std::int64_t serverTimestamp);
    // Needs no existing status row, since it goes through an upsert, and leaves the counters as
    // they are.
    void updateLastPushAt(std::int64_t workspaceId);
    void updateLastPullAt(std::int64_t workspaceId);
    // Creates the status row first if there is none, so a first call with 3 leaves a total of 3.
    // The count is not checked; a negative one lowers the total.
    void incrementPushCount(std::int64_t workspaceId, std::int64_t count);
    // Takes no flag argument: it can mark the load as done but not undo that.
    void setInitialCollectionLoadCompleted(std::int64_t workspaceId);
    // Answers false for a workspace without a status row and does not create one.
    bool isInitialCollectionLoadCompleted(std::int64_t workspaceId);

    // Filters on the id alone, so a caller that wants live nodes has to check for deletion itself.
    // Empty when there is no such row.
    std::optional<db::Node> getNodeIncludingDeleted(std::int64_t nodeId);
    // Sorted by type and, within a type, by updated_at with the earliest first. Deletion is not
    // part of the filter, so deleted nodes still waiting for a push are included.
    std::vector<db::Node> getNodesPendingPush(std::int64_t workspaceId);
    std::int64_t getPendingPushCount(std::int64_t workspaceId);
    db::WatchSubscription watchPendingPushCount(std::int64_t workspaceId, std::function<void(std::int64_t)> onCount);
    // Does nothing when the node no longer exists. Otherwise the version, the sync columns and the
    // snapshot go into one update, so the row never shows the new version beside the old snapshot.
    void markNodeAsSynced(std::int64_t nodeId, const std::optional<tolvo::common::OrderedJson>& changeData,
                          std::int64_t version);
    // Removes the row itself, so nothing is left here from which a deletion could still be pushed.
    void hardDeleteNode(std::int64_t nodeId);

    // ---- environment sync ----
    void setActiveEnvironment(std::int64_t workspaceId, std::int64_t environmentId);
    std::optional<std::int64_t> getActiveEnvironmentId(std::int64_t workspaceId);
    std::optional<db::Environment> getEnvironment(std::int64_t environmentId);
    std::optional<db::Environment> getEnvironmentRaw(std::int64_t environmentId);
    std::vector<db::Environment> getPendingEnvironments(std::int64_t workspaceId);
    std::vector<db::Environment> getPendingEnvironmentDeletes(std::int64_t workspaceId);
    std::vector<db::EnvironmentVariable> getPendingVariables(std::int64_t workspaceId);
    db::WatchSubscription watchPendingEnvironmentCount(std::int64_t workspaceId,
                                                       std::function<void(std::int64_t)> onCount);
    db::WatchSubscription watchPendingEnvironmentVariableCount(std::int64_t workspaceId,
                                                               std::function<void(std::int64_t)> onCount);
    void markEnvironmentAsSynced(std::int64_t environmentId, const std::optional<std::string>& name);
    void markVariableAsSynced(std::int64_t variableId, const std::optional<std::string>& key);
    void replaceEnvironmentId(std::int64_t localId, std::int64_t serverId, const std::optional<std::string>& name);
    void replaceVariableId(std::int64_t localId, std::int64_t serverId, const std::optional<std::string>& key);
    void hardDeleteEnvironment(std::int64_t environmentId);
    void hardDeleteVariable(std::int64_t variableId);
    void setInitialEnvironmentLoadCompleted(std::int64_t workspaceId);
    void updateEnvironmentSyncVersion(std::int64_t workspaceId, std::int64_t version);
    std::int64_t getEnvironmentSyncVersion(std::int64_t workspaceId);

    // ---- encryption keys ----
    std::optional<db::Bytes> getEncryptionKey(std::int64_t workspaceId);
    std::optional<db::EncryptionKey> getEncryptionKeyByVersion(std::int64_t workspaceId, std::int64_t keyVersion);
    std::vector<std::int64_t> getAvailableKeyVersions(std::int64_t workspaceId);
    // `keys` in delivery order: (version, 32 key bytes).
    void storeEncryptionKeyVersions(std::int64_t workspaceId,
                                    const std::vector<std::pair<std::int64_t, db::Bytes>>& keys,
                                    std::int64_t currentVersion);
    void deleteEncryptionKey(std::int64_t workspaceId);

    // ---- workspace content and rows ----
    void resetWorkspaceContent(std::int64_t workspaceId);
    std::vector<db::Workspace> getAllWorkspaces();
    std::vector<db::Workspace> getWorkspacesByOrgId(std::optional<std::int64_t> orgId);
    std::optional<db::Workspace> getWorkspace(std::int64_t workspaceId);
    void hardDeleteWorkspaceById(std::int64_t workspaceId);

private:
    db::Connection openConnection();
    // Goes through the supplied clock, so tests can fix the times that are written.
    db::DateTime now() const { return db::DateTime::fromTimePoint(clock_->now()); }
    // The companion must carry workspaceId, the primary key by which the row is found or created.
    void upsertSyncStatus(const db::WorkspaceSyncStatusCompanion& companion);
    // The SQL must return an integer as the first value of its first row, and `tables` must name
    // each table it reads, or the count can go stale.
    db::WatchSubscription watchCount(std::string sql, std::vector<db::SqlValue> params, std::set<std::string> tables,
                                     std::function<void(std::int64_t)> onCount);

    WorkspaceType type_;
    std::string identifier_;
    // Declared before clock_, which is initialized from it; members are initialized in order of
    // declaration.
    Options options_;
    // Taken from options_ after the null check in the constructor, so now() needs none.
    const Clock* clock_;
    // Declared last so that it is destroyed first: its opening callback reaches the members above
    // through the captured `this`. For the same reason the object must stay at one address.
    db::Database db_;
};

// Puts the three columns of a row confirmed by the server into a companion of any synced table:
// "synced", no pending operation, last synced at `at`.
template <class Companion>
Companion& markedSynced(Companion& change, const db::DateTime& at) {
    // Assigning makes a field present, so these three join whatever the caller has already set.
    // Nothing is stored until the companion is passed to an update.
    change.syncStatus = std::string("synced");
    change.pendingSyncOperation = std::string("none");
    change.lastSyncedAt = std::optional<db::DateTime>(at);
    return change;
}

// The last-synced snapshot of a tree node (the base of later three-way merges): built from
// the change data that was pushed, or from the row when there is none.
std::string buildNodeSyncSnapshot(const db::Node& node, const std::optional<tolvo::common::OrderedJson>& changeData,
                                  std::int64_t version);

}  // namespace tolvo
