/*
 * Wraps the hook that yields the open workspace database, so a caller gets a non-null database or
 * an exception.
 */
#include "repository/common/workspace_database_getter.h"

#include "core/required.h"
#include "data/database_error.h"

namespace tolvo {

WorkspaceDatabaseGetter fixedWorkspaceDatabase(std::shared_ptr<WorkspaceDatabase> database) {
    // The lambda shares ownership: the database lives at least as long as a copy of the getter.
    return [database = std::move(database)] { return database; };
}

WorkspaceDatabaseAccess::WorkspaceDatabaseAccess(WorkspaceDatabaseGetter getter)
    : getter_(requiredHook(getter, "WorkspaceDatabaseAccess: database getter")) {}

std::shared_ptr<WorkspaceDatabase> WorkspaceDatabaseAccess::operator()() const {
    auto database = getter_();
    if (!database) throw StateError(kNoWorkspaceLoadedMessage);
    return database;
}

}  // namespace tolvo
