/*
 * Brings a workspace's SQLite file to the current schema and configures the connection. apply()
 * reads the version number kept in the file and then creates everything, upgrades step by step, or
 * only repairs one table. Schema changes run in a transaction together with the new version number
 * where that number changes, so a file is never left half upgraded. The table and index lists are
 * built once on first use and shared by the creation code and the public accessors. Connection
 * options come last, after any transaction has ended.
 */
#include "data/workspace_schema.h"

#include "data/database_error.h"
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

namespace tolvo::db {

namespace {

// Holds an index's name next to the statement that creates it. The name is repeated inside the
// statement, and the two must match, since indexNames() reports one while createSchema() runs the
// other.
struct IndexDefinition {
    std::string name;
    std::string statement;
};

// The order here is the order of creation. tableNames() is a separate list in the same order, so a
// new table has to be added to both.
const std::vector<std::string>& tableStatements() {
    static const std::vector<std::string> statements{WorkspacesTable::createTableStatement(),
                                                     WorkspaceMembersTable::createTableStatement(),
                                                     EnvironmentsTable::createTableStatement(),
                                                     WorkspaceActiveEnvironmentTable::createTableStatement(),
                                                     NodesTable::createTableStatement(),
                                                     EnvironmentVariablesTable::createTableStatement(),
                                                     CookiesTable::createTableStatement(),
                                                     ResponseHistoryTable::createTableStatement(),
                                                     RequestSettingsTable::createTableStatement(),
                                                     SelectedNodeTable::createTableStatement(),
                                                     SelectedEnvironmentTable::createTableStatement(),
                                                     TabEntryTable::createTableStatement(),
                                                     WorkspaceSyncStatusTable::createTableStatement(),
                                                     RunnerPresetsTable::createTableStatement(),
                                                     RunnerSchedulesTable::createTableStatement(),
                                                     EncryptionKeysTable::createTableStatement(),
                                                     AgentReadinessReportsTable::createTableStatement(),
                                                     McpAuditLogsTable::createTableStatement()};
    return statements;
}

// The statements have no IF NOT EXISTS, so running one against a file that already has the index
// fails. A new index listed here reaches new files only; existing files need a step in upgrade()
// and a higher version as well.
const std::vector<IndexDefinition>& indexDefinitions() {
    static const std::vector<IndexDefinition> indexes{
        {"idx_workspaces_org", "CREATE INDEX idx_workspaces_org ON workspaces (org_id)"},
        {"idx_workspaces_type_default",
         "CREATE INDEX idx_workspaces_type_default ON workspaces (workspace_type, is_default)"},
        {"idx_workspace_members_workspace",
         "CREATE INDEX idx_workspace_members_workspace ON workspace_members (workspace_id)"},
        {"idx_workspace_members_user_workspace",
         "CREATE INDEX idx_workspace_members_user_workspace ON workspace_members (user_id, workspace_id)"},
        {"idx_active_env_workspace",
         "CREATE INDEX idx_active_env_workspace ON workspace_active_environment (workspace_id)"},
        {"idx_nodes_workspace", "CREATE INDEX idx_nodes_workspace ON nodes (work_space_id)"},
        {"idx_nodes_parent", "CREATE INDEX idx_nodes_parent ON nodes (parent_id)"},
        {"idx_nodes_type", "CREATE INDEX idx_nodes_type ON nodes (type)"},
        {"idx_nodes_workspace_type", "CREATE INDEX idx_nodes_workspace_type ON nodes (work_space_id, type)"},
        {"idx_nodes_workspace_sync", "CREATE INDEX idx_nodes_workspace_sync ON nodes (work_space_id, sync_status)"},
        {"idx_environments_workspace", "CREATE INDEX idx_environments_workspace ON environments (workspace_id)"},
        {"idx_env_vars_environment", "CREATE INDEX idx_env_vars_environment ON environment_variables (environment_id)"},
        {"idx_cookies_domain_workspace", "CREATE INDEX idx_cookies_domain_workspace ON cookies (domain, workspace_id)"},
        {"idx_cookies_expires_enabled", "CREATE INDEX idx_cookies_expires_enabled ON cookies (expires, enabled)"},
        {"idx_cookies_name_domain", "CREATE INDEX idx_cookies_name_domain ON cookies (name, domain)"},
        {"idx_cookies_workspace", "CREATE INDEX idx_cookies_workspace ON cookies (workspace_id)"},
        {"idx_cookies_enabled_expires", "CREATE INDEX idx_cookies_enabled_expires ON cookies (enabled, expires)"},
        {"idx_cookies_workspace_enabled_expires",
         "CREATE INDEX idx_cookies_workspace_enabled_expires ON cookies (workspace_id, enabled, expires)"},
        {"idx_response_history_workspace",
         "CREATE INDEX idx_response_history_workspace ON response_history (workspace_id)"},
        {"idx_response_history_timestamp",
         "CREATE INDEX idx_response_history_timestamp ON response_history (timestamp)"},
        {"idx_response_history_workspace_timestamp",
         "CREATE INDEX idx_response_history_workspace_timestamp ON response_history (workspace_id, timestamp)"},
        {"idx_response_history_node",
         "CREATE INDEX idx_response_history_node ON response_history (collection_node_id)"},
        {"idx_request_settings_request", "CREATE INDEX idx_request_settings_request ON request_settings (request_id)"},
        {"idx_request_settings_collection",
         "CREATE INDEX idx_request_settings_collection ON request_settings (collection_id)"},
        {"idx_request_settings_inheritance",
         "CREATE INDEX idx_request_settings_inheritance ON request_settings (inheritance_mode)"},
        {"idx_tab_entry_workspace", "CREATE INDEX idx_tab_entry_workspace ON tab_entry (workspace_id)"},
        {"idx_tab_entry_order", "CREATE INDEX idx_tab_entry_order ON tab_entry (tab_order)"},
        {"idx_tab_entry_ws_source_type",
         "CREATE INDEX idx_tab_entry_ws_source_type ON tab_entry (workspace_id, source_id, tab_type)"},
        {"idx_tab_entry_ws_active", "CREATE INDEX idx_tab_entry_ws_active ON tab_entry (workspace_id, is_active)"},
        {"idx_workspace_sync_status_in_progress",
         "CREATE INDEX idx_workspace_sync_status_in_progress ON workspace_sync_status (sync_in_progress)"},
        {"idx_workspace_sync_status_workspace",
         "CREATE INDEX idx_workspace_sync_status_workspace ON workspace_sync_status (workspace_id, sync_in_progress)"},
        {"idx_runner_presets_workspace", "CREATE INDEX idx_runner_presets_workspace ON runner_presets (workspace_id)"},
        {"idx_runner_presets_collection",
         "CREATE INDEX idx_runner_presets_collection ON runner_presets (collection_id)"},
        {"idx_runner_presets_folder", "CREATE INDEX idx_runner_presets_folder ON runner_presets (folder_id)"},
        {"idx_runner_presets_default", "CREATE INDEX idx_runner_presets_default ON runner_presets (is_default)"},
        {"idx_runner_schedules_preset",
         "CREATE INDEX idx_runner_schedules_preset ON runner_schedules (preset_id, is_enabled)"},
        {"idx_runner_schedules_due",
         "CREATE INDEX idx_runner_schedules_due ON runner_schedules (workspace_id, is_enabled, next_run_at)"},
        {"idx_encryption_keys_workspace",
         "CREATE INDEX idx_encryption_keys_workspace ON encryption_keys (workspace_id)"},
        {"idx_encryption_keys_current",
         "CREATE INDEX idx_encryption_keys_current ON encryption_keys (workspace_id, is_current)"},
        {"idx_readiness_collection",
         "CREATE INDEX idx_readiness_collection ON agent_readiness_reports (collection_id)"},
        {"idx_readiness_workspace", "CREATE INDEX idx_readiness_workspace ON agent_readiness_reports (workspace_id)"},
        {"idx_readiness_collection_created",
         "CREATE INDEX idx_readiness_collection_created ON agent_readiness_reports (collection_id, created_at)"},
        {"idx_mcp_audit_timestamp_type",
         "CREATE INDEX idx_mcp_audit_timestamp_type ON mcp_audit_logs (timestamp, operation_type)"},
        {"idx_mcp_audit_workspace", "CREATE INDEX idx_mcp_audit_workspace ON mcp_audit_logs (workspace_id)"},
        {"idx_mcp_audit_tool_name", "CREATE INDEX idx_mcp_audit_tool_name ON mcp_audit_logs (tool_name)"},
        {"idx_mcp_audit_collection", "CREATE INDEX idx_mcp_audit_collection ON mcp_audit_logs (collection_id)"},
        {"idx_mcp_audit_collection_timestamp",
         "CREATE INDEX idx_mcp_audit_collection_timestamp ON mcp_audit_logs (collection_id, timestamp)"}};
    return indexes;
}

// SQLite keeps this integer in the file header, and it is 0 in a file where nobody has set it.
// apply() relies on that to recognise a new file.
std::int64_t userVersion(Connection& c) {
    const auto result = c.query("PRAGMA user_version;");
    return result.rows.empty() ? 0 : std::get<std::int64_t>(result.rows.front().front());
}

void writeVersion(Connection& c) {
    c.execute("PRAGMA user_version = " + std::to_string(WorkspaceSchema::version) + ";");
}

// Runs the steps and commits, or rolls back and passes the steps' exception on to the caller. The
// steps must not begin a transaction of their own, because SQLite does not nest BEGIN.
template <class F>
void inOneTransaction(Connection& c, F&& steps) {
    // IMMEDIATE takes the write lock now, so a conflict with another writer shows up here, before
    // any step has run, and not halfway through.
    c.execute("BEGIN IMMEDIATE");
    try {
        steps();
        // Inside the try block so that a failed commit is rolled back too.
        c.execute("COMMIT");
    } catch (...) {
        // SQLite may already have rolled back by itself after some errors, and then ROLLBACK
        // fails. That second error is swallowed so that the rethrow below still reports the
        // original one.
        try {
            c.execute("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

void createSchema(Connection& c) {
    // The tables come first in this list, so every index finds its table.
    for (const auto& statement : WorkspaceSchema::creationStatements()) c.execute(statement);
}

// Files written by earlier builds declare the active environment's reference with SET NULL on
// a NOT NULL column, which makes the active environment impossible to delete. Rebuilds that
// one small table with the cascading reference the schema now declares.
bool activeEnvironmentNeedsRepair(Connection& c) {
    const std::vector<SqlValue> params{std::string(WorkspaceActiveEnvironmentTable::name)};
    // sqlite_master stores the text of the CREATE statement, so the old reference can be
    // recognised by searching for its clause.
    const auto result = c.query("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", params);
    // Without the table there is nothing to rebuild.
    if (result.rows.empty()) return false;
    const auto* sql = std::get_if<std::string>(&result.rows.front().front());
    return sql != nullptr && sql->find("ON DELETE SET NULL") != std::string::npos;
}

// SQLite cannot change a foreign key on an existing column, so the table is created under a
// temporary name, filled, and swapped in for the old one. It must run inside a transaction:
// between the drop and the rename the file has no table of the proper name.
void repairActiveEnvironment(Connection& c) {
    std::string create = WorkspaceActiveEnvironmentTable::createTableStatement();
    const std::string table = quoted(WorkspaceActiveEnvironmentTable::name);
    const std::string rebuilt = quoted("workspace_active_environment_rebuilt");
    // Only the first occurrence, the name being created, is replaced. The statement must spell the
    // name exactly as quoted() does; otherwise find() returns npos and replace() throws
    // std::out_of_range.
    create.replace(create.find(table), table.size(), rebuilt);
    c.execute(create);
    // Columns are named on both sides, so the copy does not depend on their order in the old
    // table. A column added to this table later must be added to both lists, or its values are
    // lost in a rebuild.
    c.execute("INSERT INTO " + rebuilt +
              " (id, workspace_id, environment_id, updated_at) "
              "SELECT id, workspace_id, environment_id, updated_at FROM " +
              table);
    // The old table has to go before the rename, since its name is still taken until then.
    c.execute("DROP TABLE " + table);
    c.execute("ALTER TABLE " + rebuilt + " RENAME TO " + table);
    // Dropping the table also dropped its index. This repeats the entry in indexDefinitions(), so
    // a change to one must be made in the other.
    c.execute("CREATE INDEX idx_active_env_workspace ON workspace_active_environment (workspace_id)");
}

// Each step is guarded by the first version that includes it, so a file passes through every step
// it lacks, in order: from 1 runs both, from 2 runs only the second. A further step goes at the
// end, along with an increase of WorkspaceSchema::version.
void upgrade(Connection& c, std::int64_t from) {
    if (from < 2) c.execute("ALTER TABLE runner_presets DROP COLUMN stop_on_error");
    if (from < 3) {
        // The definition comes from the table class, so upgraded and new files declare the column
        // alike. SQLite accepts a NOT NULL column in ADD COLUMN only with a non-null default,
        // which limits what that definition can be.
        c.execute("ALTER TABLE " + quoted(WorkspacesTable::name) + " ADD COLUMN " +
                  WorkspacesTable::columnDefinition("sync_mode") + ";");
    }
}

// Apart from the journal mode, which WAL makes persistent in the file, these settings last only as
// long as the connection, so they are needed on every open.
void setConnectionOptions(Connection& c) {
    // SQLite does not enforce foreign keys unless asked to, and the cascading deletes depend on
    // this.
    c.execute("PRAGMA foreign_keys = ON");
    // Setting the journal mode returns a row with the resulting mode, as setting mmap_size below
    // returns the size, so both go through query().
    c.query("PRAGMA journal_mode = WAL");
    // Under WAL, NORMAL syncs at checkpoints and not at each commit: a power loss can undo the
    // latest commits but does not corrupt the file.
    c.execute("PRAGMA synchronous = NORMAL");
    c.execute("PRAGMA temp_store = MEMORY");
    // The value is in bytes, 256 * 1024 * 1024, and is an upper limit on the mapping.
    c.query("PRAGMA mmap_size = 268435456");
    // Every page read from an encrypted file is decrypted and checked, and reading a workspace's
    // tree or its import index reads every row: a page cache that holds a large workspace (up to
    // 64 MiB, filled only as pages are read) spares that work on every read after the first.
    c.execute("PRAGMA cache_size = -65536");
}

}  // namespace

const std::vector<std::string>& WorkspaceSchema::creationStatements() {
    static const std::vector<std::string> statements = [] {
        // This is a copy, so appending the index statements leaves the list in tableStatements()
        // unchanged.
        std::vector<std::string> all = tableStatements();
        for (const auto& index : indexDefinitions()) all.push_back(index.statement);
        return all;
    }();
    return statements;
}

// Written out by hand and not derived from the table classes; keep it in step with
// tableStatements().
const std::vector<std::string>& WorkspaceSchema::tableNames() {
    static const std::vector<std::string> names{"workspaces",
                                                "workspace_members",
                                                "environments",
                                                "workspace_active_environment",
                                                "nodes",
                                                "environment_variables",
                                                "cookies",
                                                "response_history",
                                                "request_settings",
                                                "selected_node",
                                                "selected_environment",
                                                "tab_entry",
                                                "workspace_sync_status",
                                                "runner_presets",
                                                "runner_schedules",
                                                "encryption_keys",
                                                "agent_readiness_reports",
                                                "mcp_audit_logs"};
    return names;
}

const std::vector<std::string>& WorkspaceSchema::indexNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        // Taken from the list that also supplies the statements, so an index added there appears
        // here without further work.
        for (const auto& index : indexDefinitions()) all.push_back(index.name);
        return all;
    }();
    return names;
}

// Chooses by the stored version: 0 creates the schema, 1 and 2 are upgraded to 3, 3 is only
// checked for the old reference, and a higher number such as 4 goes straight to the connection
// options. An exception from any step leaves the options unset, so the caller should not go on
// using the connection.
void WorkspaceSchema::apply(Connection& c) {
    const auto found = userVersion(c);
    if (found == 0) {
        inOneTransaction(c, [&] {
            createSchema(c);
            // Written in the same transaction as the tables. If creation fails, the file still
            // reads as version 0 and the next open starts afresh.
            writeVersion(c);
        });
    } else if (found < version) {
        inOneTransaction(c, [&] {
            upgrade(c, found);
            // The upgrade steps do not touch this table, so it is checked separately, before the
            // version is written.
            if (activeEnvironmentNeedsRepair(c)) repairActiveEnvironment(c);
            writeVersion(c);
        });
    } else if (found == version && activeEnvironmentNeedsRepair(c)) {
        // The version number does not reveal the old reference, so files at the current version
        // are tested on each open. The version is already right and is not written again.
        inOneTransaction(c, [&] { repairActiveEnvironment(c); });
    }
    // Must stay after the transactions: SQLite ignores a change to foreign_keys inside one and
    // refuses the switch to WAL there. Enabling foreign keys earlier would also make DROP TABLE in
    // the repair delete the rows first, with the foreign key actions that brings.
    setConnectionOptions(c);
}

}  // namespace tolvo::db
