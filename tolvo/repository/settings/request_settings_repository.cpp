/*
 * Stores request settings for the system, collections and requests as rows of one table, reads
 * those held by tabs, and resolves them into the settings that apply. getEffectiveSettings finds
 * the collection, asks the cache, and on a miss lets resolve load the levels and merge them by
 * section mode. The cache belongs to one database at a time and is emptied by each successful save
 * or delete here. Most plain getters log a failure and fall back, the "OrThrow" readers pass it
 * on, and the row writers log and rethrow.
 */
#include "repository/settings/request_settings_repository.h"

#include "core/logging/app_logger.h"
#include "core/required.h"
#include "repository/common/entity_ids.h"
#include "repository/common/node_walks.h"
#include "repository/settings/request_settings_merge.h"

namespace tolvo {

namespace {

const AppLogger& settingsLogger() {
    static const AppLogger logger = AppLogger::shared().scoped("data", "Request");
    return logger;
}

// `function` is only log text and need not equal the C++ name, as "_saveSystemSettings" shows.
void warn(const char* function, const std::string& message, const std::exception& e) {
    settingsLogger().warning(message, {.function = std::string(function), .error = LogError(e)});
}

std::string idText(std::optional<std::int64_t> id) {
    return id ? std::to_string(*id) : "null";
}

// Derives the overall mode from the sections before a row is saved. A row stored as "override"
// with no overriding section would be taken for an old record by upgradeLegacyOverride, which
// would then switch on all six sections.
InheritanceMode storedMode(const RequestSettingsModel& settings) {
    return settings.sectionModes.hasOverrides() ? InheritanceMode::override : InheritanceMode::system;
}

constexpr const char* kSystemWhere = "request_id IS NULL AND collection_id IS NULL";

}  // namespace

// The clock is required and kept as a pointer, so it must outlive the repository. The tab
// repository is optional.
RequestSettingsRepository::RequestSettingsRepository(WorkspaceDatabaseGetter database,
                                                     std::shared_ptr<TabEntryRepository> tabs, const Clock* clock)
    : database_(std::move(database)),
      tabs_(std::move(tabs)),
      clock_(&required(clock, "RequestSettingsRepository: clock")) {
    // Uses the member, since the `database` parameter has already been moved from.
    if (!tabs_) tabs_ = std::make_shared<TabEntryRepository>(database_.getter());
}

// ---- cache ----

std::optional<RequestSettingsModel> RequestSettingsRepository::cached(const std::shared_ptr<WorkspaceDatabase>& db,
                                                                      const std::string& key) {
    std::lock_guard lock(cacheMutex_);
    // The first lookup with another database empties the cache and adopts that database. Ids from
    // two databases may coincide, so entries must not survive the change. An expired database
    // locks to null and so counts as changed too.
    if (cacheDatabase_.lock() != db) {
        cache_.clear();
        cacheDatabase_ = db;
    }
    auto it = cache_.find(key);
    if (it == cache_.end()) return std::nullopt;
    return it->second;
}

void RequestSettingsRepository::store(const std::shared_ptr<WorkspaceDatabase>& db, const std::string& key,
                                      const RequestSettingsModel& settings) {
    std::lock_guard lock(cacheMutex_);
    // Only a lookup adopts a database, so cached must run before store with the same handle. If
    // another lookup has switched databases in between, the result is dropped here, though the
    // caller still gets it.
    if (cacheDatabase_.lock() != db) return;  // the database changed while this resolution ran
    cache_[key] = settings;
}

// Empties everything instead of picking keys, because one system or collection row can have gone
// into many merged entries.
void RequestSettingsRepository::invalidateCache() {
    std::lock_guard lock(cacheMutex_);
    cache_.clear();
}

// ---- effective settings ----

RequestSettingsModel RequestSettingsRepository::getEffectiveSettings(const EffectiveSettingsQuery& query) {
    // The collection is looked up before the cache, as it is part of the key; a request moved to
    // another collection thus gets a new entry. The call may stand outside the try because
    // findCollectionIdForNode catches its own failures.
    std::optional<std::int64_t> collectionId = query.collectionId;
    if (!collectionId && query.requestId) collectionId = findCollectionIdForNode(*query.requestId);
    try {
        const auto db = database_();
        const std::string key = cacheKey(query, collectionId);
        if (auto hit = cached(db, key)) return *hit;
        // The cache lock is not held while resolving: reading the system level may save defaults,
        // which calls invalidateCache and takes that lock.
        auto merged = resolve(query, collectionId);
        store(db, key, merged);
        return merged;
    } catch (const std::exception& e) {
        warn("getEffectiveSettings", "Error resolving effective settings", e);
        // This fallback is not stored, so the next call tries the full resolution again.
        return getSystemSettings();
    }
}

std::optional<RequestSettingsModel> RequestSettingsRepository::cachedEffectiveSettings(
    const EffectiveSettingsQuery& query) {
    // Without the collection id the key cannot be built short of walking the node tree, which this
    // lookup avoids. It answers "not cached" even if getEffectiveSettings has stored an entry for
    // the request.
    if (!query.collectionId && query.requestId) return std::nullopt;
    try {
        return cached(database_(), cacheKey(query, query.collectionId));
    } catch (const std::exception&) {
        return std::nullopt;  // no database: getEffectiveSettings says why
    }
}

// Absent ids are spelled out, so they cannot be confused with 0. Workspace 1, request 7 and
// collection 3 without a source give "ws:1-req:7-col:3-eph:null".
std::string RequestSettingsRepository::cacheKey(const EffectiveSettingsQuery& query,
                                                std::optional<std::int64_t> collectionId) {
    return "ws:" + idText(query.workspaceId) + "-req:" + idText(query.requestId) + "-col:" + idText(collectionId) +
           "-eph:" + idText(query.ephemeralSourceId);
}

RequestSettingsModel RequestSettingsRepository::resolve(const EffectiveSettingsQuery& query,
                                                        std::optional<std::int64_t> collectionId) {
    // Loads the system level first, then the request level, then the collection. Records from rows
    // and tabs are upgraded before merging, because the merge ignores the overall mode.
    const auto system = getSystemSettings();
    std::optional<RequestSettingsModel> request;
    if (query.requestId) {
        request = getRequestSettings(*query.requestId);
        // A stored row wins over the tab's settings, which are looked up with the request id as
        // source id. getRequestSettings also returns nothing after a failed read, so the tab is
        // tried in that case too.
        if (!request && query.workspaceId) request = ephemeralOrNull(*query.requestId, *query.workspaceId);
        request = RequestSettingsMerge::upgradeLegacyOverride(request);
    } else if (query.ephemeralSourceId) {
        // The source id counts only when the query has no request id, and gives nothing without a
        // workspace id.
        if (query.workspaceId) request = ephemeralOrNull(*query.ephemeralSourceId, *query.workspaceId);
        request = RequestSettingsMerge::upgradeLegacyOverride(request);
        settingsLogger().debug("Ephemeral settings lookup: sourceId=" + std::to_string(*query.ephemeralSourceId) +
                               ", found=" + (request ? "true" : "false") + ", timeout=" +
                               (request ? std::to_string(request->httpConfiguration.requestTimeout) : "null") + "s");
    }
    std::optional<RequestSettingsModel> collection;
    if (collectionId) collection = RequestSettingsMerge::upgradeLegacyOverride(getCollectionSettings(*collectionId));

    // With no request record the collection is merged over the system; with neither, the system's
    // settings apply unchanged.
    RequestSettingsModel merged = request      ? RequestSettingsMerge::threeTier(collection, *request, system)
                                  : collection ? RequestSettingsMerge::twoTier(*collection, system)
                                               : system;
    settingsLogger().debug(std::string("Effective settings resolved: sslVerification=") +
                           (merged.securityConfiguration.sslVerification ? "true" : "false") +
                           ", timeout=" + std::to_string(merged.httpConfiguration.requestTimeout) + "s");
    return merged;
}

// The walk upwards is bounded by kMaxCollectionWalk. A failure is logged and reads as "no
// collection", so the collection level then drops out of the merge.
std::optional<std::int64_t> RequestSettingsRepository::findCollectionIdForNode(std::int64_t nodeId) {
    try {
        return findCollectionAbove(*database_(), nodeId, kMaxCollectionWalk);
    } catch (const std::exception& e) {
        warn("_findCollectionIdForNode", "Error finding collection for node " + std::to_string(nodeId), e);
        return std::nullopt;
    }
}

// ---- system level ----

RequestSettingsModel RequestSettingsRepository::getSystemSettings() {
    try {
        // If several system rows exist, the most recently updated one counts.
        const auto rows =
            database_()->requestSettings().select({.where = kSystemWhere, .orderBy = "updated_at DESC", .limit = 1});
        if (rows.empty()) {
            RequestSettingsModel defaults;
            // Reading can therefore write: a database without a system row gets one with the
            // defaults, and the cache is emptied. If the save fails, the catch below still returns
            // defaults.
            saveSystemSettings(defaults);
            return defaults;
        }
        return RequestSettingsModel::fromJson(rows.front().settingsJson);
    } catch (const std::exception& e) {
        warn("getSystemSettings", "Error getting system settings", e);
        return RequestSettingsModel{};
    }
}

// Unlike getSystemSettings, this never writes: a missing row just gives defaults, and a database
// or parse error reaches the caller.
RequestSettingsModel RequestSettingsRepository::readGlobalSettingsOrThrow() {
    const auto rows =
        database_()->requestSettings().select({.where = kSystemWhere, .orderBy = "updated_at DESC", .limit = 1});
    if (rows.empty()) return RequestSettingsModel{};
    return RequestSettingsModel::fromJson(rows.front().settingsJson);
}

// Lets the caller tell "no row" (empty) from "could not be read" (exception), which
// getCollectionSettings reports alike.
std::optional<RequestSettingsModel> RequestSettingsRepository::readCollectionSettingsOrThrow(
    std::int64_t collectionId) {
    return RequestSettingsMerge::upgradeLegacyOverride(
        readOne("collection_id = ? AND request_id IS NULL", {collectionId}));
}

std::optional<RequestSettingsModel> RequestSettingsRepository::readRequestSettingsOrThrow(std::int64_t requestId) {
    return RequestSettingsMerge::upgradeLegacyOverride(readOne("request_id = ?", {requestId}));
}

void RequestSettingsRepository::saveGlobalSettings(const RequestSettingsModel& settings) {
    saveSystemSettings(settings);
}

// Only inserts. Callers remove the old row first, inside the same transaction, so a save replaces
// the row under a new id and with a new creation time.
void RequestSettingsRepository::insertRow(WorkspaceDatabase& db, std::optional<std::int64_t> requestId,
                                          std::optional<std::int64_t> collectionId,
                                          const RequestSettingsModel& settings) {
    const auto now = db::DateTime::fromTimePoint(clock_->now());
    db::RequestSettingsCompanion c;
    c.id = newEntityId();
    c.requestId = requestId;
    c.collectionId = collectionId;
    c.inheritanceMode = std::string(enumName(settings.inheritanceMode));
    c.settingsJson = settings.toJson();
    c.createdAt = now;
    c.updatedAt = now;
    db.requestSettings().insert(c);
}

void RequestSettingsRepository::saveSystemSettings(const RequestSettingsModel& settings) {
    try {
        auto db = database_();
        // Removal and insertion share a transaction, so a failed insert does not leave the system
        // level without its row.
        db->transaction([&] {
            db->requestSettings().remove(kSystemWhere);
            insertRow(*db, std::nullopt, std::nullopt, settings);
        });
        // Comes after the transaction: entries resolved before the commit could still hold the old
        // values.
        invalidateCache();
    } catch (const std::exception& e) {
        warn("_saveSystemSettings", "Error saving system settings", e);
        throw;
    }
}

// ---- collection and request levels ----

std::optional<RequestSettingsModel> RequestSettingsRepository::readOne(const std::string& where,
                                                                       std::vector<db::SqlValue> params) {
    const auto rows = database_()->requestSettings().select({.where = where, .params = std::move(params)});
    // Two rows for one owner are an error, not a choice. The plain getters turn it into a warning
    // and an empty result, the "OrThrow" readers pass it on.
    if (rows.size() > 1) throw StateError("More than one settings row where one was expected");
    if (rows.empty()) return std::nullopt;
    return RequestSettingsModel::fromJson(rows.front().settingsJson);
}

// Returns the record as stored, without the upgrade of old override records; resolve and the
// editing variant below apply that themselves.
std::optional<RequestSettingsModel> RequestSettingsRepository::getCollectionSettings(std::int64_t collectionId) {
    try {
        return readOne("collection_id = ? AND request_id IS NULL", {collectionId});
    } catch (const std::exception& e) {
        warn("getCollectionSettings", "Error getting collection settings", e);
        return std::nullopt;
    }
}

std::optional<RequestSettingsModel> RequestSettingsRepository::getCollectionSettingsForEditing(
    std::int64_t collectionId) {
    return RequestSettingsMerge::upgradeLegacyOverride(getCollectionSettings(collectionId));
}

std::optional<RequestSettingsModel> RequestSettingsRepository::getRequestSettings(std::int64_t requestId) {
    try {
        return readOne("request_id = ?", {requestId});
    } catch (const std::exception& e) {
        warn("getRequestSettings", "Error getting request settings", e);
        return std::nullopt;
    }
}

std::optional<RequestSettingsModel> RequestSettingsRepository::getRequestSettingsForEditing(std::int64_t requestId) {
    return RequestSettingsMerge::upgradeLegacyOverride(getRequestSettings(requestId));
}

// Works on a copy, so the caller's model keeps its own collection id and overall mode. Passing
// section modes without an override stores "system" as the overall mode.
void RequestSettingsRepository::saveCollectionSettings(std::int64_t collectionId,
                                                       const RequestSettingsModel& settings) {
    try {
        RequestSettingsModel copy = settings;
        copy.collectionId = collectionId;
        copy.inheritanceMode = storedMode(settings);
        auto db = database_();
        db->transaction([&] {
            db->requestSettings().remove("collection_id = ? AND request_id IS NULL", {collectionId});
            // Request rows that name this collection are detached from it.
            // deleteCollectionSettings removes by collection id alone and would otherwise take
            // them along with the collection's own row.
            db->database().execute(
                "UPDATE request_settings SET collection_id = NULL WHERE collection_id = ? AND request_id IS NOT NULL",
                {collectionId});
            insertRow(*db, std::nullopt, collectionId, copy);
        });
        invalidateCache();
    } catch (const std::exception& e) {
        warn("saveCollectionSettings", "Error saving collection settings", e);
        throw;
    }
}

// The row's collection column is left empty: requests are found by request id alone, and their
// collection comes from the node tree.
void RequestSettingsRepository::saveRequestSettings(std::int64_t requestId, const RequestSettingsModel& settings) {
    try {
        RequestSettingsModel copy = settings;
        copy.requestId = requestId;
        copy.inheritanceMode = storedMode(settings);
        auto db = database_();
        db->transaction([&] {
            db->requestSettings().remove("request_id = ?", {requestId});
            insertRow(*db, requestId, std::nullopt, copy);
        });
        invalidateCache();
    } catch (const std::exception& e) {
        warn("saveRequestSettings", "Error saving request settings", e);
        throw;
    }
}

// Writes a record whose sections all follow the collection instead of deleting the row. Without a
// row, resolve would fall back to the tab's settings. If there is no collection, threeTier lets
// these modes end at the system's values.
void RequestSettingsRepository::resetRequestToInherited(std::int64_t requestId,
                                                        std::optional<std::int64_t> collectionId) {
    try {
        RequestSettingsModel record;
        record.requestId = requestId;
        record.collectionId = collectionId;
        record.inheritanceMode = collectionId ? InheritanceMode::collection : InheritanceMode::system;
        const auto c = InheritanceMode::collection;
        record.sectionModes = SectionInheritanceModes{c, c, c, c, c, c};
        saveRequestSettings(requestId, record);
    } catch (const std::exception& e) {
        warn("resetRequestToInherited", "Error resetting request settings", e);
        throw;
    }
}

// Deleting is enough here, unlike for a request: with no collection row, resolve takes the system
// level.
void RequestSettingsRepository::resetCollectionToSystem(std::int64_t collectionId) {
    try {
        deleteCollectionSettings(collectionId);
    } catch (const std::exception& e) {
        warn("resetCollectionToSystem", "Error resetting collection settings", e);
        throw;
    }
}

void RequestSettingsRepository::deleteCollectionSettings(std::int64_t collectionId) {
    try {
        database_()->requestSettings().remove("collection_id = ?", {collectionId});
        invalidateCache();
    } catch (const std::exception& e) {
        warn("deleteCollectionSettings", "Error deleting collection settings", e);
        throw;
    }
}

// ---- per-tab level ----

std::optional<RequestSettingsModel> RequestSettingsRepository::readTabSettings(std::int64_t sourceId,
                                                                               std::int64_t workspaceId,
                                                                               const char* function,
                                                                               const char* warning) {
    // Missing and unreadable tab settings both give an empty result, only the latter with a
    // warning. The two texts let each caller log under its own name.
    try {
        if (auto text = tabs_->getTabSettingsData(sourceId, workspaceId)) return RequestSettingsModel::fromJson(*text);
    } catch (const std::exception& e) {
        warn(function, warning, e);
    }
    return std::nullopt;
}

// Returns the tab's record as it is, with no section modes applied; the system's settings stand in
// only when there is no readable record.
RequestSettingsModel RequestSettingsRepository::getEphemeralSettings(std::int64_t sourceId, std::int64_t workspaceId) {
    if (auto settings =
            readTabSettings(sourceId, workspaceId, "getEphemeralSettings", "Error reading ephemeral settings"))
        return *settings;
    return getSystemSettings();
}

// The empty result matters to resolve, which must know that the tab has no settings so that it can
// merge the collection over the system instead.
std::optional<RequestSettingsModel> RequestSettingsRepository::ephemeralOrNull(std::int64_t sourceId,
                                                                               std::int64_t workspaceId) {
    return readTabSettings(sourceId, workspaceId, "_getEphemeralSettingsOrNull",
                           "Error reading ephemeral settings (fallback)");
}

void RequestSettingsRepository::saveEphemeralSettings(std::int64_t sourceId, std::int64_t workspaceId,
                                                      const RequestSettingsModel& settings) {
    try {
        tabs_->updateTabSettingsData(sourceId, workspaceId, settings.toJson());
        // Tab settings can have gone into entries keyed by source id as well as by request id, so
        // both kinds have to go.
        invalidateCache();
    } catch (const std::exception& e) {
        warn("saveEphemeralSettings", "Error saving ephemeral settings", e);
        throw;
    }
}

// Carries a tab's settings over to a newly stored request. A tab without settings writes no row,
// and the tab's own copy is not removed here.
void RequestSettingsRepository::migrateEphemeralSettings(std::optional<std::int64_t> collectionId,
                                                         std::int64_t newRequestId, std::int64_t sourceId,
                                                         std::int64_t workspaceId) {
    try {
        const auto text = tabs_->getTabSettingsData(sourceId, workspaceId);
        if (!text) return;
        auto record = RequestSettingsModel::fromJson(*text);
        // Inside a collection, sections that followed the system now follow the collection, while
        // overrides stay. With httpMode override and proxyMode system, the request keeps its own
        // HTTP section and takes its proxy from the collection level.
        if (collectionId) {
            auto& m = record.sectionModes;
            for (InheritanceMode* mode :
                 {&m.httpMode, &m.securityMode, &m.proxyMode, &m.headersMode, &m.retryMode, &m.performanceMode})
                if (*mode == InheritanceMode::system) *mode = InheritanceMode::collection;
        }
        saveRequestSettings(newRequestId, record);
    } catch (const std::exception& e) {
        // Not rethrown, unlike in the save methods: the caller carries on, and the request is left
        // without the migrated settings.
        warn("migrateEphemeralSettings", "Error migrating ephemeral settings", e);
    }
}

}  // namespace tolvo
