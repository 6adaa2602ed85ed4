/*
 * Copies the contents of a local database into one workspace of a target database under new ids.
 * importAll() first ties the local hidden collections to those the workspace already has, then
 * copies nodes, environments, variables, presets, history and request settings in one transaction.
 * The steps share one IDRemapper, so references between rows still meet after the copy. Collection
 * and environment names that clash in the workspace get a suffix from freeName(), and each such
 * change is kept in the result.
 */
#include "services/local_mode/local_data_import_service.h"

#include <nlohmann/json.hpp>

#include "common/json/bounded_json.h"
#include "core/logging/app_logger.h"
#include "repository/environments/sync_marks.h"
#include "services/local_mode/hidden_collections.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo {

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger::shared().scoped("import", "LocalMode");
    return logger;
}

constexpr const char* kLive = "deleted_at IS NULL";

// The one live hidden collection of that name, or none; more than one is an error.
std::optional<db::Node> hiddenCollection(WorkspaceDatabase& database, const char* name,
                                         std::optional<std::int64_t> workspaceId) {
    std::string where = "name = ? AND type = 'collection' AND deleted_at IS NULL";
    std::vector<db::SqlValue> params{std::string(name)};
    if (workspaceId) {
        where += " AND work_space_id = ?";
        params.emplace_back(*workspaceId);
    }
    const auto rows = database.nodes().select({.where = where, .params = params});
    // Picking one of two would send requests to an arbitrary collection. The lookup runs before
    // the transaction in importAll(), so this throw comes before a row is written.
    if (rows.size() > 1) {
        throw std::runtime_error("More than one " + std::string(name) + " collection found; cannot import");
    }
    return rows.empty() ? std::nullopt : std::optional<db::Node>(rows.front());
}

// Folders ordered so that every folder follows the folders above it.
std::vector<db::Node> parentsFirst(const std::vector<db::Node>& folders) {
    std::map<std::int64_t, const db::Node*> byId;
    for (const auto& f : folders) byId[f.id] = &f;
    std::set<std::int64_t> visited;
    std::vector<db::Node> ordered;
    std::function<void(const db::Node&)> visit = [&](const db::Node& folder) {
        // Marked before the parent is visited, which ends a loop in the parent links: with A under
        // B and B under A, visiting A visits B, finds A marked, and gives B, A. It also keeps a
        // folder from being added twice.
        if (!visited.insert(folder.id).second) return;
        if (folder.parentId) {
            // A parent not in the list, such as a collection, has no bearing on the order. Given C
            // under B, B under A, and A, the result is A, B, C whatever the input order.
            if (auto it = byId.find(*folder.parentId); it != byId.end()) visit(*it->second);
        }
        ordered.push_back(folder);
    };
    for (const auto& f : folders) visit(f);
    return ordered;
}

std::set<std::string> namesOf(const std::vector<db::Node>& nodes) {
    std::set<std::string> names;
    for (const auto& n : nodes) names.insert(n.name);
    return names;
}

// A preset's JSON list of node ids, with the ids of copied nodes replaced by their new ids and
// ids of nodes that were not copied left out. Text that is not such a list is kept as it is.
std::string remapIdList(const std::string& text, const IDRemapper& ids) {
    const auto list = common::parseJson<nlohmann::json>(text, false);
    if (!list.is_array()) return text;
    nlohmann::json out = nlohmann::json::array();
    // With 11 copied as 501 and 12 as 502, [11, "12", 99, "x"] becomes [501, "502", "x"]: 99 was
    // not copied and goes, "x" is no id and stays.
    for (const auto& item : list) {
        std::optional<std::int64_t> id;
        if (item.is_number_integer()) id = item.get<std::int64_t>();
        if (item.is_string()) {
            try {
                std::size_t used = 0;
                const auto s = item.get<std::string>();
                const auto v = std::stoll(s, &used);
                // Requires the whole string to be a number: "12a" stops after two characters and
                // stays as text. Text without a leading number, or a number too large, makes stoll
                // throw, with the same outcome.
                if (used == s.size()) id = v;
            } catch (const std::exception&) {
            }
        }
        if (!id) {
            out.push_back(item);
            continue;
        }
        // Uses find(), not remap(), which would make up a new id for a node that was not copied.
        // This relies on copyNodes() having run.
        if (const auto mapped = ids.find(*id)) {
            if (item.is_string()) {
                out.push_back(std::to_string(*mapped));
            } else {
                out.push_back(*mapped);
            }
        }
    }
    return out.dump();
}

// State of one import; it holds references to the databases and id map of a single importAll()
// call and must not outlive it. pinHiddenCollections() must come before copyNodes(), which asks
// for the pins, and copyNodes() before copyPresets(), which looks up the ids of copied nodes.
struct ImportRun {
    WorkspaceDatabase& local;
    WorkspaceDatabase& target;
    std::int64_t workspaceId;
    IDRemapper& ids;
    const LocalDataImportService& service;
    LocalDataImportResult result;

    void pinHiddenCollections() {
        for (const char* name : {kUntitledCollectionName, kHistoryCollectionName}) {
            const auto mine = hiddenCollection(local, name, std::nullopt);
            const auto theirs = hiddenCollection(target, name, workspaceId);
            // Without a counterpart in the workspace there is nothing to tie to, and copyNodes()
            // then copies the local hidden collection like any other.
            if (!mine || !theirs) continue;
            // The mapping leads folders and requests of the local collection to the existing one;
            // the mark tells copyNodes() not to insert the collection itself.
            ids.pin(mine->id, theirs->id);
            ids.markPinned(mine->id);
            log().debug("Force-mapped hidden collection \"" + std::string(name) + "\": " + std::to_string(mine->id) +
                            " -> " + std::to_string(theirs->id),
                        {.function = "importAll"});
        }
    }

    void insertNode(const db::Node& n, const std::string& name) {
        auto row = db::NodesCompanion::insert(n.type, name, n.uuid, workspaceId, n.createdAt, n.updatedAt);
        row.id = ids.remap(n.id);
        // Gives the same id the parent was inserted with, or that of the workspace's own
        // collection when the parent is pinned. A node without a parent stays without one.
        row.parentId = ids.remapOptional(n.parentId);
        row.description = n.description;
        row.requestJson = n.requestJson;
        row.authData = n.authData;
        row.isExpanded = n.isExpanded;
        row.sortOrder = n.sortOrder;
        row.prescript = n.prescript;
        row.postscript = n.postscript;
        row.variablesData = n.variablesData;
        row.lastResponseFilePath = std::optional<std::string>();
        markedAsNewForPush(row);
        // Must come after markedAsNewForPush(), so that the two values set here stand. A
        // collection may have no parent either but keeps its push marks.
        if (n.type != "collection" && !n.parentId) {
            // A draft of no collection (a new request not yet saved) stays on this device, as
            // it is in every workspace: the push never sends a node without a parent, so marked
            // for push it would wait in the pending changes for good.
            row.syncStatus = std::string("local");
            row.pendingSyncOperation = std::string("none");
        }
        target.nodes().insert(row);
    }

    void copyNodes() {
        const auto rows = local.nodes().select({.where = kLive, .orderBy = "type ASC"});
        std::vector<db::Node> collections, folders, requests;
        for (const auto& n : rows) {
            if (n.type == "collection") collections.push_back(n);
            if (n.type == "folder") folders.push_back(n);
            if (n.type == "request") requests.push_back(n);
        }
        // Read once from the target, then kept up to date by the loop, so two local collections
        // named "API" become "API" and "API (from local)" in an empty workspace.
        auto taken = namesOf(target.nodes().select(
            {.where = "type = 'collection' AND work_space_id = ? AND deleted_at IS NULL", .params = {workspaceId}}));

        for (const auto& c : collections) {
            const bool hidden = c.name == kUntitledCollectionName || c.name == kHistoryCollectionName;
            if (hidden && ids.isPinned(c.id)) continue;
            const auto name = service.freeName(c.name, taken);
            if (name != c.name) result.nameChanges.push_back({"collection", c.name, name});
            taken.insert(name);
            insertNode(c, name);
            ++result.collectionCount;
        }
        // Collections are in by now, and folders go before requests, so a copied parent is in the
        // table before the nodes it holds.
        for (const auto& f : parentsFirst(folders)) {
            insertNode(f, f.name);
            ++result.folderCount;
        }
        for (const auto& r : requests) {
            insertNode(r, r.name);
            ++result.requestCount;
        }
        log().debug("Imported nodes: " + std::to_string(result.collectionCount) + " collections, " +
                        std::to_string(result.folderCount) + " folders, " + std::to_string(result.requestCount) +
                        " requests",
                    {.function = "importAll"});
    }

    void copyEnvironments() {
        const auto rows = local.environments().select({.where = kLive});
        std::set<std::string> taken;
        for (const auto& e : target.environments().select(
                 {.where = "workspace_id = ? AND deleted_at IS NULL", .params = {workspaceId}})) {
            taken.insert(e.name);
        }
        for (const auto& e : rows) {
            const auto name = service.freeName(e.name, taken);
            if (name != e.name) result.nameChanges.push_back({"environment", e.name, name});
            taken.insert(name);
            auto row = db::EnvironmentsCompanion::insert(name, workspaceId);
            row.id = ids.remap(e.id);
            row.description = e.description;
            row.createdAt = e.createdAt;
            row.updatedAt = e.updatedAt;
            markedAsNewForPush(row);
            target.environments().insert(row);
        }
        result.environmentCount = static_cast<std::int64_t>(rows.size());
        log().debug("Imported " + std::to_string(rows.size()) + " environments", {.function = "importAll"});
    }

    void copyVariables() {
        const auto rows = local.environmentVariables().select({.where = kLive});
        for (const auto& v : rows) {
            // The remapped environment id is the one copyEnvironments() inserted, since both ask
            // the same map. `orderIndex` is kept, so the variables stay in their order.
            auto row = db::EnvironmentVariablesCompanion::insert(ids.remap(v.environmentId), v.orderIndex);
            row.id = ids.remap(v.id);
            row.variableKey = v.variableKey;
            row.type = v.type;
            row.initialValue = v.initialValue;
            row.currentValue = v.currentValue;
            row.description = v.description;
            row.visible = v.visible;
            row.createdAt = v.createdAt;
            row.updatedAt = v.updatedAt;
            markedAsNewForPush(row);
            target.environmentVariables().insert(row);
        }
        result.variableCount = static_cast<std::int64_t>(rows.size());
        log().debug("Imported " + std::to_string(rows.size()) + " environment variables", {.function = "importAll"});
    }

    void copyPresets() {
        // Takes each preset, without the deleted_at condition used for the other tables, and the
        // rows get no push marks here.
        const auto rows = local.runnerPresets().select();
        for (const auto& p : rows) {
            auto row = db::RunnerPresetsCompanion::insert(p.name, workspaceId, p.createdAt, p.updatedAt);
            row.id = ids.remap(p.id);
            row.collectionId = ids.remapOptional(p.collectionId);
            row.folderId = ids.remapOptional(p.folderId);
            row.description = p.description;
            row.executionMode = p.executionMode;
            row.delayBetweenRequests = p.delayBetweenRequests;
            row.parallelLimit = p.parallelLimit;
            // The two lists hold node ids inside JSON text, so they are rewritten item by item
            // instead of going through remapOptional().
            row.selectedRequestIdsData = remapIdList(p.selectedRequestIdsData, ids);
            row.requestOrderData = remapIdList(p.requestOrderData, ids);
            row.isDefault = p.isDefault;
            row.sortOrder = p.sortOrder;
            row.lastRunAt = p.lastRunAt;
            row.lastRunSuccessCount = p.lastRunSuccessCount;
            row.lastRunFailureCount = p.lastRunFailureCount;
            row.lastRunTotalCount = p.lastRunTotalCount;
            row.lastRunAvgResponseTime = p.lastRunAvgResponseTime;
            target.runnerPresets().insert(row);
        }
        result.presetCount = static_cast<std::int64_t>(rows.size());
        log().debug("Imported " + std::to_string(rows.size()) + " runner presets", {.function = "importAll"});
    }

    void copyHistory() {
        const auto rows = local.responseHistory().select({.where = kLive});
        for (const auto& h : rows) {
            db::ResponseHistoryCompanion row;
            row.id = ids.remap(h.id);
            row.collectionNodeId = ids.remapOptional(h.collectionNodeId);
            row.environmentId = ids.remapOptional(h.environmentId);
            row.workspaceId = std::optional<std::int64_t>(workspaceId);
            row.requestName = h.requestName;
            row.requestMethod = h.requestMethod;
            row.requestUrl = h.requestUrl;
            row.requestData = h.requestData;
            row.breadcrumbPath = h.breadcrumbPath;
            // Copies the path, not the file, so the local row and the new one name the same file.
            row.responseFilePath = h.responseFilePath;
            row.statusCode = h.statusCode;
            row.statusMessage = h.statusMessage;
            row.durationMs = h.durationMs;
            row.sizeKb = h.sizeKb;
            row.timestamp = h.timestamp;
            row.committedSnapshot = std::optional<std::string>();
            markedAsNewForPush(row);
            target.responseHistory().insert(row);
        }
        result.historyCount = static_cast<std::int64_t>(rows.size());
        log().debug("Imported " + std::to_string(rows.size()) + " history entries", {.function = "importAll"});
    }

    void copyRequestSettings() {
        const auto rows = local.requestSettings().select({.where = kLive});
        for (const auto& s : rows) {
            db::RequestSettingsCompanion row;
            row.id = ids.remap(s.id);
            row.requestId = ids.remapOptional(s.requestId);
            row.collectionId = ids.remapOptional(s.collectionId);
            row.inheritanceMode = s.inheritanceMode;
            row.settingsJson = s.settingsJson;
            row.createdAt = s.createdAt;
            row.updatedAt = s.updatedAt;
            markedAsNewForPush(row);
            target.requestSettings().insert(row);
        }
        log().debug("Imported " + std::to_string(rows.size()) + " request settings", {.function = "importAll"});
    }
};

}  // namespace

// An empty generator falls back to the shared snowflake one; a caller may pass its own, for
// example to get predictable ids.
IDRemapper::IDRemapper(Generator generate)
    : generate_(generate ? std::move(generate)
                         : Generator([] { return SnowflakeIDGenerator::instance()->generate(); })) {}

// Makes an id at the first request and repeats it after that: if 7 first gives 9001, later
// requests for 7 give 9001 too. One map serves all tables, so the same local id in two tables gets
// the same new id.
std::int64_t IDRemapper::remap(std::int64_t localId) {
    if (auto it = ids_.find(localId); it != ids_.end()) return it->second;
    const auto id = generate_();
    ids_.emplace(localId, id);
    return id;
}

std::optional<std::int64_t> IDRemapper::remapOptional(std::optional<std::int64_t> localId) {
    if (!localId) return std::nullopt;
    return remap(*localId);
}

std::optional<std::int64_t> IDRemapper::find(std::int64_t localId) const {
    if (auto it = ids_.find(localId); it != ids_.end()) return it->second;
    return std::nullopt;
}

// For "API" the tries are "API", "API (from local)", "API (from local 2)" and so on up to 100,
// then the clock's milliseconds as the number. The result is not added to `taken`; the caller must
// do that, or the next equal name gets the same answer.
std::string LocalDataImportService::freeName(const std::string& name, const std::set<std::string>& taken) const {
    if (!taken.contains(name)) return name;
    if (const auto first = name + " (from local)"; !taken.contains(first)) return first;
    for (int n = 2; n <= 100; ++n) {
        const auto candidate = name + " (from local " + std::to_string(n) + ")";
        if (!taken.contains(candidate)) return candidate;
    }
    return name + " (from local " + std::to_string(clock_.nowMs()) + ")";
}

LocalDataImportResult LocalDataImportService::importAll(WorkspaceDatabase& local, WorkspaceDatabase& target,
                                                        std::int64_t workspaceId) const {
    log().info("Starting local data import to workspace " + std::to_string(workspaceId), {.function = "importAll"});
    // A new map for each call, so a second import gives new ids and adds further copies rather
    // than updating the first ones.
    IDRemapper ids(ids_);
    ImportRun run{local, target, workspaceId, ids, *this, {}};
    run.pinHiddenCollections();
    // One transaction for all six steps, so a failure half way does not leave, for example,
    // environments without their variables.
    target.transaction([&] {
        run.copyNodes();
        run.copyEnvironments();
        run.copyVariables();
        run.copyPresets();
        run.copyHistory();
        run.copyRequestSettings();
    });
    log().info("Import complete: " + std::to_string(run.result.total()) + " entities imported",
               {.function = "importAll"});
    return run.result;
}

}  // namespace tolvo
