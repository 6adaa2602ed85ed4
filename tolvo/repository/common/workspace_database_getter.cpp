#include "repository/common/workspace_database_getter.h"

#include <mutex>

#include "data/database_manager.h"

namespace tolvo {

namespace {
std::mutex& defaultMutex() {
    static std::mutex mutex;
    return mutex;
}
WorkspaceDatabaseGetter& defaultGetter() {
    static WorkspaceDatabaseGetter getter;
    return getter;
}
}  // namespace

void setDefaultWorkspaceDatabaseGetter(WorkspaceDatabaseGetter getter) {
    std::lock_guard lock(defaultMutex());
    defaultGetter() = std::move(getter);
}

WorkspaceDatabaseGetter defaultWorkspaceDatabaseGetter() {
    // Resolved at each call, so repositories built before the manager still find it.
    return [] {
        WorkspaceDatabaseGetter current;
        {
            std::lock_guard lock(defaultMutex());
            current = defaultGetter();
        }
        if (current) return current();
        // The workspace context manager mirrors the database it holds open into the manager.
        auto database = DatabaseManager::instance().currentDbOrNull();
        if (!database) throw StateError(kNoWorkspaceLoadedMessage);
        return database;
    };
}

WorkspaceDatabaseGetter fixedWorkspaceDatabase(std::shared_ptr<WorkspaceDatabase> database) {
    return [database = std::move(database)] { return database; };
}

WorkspaceDatabaseAccess::WorkspaceDatabaseAccess(WorkspaceDatabaseGetter getter)
    : getter_(getter ? std::move(getter) : defaultWorkspaceDatabaseGetter()) {}

std::shared_ptr<WorkspaceDatabase> WorkspaceDatabaseAccess::operator()() const {
    auto database = getter_();
    if (!database) throw StateError(kNoWorkspaceLoadedMessage);
    return database;
}

}  // namespace tolvo
