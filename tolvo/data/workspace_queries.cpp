/*
 * Implements the WorkspaceDatabase methods that read and store encryption keys, clear a
 * workspace's content and look up workspace rows. Each works through the table accessors, and the
 * two that change several rows in separate steps wrap them in one transaction, so a failure
 * partway leaves the earlier state.
 */
#include "data/workspace_database.h"

namespace tolvo {

using db::SqlValue;

std::optional<db::Bytes> WorkspaceDatabase::getEncryptionKey(std::int64_t workspaceId) {
    // The current version, else the highest one.
    const auto row = encryptionKeys().selectFirst(
        {.where = "workspace_id = ?", .params = {workspaceId}, .orderBy = "is_current DESC, key_version DESC"});
    if (!row) return std::nullopt;
    return row->encryptedKey;
}

std::optional<db::EncryptionKey> WorkspaceDatabase::getEncryptionKeyByVersion(std::int64_t workspaceId,
                                                                              std::int64_t keyVersion) {
    return encryptionKeys().selectFirst(
        {.where = "workspace_id = ? AND key_version = ?", .params = {workspaceId, keyVersion}});
}

std::vector<std::int64_t> WorkspaceDatabase::getAvailableKeyVersions(std::int64_t workspaceId) {
    std::vector<std::int64_t> versions;
    for (const auto& row : encryptionKeys().select(
             {.where = "workspace_id = ?", .params = {workspaceId}, .orderBy = "key_version DESC"})) {
        versions.push_back(row.keyVersion);
    }
    // Newest version first; empty when the workspace has no keys.
    return versions;
}

// Adds or replaces the given versions and keeps stored ones that are not in the list: with 1 and 2
// stored, passing only version 3 as current leaves 1 and 2 in place, no longer current. If
// currentVersion is not among the keys, no row ends up current and getEncryptionKey() falls back
// to the highest version.
void WorkspaceDatabase::storeEncryptionKeyVersions(std::int64_t workspaceId,
                                                   const std::vector<std::pair<std::int64_t, db::Bytes>>& keys,
                                                   std::int64_t currentVersion) {
    db_.transaction([&] {
        db::EncryptionKeysCompanion notCurrent;
        notCurrent.isCurrent = false;
        // Clear the flag on every row first, so that a version missing from the list cannot stay
        // current beside the new one.
        encryptionKeys().update(notCurrent, "workspace_id = ?", {workspaceId});
        const auto fetchedAt = now();
        for (const auto& [version, bytes] : keys) {
            db::EncryptionKeysCompanion row;
            row.workspaceId = workspaceId;
            row.keyVersion = version;
            row.encryptedKey = bytes;
            row.isCurrent = version == currentVersion;
            row.fetchedAt = fetchedAt;
            encryptionKeys().upsert(row);
        }
    });
}

void WorkspaceDatabase::deleteEncryptionKey(std::int64_t workspaceId) {
    encryptionKeys().remove("workspace_id = ?", {workspaceId});
}

// Empties a workspace but leaves its row in workspaces and its encryption keys, so the same id
// stays usable.
void WorkspaceDatabase::resetWorkspaceContent(std::int64_t workspaceId) {
    db_.transaction([&] {
        const std::vector<SqlValue> id{workspaceId};
        tabEntry().remove("workspace_id = ?", id);
        selectedEnvironment().remove("workspace_id = ?", id);
        selectedNode().remove("workspace_id = ?", id);
        workspaceActiveEnvironment().remove("workspace_id = ?", id);
        responseHistory().remove("workspace_id = ?", id);
        cookies().remove("workspace_id = ?", id);
        runnerPresets().remove("workspace_id = ?", id);
        // This table spells its column work_space_id, unlike the others here.
        nodes().remove("work_space_id = ?", id);
        const auto environmentIds = db_.query("SELECT id FROM environments WHERE workspace_id = ?", id);
        if (!environmentIds.empty()) {
            // Variables are matched through their environment, so they must go before the
            // environments they are looked up by.
            environmentVariables().remove("environment_id IN (SELECT id FROM environments WHERE workspace_id = ?)", id);
        }
        environments().remove("workspace_id = ?", id);
        workspaceSyncStatus().remove("workspace_id = ?", id);
    });
}

std::vector<db::Workspace> WorkspaceDatabase::getAllWorkspaces() {
    return workspaces().select({.orderBy = "name ASC"});
}

std::vector<db::Workspace> WorkspaceDatabase::getWorkspacesByOrgId(std::optional<std::int64_t> orgId) {
    // NULL needs its own query, because "org_id = NULL" matches no row in SQL.
    if (!orgId) return workspaces().select({.where = "org_id IS NULL AND deleted_at IS NULL", .orderBy = "name ASC"});
    return workspaces().select(
        {.where = "org_id = ? AND deleted_at IS NULL", .params = {*orgId}, .orderBy = "name ASC"});
}

std::optional<db::Workspace> WorkspaceDatabase::getWorkspace(std::int64_t workspaceId) {
    return workspaces().selectFirst({.where = "id = ?", .params = {workspaceId}});
}

// Removes the row itself, whereas a row marked through deleted_at stays in the table.
void WorkspaceDatabase::hardDeleteWorkspaceById(std::int64_t workspaceId) {
    workspaces().remove("id = ?", {workspaceId});
}

}  // namespace tolvo
