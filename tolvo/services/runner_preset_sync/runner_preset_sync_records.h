#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/sql_value.h"
#include "model/json_read.h"

namespace tolvo {

// The messages of the runner preset sync protocol. Presets travel in plain JSON.

struct RunnerPresetSyncDataDTO {
    std::string name{};
    std::optional<std::string> description{};
    std::optional<std::int64_t> collectionId{};
    std::optional<std::int64_t> folderId{};
    std::string executionMode{};  // lower case
    double delayBetweenRequests = 0;
    std::int64_t parallelLimit = 0;
    std::vector<std::int64_t> selectedRequestIds{};
    std::vector<std::int64_t> requestOrder{};
    bool isDefault = false;
    double sortOrder = 0;

    bool operator==(const RunnerPresetSyncDataDTO&) const = default;
    Json toJson() const;
};

struct RunnerPresetSyncChangeDTO {
    std::string operation;  // "upsert" or "delete"
    std::int64_t id{};
    std::optional<RunnerPresetSyncDataDTO> data;  // none for "delete": written as null

    bool operator==(const RunnerPresetSyncChangeDTO&) const = default;
    Json toJson() const;
};

struct RunnerPresetBatchSyncRequest {
    std::int64_t workspaceId{};
    std::vector<RunnerPresetSyncChangeDTO> changes{};

    Json toJson() const;
};

struct RunnerPresetSyncErrorDTO {
    std::string code;
    std::string message;

    bool operator==(const RunnerPresetSyncErrorDTO&) const = default;
};

struct RunnerPresetSyncResultDTO {
    std::int64_t index{};
    bool success = false;
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> version;
    std::optional<RunnerPresetSyncErrorDTO> error;

    bool operator==(const RunnerPresetSyncResultDTO&) const = default;
    static RunnerPresetSyncResultDTO fromJson(const Json& map);
};

struct RunnerPresetSyncSummaryDTO {
    std::int64_t total{};
    std::int64_t succeeded{};
    std::int64_t failed{};

    bool operator==(const RunnerPresetSyncSummaryDTO&) const = default;
};

struct RunnerPresetPushResponseData {
    std::vector<RunnerPresetSyncResultDTO> results;
    RunnerPresetSyncSummaryDTO summary;
    std::int64_t serverTimestamp{};
    std::optional<std::string> syncMode;

    // Throws RecordReadError on a body that is not an object or members of the wrong kind.
    static RunnerPresetPushResponseData fromJson(const Json& body);
};

struct RunnerPresetSyncDTO {
    std::int64_t id{};
    std::int64_t workspaceId{};
    std::string name{};
    std::optional<std::string> description{};
    std::optional<std::int64_t> collectionId{};
    std::optional<std::int64_t> folderId{};
    std::string executionMode = "sequential";
    double delayBetweenRequests = 0;
    std::int64_t parallelLimit = 5;
    std::vector<std::int64_t> selectedRequestIds{};
    std::vector<std::int64_t> requestOrder{};
    bool isDefault = false;
    double sortOrder = 0;
    std::int64_t version = 1;
    db::DateTime createdAt{};
    db::DateTime updatedAt{};

    bool operator==(const RunnerPresetSyncDTO&) const = default;
    // `now` stands in for dates that are absent or unreadable.
    static RunnerPresetSyncDTO fromJson(const Json& map, const db::DateTime& now);
};

struct RunnerPresetDeletedDTO {
    std::int64_t id{};

    bool operator==(const RunnerPresetDeletedDTO&) const = default;
};

struct RunnerPresetPullResponseData {
    std::vector<RunnerPresetSyncDTO> presets;
    std::vector<RunnerPresetDeletedDTO> deleted;
    std::int64_t serverTimestamp{};
    std::optional<std::string> syncMode;

    bool isEmpty() const { return presets.empty() && deleted.empty(); }
    static RunnerPresetPullResponseData fromJson(const Json& body, const db::DateTime& now);
};

// Members that are integers, reals that stand for one integer exactly (no fraction, within 2^53)
// and texts of an integer, each read exactly; the rest dropped.
std::vector<std::int64_t> readIntegerList(const Json& value);
// An empty, unreadable or non-array text gives the empty list.
std::vector<std::int64_t> decodeIntList(const std::string& text);
// ISO 8601 text (no zone: local time) or epoch seconds / milliseconds; `now` otherwise.
db::DateTime readPresetDate(const Json& value, const db::DateTime& now);

}  // namespace tolvo
