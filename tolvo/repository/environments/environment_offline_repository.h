#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "data/workspace_database.h"
#include "repository/common/workspace_database_getter.h"

namespace tolvo {

// The user's edits of environments and variables, made in the current workspace database first
// and marked for the environment push: "pending_push" with "create", "update" or "delete". A
// row that was never synchronised is removed at once when deleted; a synchronised one is
// hidden until the push has deleted it on the server. Calls block; failures are thrown.
class EnvironmentOfflineRepository {
public:
    static constexpr const char* kMissingEnvironmentMessage =
        "This environment no longer exists. The tab has been closed — please pick another environment.";

    EnvironmentOfflineRepository(WorkspaceDatabaseGetter database, const Clock& clock);

    db::Environment createEnvironmentOffline(const std::string& name, std::int64_t workspaceId);
    void updateEnvironmentOffline(std::int64_t environmentId, const std::string& name);
    void deleteEnvironmentOffline(std::int64_t environmentId);

    struct NewVariable {
        std::string initialValue{};
        std::string variableKey{};
        std::string type{};
        std::optional<bool> visible{};
        std::optional<std::string> currentValue{};
        std::optional<std::int64_t> orderIndex{};
    };
    // Fails with StateError kMissingEnvironmentMessage, after a DeleteEnvironment notice, when
    // the environment is gone.
    db::EnvironmentVariable createVariableOffline(std::int64_t environmentId, const NewVariable& variable);

    struct VariableChange {
        std::optional<bool> visible{};  // stored as given, also when null
        std::optional<std::string> key{};
        std::optional<std::string> type{};
        std::optional<std::string> initialValue{};
        std::optional<std::string> currentValue{};
    };
    void updateVariableOffline(std::int64_t variableId, const VariableChange& change);
    void deleteVariableOffline(std::int64_t variableId);

private:
    std::shared_ptr<WorkspaceDatabase> db() const { return database_(); }
    db::DateTime now() const { return db::DateTime::fromTimePoint(clock_.now()); }
    void markEnvironmentModified(WorkspaceDatabase& database, std::int64_t environmentId);

    WorkspaceDatabaseAccess database_;
    const Clock& clock_;
};

}  // namespace tolvo
