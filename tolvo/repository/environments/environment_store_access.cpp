/*
 * Obtains the open workspace database or fails with StateError, draws new ids and builds escaped
 * LIKE patterns.
 */
#include "repository/environments/environment_store_access.h"

#include "data/database_error.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::environment_store {

std::shared_ptr<WorkspaceDatabase> open(const DatabaseGetter& getter) {
    // Calling an empty std::function would throw bad_function_call; this way it ends in the same
    // StateError as a null database.
    auto database = getter ? getter() : nullptr;
    if (!database) throw StateError(kNoWorkspaceMessage);
    return database;
}

std::int64_t newId() {
    if (!SnowflakeIDGenerator::isInitialized()) {
        throw std::runtime_error(
            "SnowflakeIDGenerator not initialized. Call initialize() or initializeFromStorage() first.");
    }
    return SnowflakeIDGenerator::instance()->generate();
}

std::string containsPattern(std::string_view text) {
    std::string pattern = "%";
    for (const char c : text) {
        // "50%" becomes "%50\%%".
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

}  // namespace tolvo::environment_store
