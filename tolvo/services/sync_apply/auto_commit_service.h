#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/logging/sync_logger.h"
#include "model/json_read.h"
#include "repository/collections/collection_repository.h"
#include "repository/collections/node_change_committer.h"
#include "repository/common/workspace_database_getter.h"

namespace tolvo {

// Settles a node's sync state after a local edit: "pending_push" with the operation while the
// node differs from its last-synced snapshot, back to "synced" when an update restored it.
// Writes go by id within the node's own workspace. Synchronous, like the repository calling it.
class AutoCommitService : public NodeChangeCommitter {
public:
    // Throws std::invalid_argument when the getter or clock is missing.
    AutoCommitService(WorkspaceDatabaseGetter getter, const Clock* clock, SyncLogger logger = SyncLogger());

    // Throws the failure of a step after logging it.
    void commitNodeChange(const db::Node& node, const std::string& operation) override;

    static std::vector<std::string> syncableFields(const std::string& nodeType);
    static std::vector<std::string> calculateModifiedFields(const db::Node& node);
    static bool isVariablesDataModified(const std::string& localText, const Json& snapshotValue);
    static bool isAuthDataModified(const std::optional<std::string>& localAuth, const Json& snapshot);
    static std::string normalizeAuthType(std::string type);
    // Objects by members regardless of order, arrays by position, numbers by value.
    static bool deepEquals(const Json& a, const Json& b);

private:
    void updateState(WorkspaceDatabase& db, const db::Node& node, db::NodesCompanion change) const;

    WorkspaceDatabaseAccess database_;
    const Clock* clock_;
    SyncLogger logger_;
};

// A collection repository whose content updates are settled by an AutoCommitService over the
// same getter (unless the options already name a committer).
std::unique_ptr<CollectionRepository> makeAutoCommittingCollectionRepository(WorkspaceDatabaseGetter getter,
                                                                             CollectionRepositoryOptions options);

}  // namespace tolvo
