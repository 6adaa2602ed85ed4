/*
 * Opens, probes, repairs and deletes the local-mode database file, sharing one cached connection
 * among its callers. initializeLocalMode and ensureOpen both reuse that connection if it still
 * answers a trivial query, and otherwise go through openNew. They differ in what follows: the
 * first throws when the open fails and makes sure a workspace row exists, while the second answers
 * null for a failed probe and adds no row. The methods that move or delete files first take the
 * connection out of the cache and close it.
 */
#include "services/local_mode/local_mode_service.h"

#include "core/required.h"
#include "data/database_damage.h"
#include "data/database_error.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo {

namespace {

// Answers whether the database opens and runs a statement.
bool answers(WorkspaceDatabase& database, std::string* error = nullptr) {
    // A connection closed elsewhere still has a live object behind its pointer, so a null check is
    // not enough and a real statement has to run. The error text is written only on failure.
    try {
        database.database().query("SELECT 1");
        return true;
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
}

void removeIfExists(const std::filesystem::path& file) {
    if (std::filesystem::exists(file)) std::filesystem::remove(file);
}

}  // namespace

LocalModeService::LocalModeService(WorkspaceDatabase::Options options, const Clock& clock)
    : options_(std::move(options)), clock_(clock), log_(AppLogger::shared().scoped("lifecycle", "LocalMode")) {
    // The options get the address of the caller's clock, which the service itself holds by
    // reference, so that clock must outlive the service.
    if (options_.clock == nullptr) options_.clock = &clock_;
    required(options_.keys, "LocalModeService: key service");
    required(options_.log, "LocalModeService: log");
}

std::shared_ptr<WorkspaceDatabase> LocalModeService::initializeLocalMode() {
    // Handlers are tried from top to bottom. The two specific errors come first so that they pass
    // through unchanged, and only other database errors reach the translation below.
    try {
        return openLocalMode();
    } catch (const db::DatabaseUnavailableError&) {
        throw;
    } catch (const db::DatabaseDamagedError&) {
        throw;
    } catch (const db::DatabaseError& e) {
        // A lock, a full disk or a refusal met past the first look (making the schema, the
        // built-in workspace) is told as what it is, not as a failure without a cause.
        if (const auto cause = db::unavailableCause(e.code(), localDbFile()))
            throw db::DatabaseUnavailableError(*cause, localDbFile(), e.what(), e.code());
        throw;
    }
}

std::shared_ptr<WorkspaceDatabase> LocalModeService::openLocalMode() {
    log_.info("Initializing local mode", {.function = "initializeLocalMode"});
    // An id generator that is already installed is kept; the offline one is set up only when there
    // is none.
    if (!SnowflakeIDGenerator::isInitialized()) SnowflakeIDGenerator::initializeOffline();
    std::shared_ptr<WorkspaceDatabase> database = cached_;
    // This drops the local pointer only. cached_ is replaced inside openNew, once the new
    // connection has answered.
    if (database && !answers(*database)) database.reset();
    if (!database) database = openNew(true);
    if (!database) throw StateError("Failed to open local database");
    // Runs for a reused connection too: clearLocalWorkspaceContents removes the workspace row but
    // leaves the connection cached, and the next initialization puts the row back here.
    ensureDefaultWorkspace(*database);
    log_.info("Local mode initialized successfully", {.function = "initializeLocalMode"});
    return database;
}

std::shared_ptr<WorkspaceDatabase> LocalModeService::ensureOpen() {
    if (cached_) {
        std::string error;
        if (answers(*cached_, &error)) return cached_;
        log_.debug("Cached local DB connection is closed, reopening: " + error, {.function = "ensureOpen"});
        cached_.reset();
    }
    // With false, a failed probe is logged and comes back as null, so callers must check the
    // result.
    return openNew(false);
}

// The file opens at the first statement; probing it here lets a file that cannot be opened
// (damaged, or encrypted under another key) answer none instead of failing later.
std::shared_ptr<WorkspaceDatabase> LocalModeService::openNew(bool throwDamage) {
    auto database = WorkspaceDatabase::local(options_);
    try {
        database->database().query("SELECT 1");
    } catch (const db::DatabaseDamagedError& damage) {
        log_.error(std::string("Local DB is damaged: ") + damage.what(),
                   {.function = "ensureOpen", .error = LogError(damage)});
        // The connection is closed before the failure is reported, and cached_ is not assigned on
        // this path, so a connection that failed its probe does not get into the cache.
        database->closeConnection();
        if (throwDamage) throw;
        return nullptr;
    } catch (const std::exception& e) {
        log_.error(std::string("Failed to open local DB: ") + e.what(),
                   {.function = "ensureOpen", .error = LogError(e)});
        database->closeConnection();
        if (throwDamage) throw;  // what went wrong is told, not a bare "failed to open"
        return nullptr;
    }
    // Reached only after the probe succeeded.
    cached_ = database;
    return cached_;
}

std::filesystem::path LocalModeService::setAsideDamagedDatabase() {
    // The exchange empties cached_ before closing, so the service no longer points at this
    // connection even if closing throws. The file must not be in use by it when it is moved.
    // Others holding the same shared_ptr keep the object, but its connection is closed.
    if (auto database = std::exchange(cached_, nullptr)) database->closeConnection();
    const auto kept = db::setAsideDamagedDatabase(localDbFile(), clock_);
    log_.info("Damaged local database set aside",
              {.function = "setAsideDamagedDatabase", .metadata = {{"kept", kept.string()}}});
    return kept;
}

void LocalModeService::discardDamagedLog() {
    // The connection goes first, because an open one would still be using the log that is about to
    // be dropped.
    if (auto database = std::exchange(cached_, nullptr)) database->closeConnection();
    db::discardDamagedLog(localDbFile());
    log_.info("Damaged write-ahead log of the local database dropped", {.function = "discardDamagedLog"});
}

void LocalModeService::ensureDefaultWorkspace(WorkspaceDatabase& database) {
    // Any workspace row is enough to stop here, whatever its id, so repeated calls add nothing.
    if (database.workspaces().count() > 0) return;
    log_.debug("Creating default local workspace", {.function = "_ensureDefaultWorkspace"});
    const auto now = db::DateTime::fromTimePoint(clock_.now());
    auto row = db::WorkspacesCompanion::insert("My Workspace", now);
    // The id is fixed rather than generated because clearLocalWorkspaceContents finds the row by
    // this same constant.
    row.id = kLocalWorkspaceId;
    row.description = std::optional<std::string>("Default workspace");
    row.isDefault = true;
    row.role = std::string("owner");
    row.syncStatus = std::string("local");
    row.workspaceType = std::string("non-shared");
    row.version = 1;
    row.pendingSyncOperation = std::string("none");
    row.updatedAt = now;
    database.workspaces().insert(row);
    log_.info("Default local workspace created", {.function = "_ensureDefaultWorkspace"});
}

std::filesystem::path LocalModeService::localDbFile() const {
    return WorkspaceDatabase::getDatabaseFile(WorkspaceType::local, "local", options_);
}

// Tells only that a file is at the path, not that it can be opened; ensureOpen answers that.
bool LocalModeService::isLocalDatabaseExists() const {
    return std::filesystem::exists(localDbFile());
}

void LocalModeService::deleteLocalDatabase() {
    log_.info("Deleting local database", {.function = "deleteLocalDatabase"});
    if (auto database = std::exchange(cached_, nullptr)) database->closeConnection();
    const auto file = localDbFile();
    if (std::filesystem::exists(file)) {
        std::filesystem::remove(file);
        log_.info("Local database file deleted", {.function = "deleteLocalDatabase"});
    }
    // SQLite reads a "-wal" file found beside a database when opening it, so leftovers must not
    // stay next to a new file of the same name. Both side files are removed even when the main
    // file was already gone.
    removeIfExists(file.string() + "-wal");
    removeIfExists(file.string() + "-shm");
}

void LocalModeService::clearLocalWorkspaceContents() {
    log_.info("Clearing local workspace contents", {.function = "clearLocalWorkspaceContents"});
    // Works only on a connection that is already cached and does not open the file for this.
    // Without one it returns normally, and whatever the file holds stays.
    if (!cached_) {
        log_.debug("Local DB not open, nothing to clear", {.function = "clearLocalWorkspaceContents"});
        return;
    }
    try {
        // The content goes before the row that owns it. If this call throws, the workspace row is
        // still there and the error reaches the caller.
        cached_->resetWorkspaceContent(kLocalWorkspaceId);
        cached_->workspaces().remove("id = ?", {kLocalWorkspaceId});
        log_.info("Local workspace contents cleared (file preserved)", {.function = "clearLocalWorkspaceContents"});
    } catch (const std::exception& e) {
        log_.error(std::string("Failed to clear local workspace contents: ") + e.what(),
                   {.function = "clearLocalWorkspaceContents", .error = LogError(e)});
        throw;
    }
}

void LocalModeService::forgetCachedConnection() {
    if (!cached_) return;
    log_.debug("Forgetting cached local DB reference (isolate closed externally)",
               {.function = "forgetCachedConnection"});
    // Only this service's reference goes; other holders keep the object alive. The next ensureOpen
    // finds the cache empty and opens a new connection.
    cached_.reset();
}

}  // namespace tolvo
