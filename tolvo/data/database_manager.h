#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/account_database.h"
#include "data/database_log.h"
#include "data/workspace_database.h"

namespace tolvo {

// The process-wide holder of the account database and of the current workspace database. It
// opens and switches no workspace database itself: the workspace context manager registers the
// one it opened through `setCurrentDb` and clears it when it closes it.
class DatabaseManager {
public:
    static DatabaseManager& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(DatabaseManager* object);
    // The account database factory `instance` uses; set once at start-up, before first use.
    static void setDefaultAccountDatabaseFactory(AccountDatabaseFactory factory);

    DatabaseManager(AccountDatabaseFactory accountFactory, DatabaseLog& log);

    // Created through the factory on first read, then kept.
    std::shared_ptr<AccountDatabase> authDb();

    // Throws StateError when no workspace database is current.
    std::shared_ptr<WorkspaceDatabase> currentDb() const;
    std::shared_ptr<WorkspaceDatabase> currentDbOrNull() const;
    void setCurrentDb(std::shared_ptr<WorkspaceDatabase> db);

    void closeAllOrgDatabases();
    // Closes organization databases, clears the account user data, forgets the current database
    // (its owner closes it). A failure stops there and reaches the caller.
    void logout();

    // Kept for their callers; the manager holds no personal database and switches nothing.
    std::shared_ptr<WorkspaceDatabase> personalDb() const;
    void switchToPersonal();
    void switchToOrganization(const std::string& orgId);
    void deleteOrgDatabase(const std::string& orgId);

private:
    AccountDatabaseFactory accountFactory_;
    DatabaseLog& log_;
    mutable std::mutex mutex_;
    std::shared_ptr<AccountDatabase> authDb_;
    std::vector<std::string> orgIds_;
    std::map<std::string, std::shared_ptr<WorkspaceDatabase>> orgDatabases_;
    std::shared_ptr<WorkspaceDatabase> current_;
};

}  // namespace tolvo
