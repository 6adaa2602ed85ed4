#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/date_time.h"
#include "model/request_data.h"

namespace tolvo {

// One entry of the history panel, built from a response_history row.
struct HistoryItemModel {
    std::int64_t id{};
    std::string name{};
    std::string method{};
    std::string url{};
    std::string requestData{};  // the request's JSON text
    std::string responseFilePath{};
    TimePoint timestamp{};

    // Items are the same entry when their ids are equal.
    bool operator==(const HistoryItemModel& other) const { return id == other.id; }

    // Copies the seven columns of a response history row (any row type with
    // the table's property names).
    template <typename Row>
    static HistoryItemModel fromDatabase(const Row& row) {
        return HistoryItemModel{
            .id = row.id,
            .name = row.requestName,
            .method = row.requestMethod,
            .url = row.requestUrl,
            .requestData = row.requestData,
            .responseFilePath = row.responseFilePath,
            .timestamp = std::chrono::time_point_cast<TimePoint::duration>(row.timestamp),
        };
    }

    // "Today", "Yesterday", or the date as "MMM d, yyyy".
    std::string displayDate(TimePoint now = std::chrono::system_clock::now()) const;
    // The stored request; when it does not read, a minimal request of the entry's method and URL.
    RequestData reconstructedRequest() const;
};

// The display texts of a stored response.
struct ResponseDisplayTexts {
    std::string displayDate;
    std::string statusText;
    std::string sizeText;
    std::string durationText;
};

ResponseDisplayTexts responseDisplayTexts(TimePoint timestamp, std::optional<std::int64_t> statusCode,
                                          const std::optional<std::string>& statusMessage, std::optional<double> sizeKb,
                                          std::optional<std::int64_t> durationMs, TimePoint now);
// The leading decimal digits of a status text; 0 when it starts with none.
int statusCodeOfText(std::string_view statusText);

// One stored response as the response history list shows it: the history row
// itself (every column stays readable) and four display texts.
template <typename Row>
struct ResponseHistoryItemOf {
    Row history;
    std::string displayDate;
    std::string statusText;
    std::string sizeText;
    std::string durationText;

    static ResponseHistoryItemOf fromHistory(const Row& row, TimePoint now = std::chrono::system_clock::now()) {
        auto timestamp = std::chrono::time_point_cast<TimePoint::duration>(row.timestamp);
        ResponseDisplayTexts texts =
            responseDisplayTexts(timestamp, row.statusCode, row.statusMessage, row.sizeKb, row.durationMs, now);
        return {row, std::move(texts.displayDate), std::move(texts.statusText), std::move(texts.sizeText),
                std::move(texts.durationText)};
    }

    // 0 for a send that got no status.
    int statusCode() const { return statusCodeOfText(statusText); }

    // The same stored response: equal ids and timestamps.
    bool operator==(const ResponseHistoryItemOf& other) const {
        return history.id == other.history.id && history.timestamp == other.history.timestamp;
    }

    std::string toString() const {
        return "ResponseHistoryItem(displayDate: " + displayDate + ", statusText: " + statusText +
               ", sizeText: " + sizeText + ", durationText: " + durationText + ")";
    }
};

}  // namespace tolvo
