#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json/ordered_json.h"
#include "core/clock.h"
#include "core/future.h"
#include "core/responses/response_file_manager.h"
#include "data/tables/response_history_table.h"
#include "model/history_item_model.h"
#include "model/request_data.h"
#include "repository/common/workspace_database_getter.h"

namespace tolvo {

// A stored history row as the display records read it: the row with its time as a time point.
struct ResponseHistoryRow : db::ResponseHistoryData {
    TimePoint timestamp{};

    explicit ResponseHistoryRow(const db::ResponseHistoryData& row)
        : db::ResponseHistoryData(row),
          timestamp(std::chrono::time_point_cast<TimePoint::duration>(row.db::ResponseHistoryData::timestamp.instant)) {
    }
};

using ResponseHistoryItem = ResponseHistoryItemOf<ResponseHistoryRow>;

// One day of the history panel.
struct HistoryGroupModel {
    std::string dateKey;                  // "2025-03-07"
    std::string displayDate;              // "Today", "Yesterday" or "Mar 7, 2025"
    std::vector<HistoryItemModel> items;  // newest first
    bool isExpanded = true;

    bool operator==(const HistoryGroupModel&) const = default;
};

// What a recorded response is saved with besides the response itself.
struct HistoryEntryInput {
    std::int64_t collectionNodeId = 0;
    std::int64_t workspaceId = 0;
    RequestData request{};
    std::string requestName{};
    std::optional<std::string> breadcrumbPath{};
    std::optional<std::int64_t> environmentId{};  // negative counts as none
    // The URL the request went to, query included; empty: the request's URL with its params.
    std::string sentUrl{};
};

// The response history of the workspaces: one `response_history` row per recorded response of a
// stored request, the response itself in a response file. Each workspace keeps its newest 50
// rows. Operations block until their statements ran (call them from a worker).
class ResponseHistoryRepository {
public:
    static constexpr std::size_t kMaxEntriesPerWorkspace = 50;

    // Throws std::invalid_argument when the getter, file manager or clock is missing.
    ResponseHistoryRepository(WorkspaceDatabaseGetter database, ResponseFileManager* files, const Clock* clock);

    // Writes the file (metadata only above the size limit) and the row, then trims the workspace.
    // A failed row write removes the file again before the failure reaches the caller.
    std::filesystem::path saveResponseWithHistory(const HistoryEntryInput& entry, const StoredResponse& response,
                                                  const ResponseExtras& extras = {});
    std::filesystem::path saveResponseFileOnly(const StoredResponse& response, const ResponseExtras& extras = {});
    // The URL a row shows: the one sent, else the request's URL with its params.
    static std::string historyUrlOf(const HistoryEntryInput& entry);
    // Never fails: problems are logged.
    void cleanupOldResponses(std::int64_t workspaceId);

    std::vector<db::ResponseHistoryData> getResponsesByNodeId(std::int64_t nodeId, std::int64_t limit = 5);
    std::optional<db::ResponseHistoryData> getLatestResponseByNodeId(std::int64_t nodeId);
    std::vector<db::ResponseHistoryData> getResponsesInDateRange(TimePoint start, TimePoint end,
                                                                 std::int64_t workspaceId);
    std::vector<db::ResponseHistoryData> getAllResponses(std::int64_t workspaceId);
    std::vector<HistoryItemModel> getAllHistoryItems(std::int64_t workspaceId);
    // Items whose name, method or url contains the query, ignoring ASCII case.
    std::vector<HistoryItemModel> searchHistoryItems(const std::string& query, std::int64_t workspaceId);
    static std::vector<HistoryGroupModel> groupHistoryByDate(const std::vector<HistoryItemModel>& items,
                                                             TimePoint now = std::chrono::system_clock::now());
    std::vector<ResponseHistoryItem> getFormattedHistory(std::int64_t nodeId, std::int64_t workspaceId);
    std::vector<ResponseHistoryItem> getFormattedHistoryByNodeId(std::int64_t nodeId);
    Future<std::optional<tolvo::common::OrderedJson>> loadResponseFromHistory(const db::ResponseHistoryData& row);
    // The stored response of a history entry's file, as loadResponseFromHistory reads it.
    Future<std::optional<tolvo::common::OrderedJson>> loadResponseFile(const std::string& path,
                                                                       std::int64_t workspaceId);

    // The entry of one row, or none when no row has that id.
    std::optional<HistoryItemModel> getHistoryItem(std::int64_t id);
    void deleteHistoryItem(std::int64_t id);
    void deleteAllHistoryItems(std::int64_t workspaceId);
    // Never fails: problems are logged.
    void deleteOlderThan(TimePoint cutoff, std::int64_t workspaceId);

private:
    std::filesystem::path writeFile(const StoredResponse& response, const ResponseExtras& extras, const char* function);
    std::vector<db::ResponseHistoryData> select(const std::string& where, std::vector<db::SqlValue> params,
                                                std::optional<std::int64_t> limit = {});
    void deleteRowsAndFiles(const std::vector<db::ResponseHistoryData>& rows);
    std::vector<ResponseHistoryItem> formatted(const std::vector<db::ResponseHistoryData>& rows) const;

    WorkspaceDatabaseAccess database_;
    ResponseFileManager* files_;
    const Clock* clock_;
};

}  // namespace tolvo
