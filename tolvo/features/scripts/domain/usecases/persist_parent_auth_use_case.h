#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/logging/app_logger.h"
#include "data/workspace_database.h"
#include "features/scripts/data/models/script_results.h"

namespace tolvo {

struct PersistParentAuthParams {
    std::optional<std::int64_t> collectionId;
    std::optional<std::int64_t> folderId;
    std::optional<ModifiedAuth> collectionAuth;
    std::optional<ModifiedAuth> folderAuth;
    std::shared_ptr<WorkspaceDatabase> database;
};

// Replaces the stored auth of the collection and of the innermost folder with what a
// pre-request script set. Writes auth_data and updated_at only.
class PersistParentAuthUseCase {
public:
    // False when writing one of the two failed.
    bool call(const PersistParentAuthParams& params) const;
    // The stored auth object for a script's auth, or nothing for an unknown kind.
    static std::optional<Json> storedAuthFor(const ModifiedAuth& auth);

private:
    void writeAuth(WorkspaceDatabase& db, std::int64_t nodeId, const ModifiedAuth& auth) const;
    AppLogger log_ = AppLogger().scoped("execution", "Scripts");
};

}  // namespace tolvo
