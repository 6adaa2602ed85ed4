#pragma once

#include <filesystem>
#include <memory>

#include "core/clock.h"
#include "core/logging/app_logger.h"
#include "data/workspace_database.h"

namespace tolvo {

// The signed-out way of working: one local-mode workspace database ("tolvo_local.db" in the
// application-support directory) holding the built-in workspace 1 "My Workspace". Keeps one
// cached connection to the file; the workspace context manager adopts it as the current
// database and tells the service to forget it once it has closed it.
//
// Statements block the caller (see WorkspaceDatabase). Failures are thrown.
class LocalModeService {
public:
    static constexpr std::int64_t kLocalWorkspaceId = 1;
    static constexpr const char* kFileName = "tolvo_local.db";

    // `options` need the key service and log (std::invalid_argument otherwise); their clock
    // defaults to `clock`.
    LocalModeService(WorkspaceDatabase::Options options, const Clock& clock);

    // Sets up the id generator for local mode when none is installed, opens the file and creates
    // the built-in workspace in an empty workspaces table. Throws db::DatabaseDamagedError when
    // the file is there but damaged (it is left as it is), db::DatabaseNotWritableError when its
    // folder or the file cannot be written, db::DatabaseUnavailableError when another program
    // holds it, its disk is full or the system refuses it, and the failure itself when it cannot
    // be opened otherwise.
    std::shared_ptr<WorkspaceDatabase> initializeLocalMode();
    // After damage: moves the damaged file and its side files aside, unchanged, so that the next
    // initializeLocalMode makes a new workspace beside them; returns where the file went.
    std::filesystem::path setAsideDamagedDatabase();
    // After a damaged write-ahead log (of which a copy was kept): drops it, so that the next
    // initializeLocalMode opens what the file itself holds.
    void discardDamagedLog();
    // The cached connection when it still answers, else a freshly opened one; null when the file
    // cannot be opened.
    std::shared_ptr<WorkspaceDatabase> ensureOpen();
    bool isLocalDatabaseExists() const;
    // Closes the cached connection and deletes the file and its "-wal" and "-shm" side files.
    void deleteLocalDatabase();
    // Empties workspace 1 and removes its row; the file and the connection stay.
    void clearLocalWorkspaceContents();
    // Drops the cached connection without closing it (its new owner closed it).
    void forgetCachedConnection();

    std::shared_ptr<WorkspaceDatabase> cachedDatabase() const { return cached_; }
    std::filesystem::path localDbFile() const;

private:
    std::shared_ptr<WorkspaceDatabase> openLocalMode();
    std::shared_ptr<WorkspaceDatabase> openNew(bool throwDamage);
    void ensureDefaultWorkspace(WorkspaceDatabase& database);

    WorkspaceDatabase::Options options_;
    const Clock& clock_;
    AppLogger log_;
    std::shared_ptr<WorkspaceDatabase> cached_;
};

}  // namespace tolvo
