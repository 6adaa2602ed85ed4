#pragma once

#include <functional>
#include <memory>

#include "data/workspace_database.h"

namespace tolvo {

inline constexpr const char* kNoWorkspaceLoadedMessage =
    "No workspace is currently loaded. Reopen a workspace in Tolvo and retry.";

// Gives the workspace database that is open now. Repositories call it before every statement and
// keep no database of their own, so a context switch takes effect at the next call. It fails (or
// returns null) when no workspace is open.
using WorkspaceDatabaseGetter = std::function<std::shared_ptr<WorkspaceDatabase>()>;

// A getter over one fixed database (tests, tools, imports handed their database).
WorkspaceDatabaseGetter fixedWorkspaceDatabase(std::shared_ptr<WorkspaceDatabase> database);

// Calls a getter; a null answer fails with the no-workspace StateError. The getter is required
// (the composition root hands out the workspace context manager's); an empty one throws
// std::invalid_argument.
class WorkspaceDatabaseAccess {
public:
    explicit WorkspaceDatabaseAccess(WorkspaceDatabaseGetter getter);

    std::shared_ptr<WorkspaceDatabase> operator()() const;
    const WorkspaceDatabaseGetter& getter() const { return getter_; }

private:
    WorkspaceDatabaseGetter getter_;
};

}  // namespace tolvo
