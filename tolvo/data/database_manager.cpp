#include "data/database_manager.h"

#include "core/installed_instance.h"
#include "data/database_error.h"

namespace tolvo {

namespace {

AccountDatabaseFactory& defaultFactory() {
    static AccountDatabaseFactory factory = []() -> std::shared_ptr<AccountDatabase> {
        throw StateError("The account database is not available in this build.");
    };
    return factory;
}

constexpr const char* kPersonalNotInitialized = "Personal database not initialized. Call initializeForUser() first.";

}  // namespace

DatabaseManager& DatabaseManager::instance() {
    if (auto* installed = InstalledInstance<DatabaseManager>::installed()) return *installed;
    static DatabaseManager manager([] { return defaultFactory()(); }, DatabaseLog::shared());
    return manager;
}

void DatabaseManager::install(DatabaseManager* object) {
    InstalledInstance<DatabaseManager>::install(object);
}

void DatabaseManager::setDefaultAccountDatabaseFactory(AccountDatabaseFactory factory) {
    defaultFactory() = std::move(factory);
}

DatabaseManager::DatabaseManager(AccountDatabaseFactory accountFactory, DatabaseLog& log)
    : accountFactory_(std::move(accountFactory)), log_(log) {}

std::shared_ptr<AccountDatabase> DatabaseManager::authDb() {
    std::lock_guard lock(mutex_);
    if (!authDb_) authDb_ = accountFactory_();
    return authDb_;
}

std::shared_ptr<WorkspaceDatabase> DatabaseManager::currentDb() const {
    std::lock_guard lock(mutex_);
    if (!current_)
        throw StateError("No active workspace database. Call switchToPersonal() or switchToOrganization() first.");
    return current_;
}

std::shared_ptr<WorkspaceDatabase> DatabaseManager::currentDbOrNull() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void DatabaseManager::setCurrentDb(std::shared_ptr<WorkspaceDatabase> db) {
    std::lock_guard lock(mutex_);
    current_ = std::move(db);
}

void DatabaseManager::closeAllOrgDatabases() {
    std::vector<std::shared_ptr<WorkspaceDatabase>> open;
    {
        std::lock_guard lock(mutex_);
        for (const auto& id : orgIds_) open.push_back(orgDatabases_[id]);
    }
    for (const auto& db : open) db->closeConnection();
    {
        std::lock_guard lock(mutex_);
        orgDatabases_.clear();
        orgIds_.clear();
    }
    log_.debug("closeAllOrgDatabases", "Closed all organization databases");
}

void DatabaseManager::logout() {
    log_.info("logout", "Logging out...");
    closeAllOrgDatabases();
    authDb()->clearUserData();
    setCurrentDb(nullptr);
    log_.info("logout", "Logout complete");
}

std::shared_ptr<WorkspaceDatabase> DatabaseManager::personalDb() const {
    throw StateError(kPersonalNotInitialized);
}

void DatabaseManager::switchToPersonal() {
    throw StateError(kPersonalNotInitialized);
}

void DatabaseManager::switchToOrganization(const std::string& orgId) {
    throw StateError("Cannot switch to organization " + orgId + ": " + kPersonalNotInitialized);
}

void DatabaseManager::deleteOrgDatabase(const std::string&) {
    log_.warning("deleteOrgDatabase", "Cannot delete org database: Personal database not initialized");
}

}  // namespace tolvo
