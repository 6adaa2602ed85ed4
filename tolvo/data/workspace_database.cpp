/*
 * Builds the database object for a local, personal or organization context and opens its encrypted
 * file. The factories reduce a context to a type and an identifier, and the constructor checks the
 * services and hands db_ a callback. That callback, openConnection, runs when a connection is
 * needed: it finds the file, gets the key, opens the file and applies the schema, in that order.
 */
#include "data/workspace_database.h"

#include "core/required.h"
#include "data/database_damage.h"
#include "data/workspace_files.h"
#include "data/workspace_schema.h"

namespace tolvo {

namespace {

std::string identifierFor(WorkspaceType type, std::string_view identifier) {
    // Whatever is passed for a local workspace is dropped, so local instances share one identifier
    // for file and key.
    return type == WorkspaceType::local ? std::string("local") : std::string(identifier);
}

}  // namespace

std::shared_ptr<WorkspaceDatabase> WorkspaceDatabase::local(Options options) {
    return std::make_shared<WorkspaceDatabase>(WorkspaceType::local, "local", std::move(options));
}

std::shared_ptr<WorkspaceDatabase> WorkspaceDatabase::personal(const std::string& userId, Options options) {
    return std::make_shared<WorkspaceDatabase>(WorkspaceType::personal, userId, std::move(options));
}

std::shared_ptr<WorkspaceDatabase> WorkspaceDatabase::organization(const std::string& orgId, const std::string& userId,
                                                                   Options options) {
    // Organization "7" and user "42" give "7_user_42", which keeps two users of one organization
    // apart.
    return std::make_shared<WorkspaceDatabase>(WorkspaceType::organization, orgId + "_user_" + userId,
                                               std::move(options));
}

WorkspaceDatabase::WorkspaceDatabase(WorkspaceType type, std::string identifier, Options options)
    : type_(type),
      identifier_(identifierFor(type, identifier)),
      options_(std::move(options)),
      clock_(&required(options_.clock, "WorkspaceDatabase: clock")),
      db_([this] { return openConnection(); }) {
    // Checked at construction so that a missing service fails right there, and openConnection can
    // dereference both pointers without a test.
    required(options_.keys, "WorkspaceDatabase: key service");
    required(options_.log, "WorkspaceDatabase: log");
}

std::filesystem::path WorkspaceDatabase::getDatabaseFile(WorkspaceType type, std::string_view identifier,
                                                         const Options& options) {
    const auto directory = options.directory ? options.directory() : applicationSupportDirectory();
    return directory / hashedFileName(type, identifier);
}

db::Connection WorkspaceDatabase::openConnection() {
    auto& keys = *options_.keys;
    auto& log = *options_.log;
    const auto file = getDatabaseFile(type_, identifier_, options_);
    const auto key = keys.getOrCreateWorkspaceKey(type_, identifier_);
    // A file that is there but does not open as it is, is damage, never a new database: opening
    // it would write an empty workspace over the user's.
    auto connection =
        DatabaseKeyService::openEncrypted(file, key, log, [&] { db::checkDatabaseFile(file, key, *clock_); });
    // Installed after the key statement, which therefore is not traced, and before the schema
    // steps, which are.
    if (options_.statementTrace) connection.traceStatements(options_.statementTrace);
    db::WorkspaceSchema::apply(connection);
    return connection;
}

}  // namespace tolvo
