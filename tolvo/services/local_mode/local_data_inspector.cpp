/*
 * Counts the rows a local-mode database holds and turns the counts into one line of text. inspect
 * fills a LocalDataSummary with one count per kind of row, then logs summary() and returns the
 * struct. The caller can ask isEmpty() whether there is anything to import. A count that throws
 * ends the whole inspection, and the result is then all zeros, the same as for an empty database.
 */
#include "services/local_mode/local_data_inspector.h"

#include <vector>

#include "core/logging/app_logger.h"
#include "services/local_mode/hidden_collections.h"

namespace tolvo {

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger::shared().scoped("import", "LocalMode");
    return logger;
}

std::string countText(std::int64_t count, const std::string& singular, const std::string& plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace

// Tests with < 1 rather than == 0, matching summary(), which skips counts of zero or less: when
// this is true, the text is "No data".
bool LocalDataSummary::isEmpty() const {
    return collectionCount < 1 && requestCount < 1 && folderCount < 1 && environmentCount < 1 && variableCount < 1 &&
           presetCount < 1 && historyCount < 1;
}

std::string LocalDataSummary::summary() const {
    struct Part {
        std::int64_t count;
        const char* singular;
        const char* plural;
    };
    const std::vector<Part> parts{{collectionCount, "collection", "collections"},
                                  {requestCount, "request", "requests"},
                                  {folderCount, "folder", "folders"},
                                  {environmentCount, "environment", "environments"},
                                  {variableCount, "variable", "variables"},
                                  {presetCount, "preset", "presets"},
                                  {historyCount, "history entry", "history entries"}};
    std::string text;
    for (const auto& p : parts) {
        // With 2 collections, 1 environment and zeros elsewhere, five parts are skipped here and
        // the text becomes "2 collections, 1 environment".
        if (p.count <= 0) continue;
        if (!text.empty()) text += ", ";
        text += countText(p.count, p.singular, p.plural);
    }
    return text.empty() ? "No data" : text;
}

std::int64_t LocalDataInspector::countNodes(WorkspaceDatabase& database, const std::string& type, bool excludeHidden) {
    // The type and the two hidden names are bound as parameters, not joined into the SQL. Rows
    // with deleted_at set are left out either way.
    if (!excludeHidden) return database.nodes().count({.where = "type = ? AND deleted_at IS NULL", .params = {type}});
    return database.nodes().count(
        {.where = "type = ? AND deleted_at IS NULL AND name NOT IN (?, ?)",
         .params = {type, std::string(kUntitledCollectionName), std::string(kHistoryCollectionName)}});
}

LocalDataSummary LocalDataInspector::inspect(WorkspaceDatabase& database) {
    log().info("Inspecting local database for import data", {.function = "inspect"});
    try {
        LocalDataSummary s;
        // Only collections leave out the two hidden names. Folders and requests are counted
        // wherever they sit, so requestCount can be above zero while collectionCount is 0.
        s.collectionCount = countNodes(database, "collection", true);
        s.folderCount = countNodes(database, "folder");
        s.requestCount = countNodes(database, "request");
        s.environmentCount = database.environments().count({.where = "deleted_at IS NULL"});
        s.variableCount = database.environmentVariables().count({.where = "deleted_at IS NULL"});
        // Presets are counted without a deleted_at condition, unlike the other kinds.
        s.presetCount = database.runnerPresets().count();
        s.historyCount = database.responseHistory().count({.where = "deleted_at IS NULL"});
        log().info("Local data inspection complete: " + s.summary(), {.function = "inspect"});
        return s;
    } catch (const std::exception& e) {
        log().error(std::string("Failed to inspect local database: ") + e.what(),
                    {.function = "inspect", .error = LogError(e)});
        return {};
    }
}

}  // namespace tolvo
