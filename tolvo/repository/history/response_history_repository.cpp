/*
 * Keeps the history of sent requests, with each response body in a file and a row in the database
 * that points to it. Saving writes the file first, then the row with secrets masked in its URL,
 * and then trims the workspace to its entry limit. Bulk deletion goes the other way, rows first
 * and files after. The list queries share select(), which sorts newest first, and their rows are
 * turned into items for display, search or grouping by day.
 */
#include "repository/history/response_history_repository.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "common/json/ordered_json.h"
#include "common/text/percent.h"
#include "core/logging/app_logger.h"
#include "core/required.h"
#include "core/validation/secret_forms.h"
#include "core/validation/url_param_utils.h"
#include "repository/common/entity_ids.h"
#include "repository/common/like_pattern.h"
#include "repository/common/sql_row.h"

namespace tolvo {

namespace {

const AppLogger& historyLogger() {
    static const AppLogger logger = AppLogger::shared().scoped("data", "History");
    return logger;
}

// The id settles the order of entries with equal timestamps. The two orders are exact opposites,
// so what cleanup takes from the oldest end is the tail of the list that readers see.
constexpr const char* kNewestFirst = "timestamp DESC, id DESC";
constexpr const char* kOldestFirst = "timestamp ASC, id ASC";

// Time bounds are bound as seconds since the epoch, so that they compare with the timestamp column
// as numbers.
db::SqlValue seconds(TimePoint t) {
    return db::DateTime::fromTimePoint(t).secondsSinceEpoch();
}

// Uses the local calendar day, so an entry just after local midnight belongs to the new day
// whatever the UTC date. Zero padding makes text order equal date order, which groupHistoryByDate
// relies on: "2024-03-07" sorts before "2024-11-01".
std::string dayKey(TimePoint t) {
    const auto local = toLocal(t);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.year, local.month, local.day);
    return text;
}

std::vector<HistoryItemModel> toItems(const std::vector<db::ResponseHistoryData>& rows) {
    std::vector<HistoryItemModel> items;
    items.reserve(rows.size());
    for (const auto& row : rows) items.push_back(HistoryItemModel::fromDatabase(ResponseHistoryRow(row)));
    return items;
}

}  // namespace

std::string ResponseHistoryRepository::maskSecretsInUrl(std::string url, const std::vector<RunSecret>& secrets) {
    // The longest first: a secret that holds a shorter one is replaced whole.
    std::vector<std::pair<std::string, const RunSecret*>> forms;
    // One secret can have several written forms, and each form keeps a pointer to its secret for
    // the replacement text. The pointers stay valid because `secrets` is not changed during the
    // call.
    for (const auto& secret : secrets) {
        for (auto& form : secretFormsOf(secret.value)) forms.emplace_back(std::move(form), &secret);
    }
    // With the secrets "abc" and "abcdef", masking "abc" first would leave "def" readable. Forms
    // of equal length keep the order in which they were given.
    std::stable_sort(forms.begin(), forms.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    // Everything after the scheme is searched: a secret may stand even in the user part. A short
    // one is masked where it is a whole path segment, query key or value, or host label only.
    const auto scheme = url.find("://");
    const std::size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    std::string rest = url.substr(from);
    for (const auto& [form, secret] : forms) rest = maskSecretForms(std::move(rest), {form}, secret->shownAs);
    return url.substr(0, from) + rest;
}

std::string ResponseHistoryRepository::historyUrlOf(const HistoryEntryInput& entry) {
    // The URL that was really sent is preferred. Only when there is none is one rebuilt from the
    // request's URL and parameters, and both ways end in maskSecretsInUrl.
    if (!entry.sentUrl.empty()) return maskSecretsInUrl(entry.sentUrl, entry.secrets);
    const auto rows = UrlParamUtils::withQueryAsRows(entry.request.url, entry.request.params);
    return maskSecretsInUrl(UrlParamUtils::sendUrl(rows.base, rows.params), entry.secrets);
}

// The file manager and clock are kept as pointers and are not owned, so they must outlive the
// repository.
ResponseHistoryRepository::ResponseHistoryRepository(WorkspaceDatabaseGetter database, ResponseFileManager* files,
                                                     const Clock* clock)
    : database_(std::move(database)),
      files_(&required(files, "ResponseHistoryRepository: response file manager")),
      clock_(&required(clock, "ResponseHistoryRepository: clock")) {}

// Only the size error falls back to saving the metadata; any other failure reaches the caller.
// `function` just names the calling method in the log.
std::filesystem::path ResponseHistoryRepository::writeFile(const StoredResponse& response, const ResponseExtras& extras,
                                                           const char* function) {
    try {
        return files_->saveResponse(response, extras);
    } catch (const ResponseTooLargeException&) {
        historyLogger().warning("Response >10MB, saving metadata only", {.function = std::string(function)});
        return files_->saveResponseMetadataOnly(response, extras);
    }
}

std::filesystem::path ResponseHistoryRepository::saveResponseFileOnly(const StoredResponse& response,
                                                                      const ResponseExtras& extras) {
    return writeFile(response, extras, "saveResponseFileOnly");
}

// The file has to come first because the row stores its path. If anything fails up to and
// including the insert, the file is deleted again and the error passed on, so a failed save is not
// meant to leave a file without a row.
std::filesystem::path ResponseHistoryRepository::saveResponseWithHistory(const HistoryEntryInput& entry,
                                                                         const StoredResponse& response,
                                                                         const ResponseExtras& extras) {
    const auto path = writeFile(response, extras, "saveResponseWithHistory");
    try {
        db::ResponseHistoryCompanion c;
        c.id = newEntityId();
        c.requestName = entry.requestName;
        c.requestMethod = entry.request.method;
        c.requestUrl = historyUrlOf(entry);
        c.requestData = entry.request.toJson();
        c.collectionNodeId = std::optional<std::int64_t>(entry.collectionNodeId);
        c.workspaceId = std::optional<std::int64_t>(entry.workspaceId);
        c.breadcrumbPath = entry.breadcrumbPath;
        // A negative id is stored as no environment: -1 becomes NULL, while 0 is kept.
        c.environmentId = entry.environmentId && *entry.environmentId >= 0 ? entry.environmentId : std::nullopt;
        c.responseFilePath = path.string();
        // A send that got no status stores none: no count of server answers takes it for one.
        c.statusCode = response.failure ? std::nullopt : std::optional<std::int64_t>(response.statusCode);
        c.statusMessage = std::optional<std::string>(response.statusMessage);
        c.durationMs = std::optional<std::int64_t>(response.durationMs);
        c.sizeKb = std::optional<double>(response.sizeKb);
        c.timestamp = db::DateTime::fromTimePoint(clock_->now());
        database_()->responseHistory().insert(c);
    } catch (...) {
        // The deletion has its own try, so that a failure to remove the file is logged and does
        // not replace the error that caused the rollback.
        try {
            files_->deleteResponse(path);
            historyLogger().info("Rolled back response file after DB error");
        } catch (const std::exception& e) {
            historyLogger().warning("Failed to rollback response file", {.error = LogError(e)});
        }
        // The inner handler has finished by now, so this rethrows the original error.
        throw;
    }
    // Runs outside the try above: the entry is already stored, and trouble while trimming must not
    // roll it back. cleanupOldResponses logs standard exceptions itself.
    cleanupOldResponses(entry.workspaceId);
    return path;
}

std::vector<db::ResponseHistoryData> ResponseHistoryRepository::select(const std::string& where,
                                                                       std::vector<db::SqlValue> params,
                                                                       std::optional<std::int64_t> limit) {
    return database_()->responseHistory().select(
        {.where = where, .params = std::move(params), .orderBy = kNewestFirst, .limit = limit});
}

// The rows go in one transaction, and files are touched only once it has succeeded. If the
// transaction fails, the files are all still there for the rows that remain.
void ResponseHistoryRepository::deleteRowsAndFiles(const std::vector<db::ResponseHistoryData>& rows) {
    if (rows.empty()) return;
    std::vector<std::int64_t> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    auto db = database_();
    constexpr std::size_t kChunk = 500;
    db->transaction([&] {
        // Splitting the ids limits the number of placeholders in one statement. 1200 ids are
        // removed as 500, 500 and 200; std::min stops the last chunk at the end of the list.
        for (std::size_t start = 0; start < ids.size(); start += kChunk) {
            const std::vector<std::int64_t> chunk(
                ids.begin() + static_cast<std::ptrdiff_t>(start),
                ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + kChunk)));
            db->responseHistory().remove("id IN (" + sqlPlaceholders(chunk.size()) + ")", sqlIds(chunk));
        }
    });
    for (const auto& row : rows) {
        try {
            files_->deleteResponse(row.responseFilePath);
        } catch (const std::exception&) {
            // A file that cannot be removed stays; its row is gone all the same.
        }
    }
}

void ResponseHistoryRepository::cleanupOldResponses(std::int64_t workspaceId) {
    try {
        // Only the rows past the newest ones kept are read: a save counts, and reads a row only
        // when there is one too many.
        auto db = database_();
        // The number of rows over the limit, zero or negative while there is room. It is also the
        // select's limit, so with three rows too many exactly the three oldest are removed.
        const auto excess = db->responseHistory().count({.where = "workspace_id = ?", .params = {workspaceId}}) -
                            static_cast<std::int64_t>(kMaxEntriesPerWorkspace);
        if (excess <= 0) return;
        deleteRowsAndFiles(db->responseHistory().select(
            {.where = "workspace_id = ?", .params = {workspaceId}, .orderBy = kOldestFirst, .limit = excess}));
    } catch (const std::exception& e) {
        historyLogger().warning("cleanupOldResponses failed", {.error = LogError(e)});
    }
}

std::vector<db::ResponseHistoryData> ResponseHistoryRepository::getResponsesByNodeId(std::int64_t nodeId,
                                                                                     std::int64_t limit) {
    return select("collection_node_id = ?", {nodeId}, limit);
}

// select() sorts newest first, so a limit of 1 gives the latest entry.
std::optional<db::ResponseHistoryData> ResponseHistoryRepository::getLatestResponseByNodeId(std::int64_t nodeId) {
    auto rows = getResponsesByNodeId(nodeId, 1);
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// Both ends are included, so an entry stamped exactly at `start` or `end` is returned.
std::vector<db::ResponseHistoryData> ResponseHistoryRepository::getResponsesInDateRange(TimePoint start, TimePoint end,
                                                                                        std::int64_t workspaceId) {
    return select("workspace_id = ? AND timestamp >= ? AND timestamp <= ?",
                  {workspaceId, seconds(start), seconds(end)});
}

std::vector<db::ResponseHistoryData> ResponseHistoryRepository::getAllResponses(std::int64_t workspaceId) {
    return select("workspace_id = ?", {workspaceId});
}

std::vector<HistoryItemModel> ResponseHistoryRepository::getAllHistoryItems(std::int64_t workspaceId) {
    return toItems(getAllResponses(workspaceId));
}

std::vector<HistoryItemModel> ResponseHistoryRepository::searchHistoryItems(const std::string& query,
                                                                            std::int64_t workspaceId) {
    // The query is bound as a LIKE pattern with its wildcards escaped: "50%" finds "50%", not "500".
    const std::string pattern = likeContainsPattern(query);
    // The parentheses are needed because AND binds tighter than OR; without them a match on method
    // or URL would bring in entries of other workspaces. The pattern is passed three times, once
    // for each placeholder after the workspace id.
    return toItems(
        select("workspace_id = ? AND (request_name LIKE ? ESCAPE '\\' OR request_method LIKE ? ESCAPE '\\' "
               "OR request_url LIKE ? ESCAPE '\\')",
               {workspaceId, pattern, pattern, pattern}));
}

std::vector<HistoryGroupModel> ResponseHistoryRepository::groupHistoryByDate(const std::vector<HistoryItemModel>& items,
                                                                             TimePoint now) {
    // std::greater makes the map run from the latest day to the earliest, so the groups come out
    // newest first without another sort.
    std::map<std::string, std::vector<HistoryItemModel>, std::greater<>> byDay;
    for (const auto& item : items) byDay[dayKey(item.timestamp)].push_back(item);
    std::vector<HistoryGroupModel> groups;
    for (auto& [key, dayItems] : byDay) {
        // Sorts within the day, so the input may come in any order. Items with equal timestamps
        // keep the order they had in `items`.
        std::stable_sort(dayItems.begin(), dayItems.end(), [](const HistoryItemModel& a, const HistoryItemModel& b) {
            return a.timestamp > b.timestamp;
        });
        // A day exists in the map only because an item was added to it, so front() is valid.
        // Braced arguments are evaluated left to right, so the display date is read before the
        // items are moved away.
        groups.push_back({key, dayItems.front().displayDate(now), std::move(dayItems), true});
    }
    return groups;
}

std::vector<ResponseHistoryItem> ResponseHistoryRepository::formatted(
    const std::vector<db::ResponseHistoryData>& rows) const {
    std::vector<ResponseHistoryItem> items;
    // The time is read once, so that all items of one list are measured against the same moment.
    const auto now = clock_->now();
    for (const auto& row : rows) items.push_back(ResponseHistoryItem::fromHistory(ResponseHistoryRow(row), now));
    return items;
}

// A node id of 0 or less stands for no particular node and gives the whole workspace's history.
// With a real node the workspace id is not used, and at most the five newest entries come back.
std::vector<ResponseHistoryItem> ResponseHistoryRepository::getFormattedHistory(std::int64_t nodeId,
                                                                                std::int64_t workspaceId) {
    if (nodeId > 0) return getFormattedHistoryByNodeId(nodeId);
    return formatted(getAllResponses(workspaceId));
}

std::vector<ResponseHistoryItem> ResponseHistoryRepository::getFormattedHistoryByNodeId(std::int64_t nodeId) {
    return formatted(getResponsesByNodeId(nodeId, 5));
}

Future<std::optional<tolvo::common::OrderedJson>> ResponseHistoryRepository::loadResponseFromHistory(
    const db::ResponseHistoryData& row) {
    return files_->loadResponse(row.responseFilePath, row.workspaceId);
}

Future<std::optional<tolvo::common::OrderedJson>> ResponseHistoryRepository::loadResponseFile(
    const std::string& path, std::int64_t workspaceId) {
    return files_->loadResponse(path, workspaceId);
}

std::optional<HistoryItemModel> ResponseHistoryRepository::getHistoryItem(std::int64_t id) {
    const auto row = database_()->responseHistory().selectFirst({.where = "id = ?", .params = {id}});
    if (!row) return std::nullopt;
    return HistoryItemModel::fromDatabase(ResponseHistoryRow(*row));
}

// The file is deleted before the row, so if that throws, the row stays and the deletion can be
// tried again. An unknown id does nothing.
void ResponseHistoryRepository::deleteHistoryItem(std::int64_t id) {
    auto db = database_();
    const auto row = db->responseHistory().selectFirst({.where = "id = ?", .params = {id}});
    if (!row) return;
    files_->deleteResponse(row->responseFilePath);
    db->responseHistory().remove("id = ?", {id});
}

void ResponseHistoryRepository::deleteAllHistoryItems(std::int64_t workspaceId) {
    deleteRowsAndFiles(getAllResponses(workspaceId));
}

// Standard exceptions are logged and not passed on, so the caller cannot tell a failed run from
// one with nothing to delete. An entry stamped exactly at the cutoff is kept.
void ResponseHistoryRepository::deleteOlderThan(TimePoint cutoff, std::int64_t workspaceId) {
    try {
        const auto rows = select("workspace_id = ? AND timestamp < ?", {workspaceId, seconds(cutoff)});
        if (rows.empty()) return;
        deleteRowsAndFiles(rows);
        historyLogger().info("Deleted " + std::to_string(rows.size()) + " entries older than " +
                             db::DateTime::fromTimePoint(cutoff).toString());
    } catch (const std::exception& e) {
        historyLogger().warning("deleteOlderThan failed", {.error = LogError(e)});
    }
}

}  // namespace tolvo
