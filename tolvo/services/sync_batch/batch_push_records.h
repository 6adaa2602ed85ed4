#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/json_read.h"
#include "services/sync/batch_push_change.h"

namespace tolvo {

struct BatchPushRequest {
    std::vector<BatchPushChange> changes;

    Json toJson() const;
    std::string toString() const;
    bool operator==(const BatchPushRequest&) const = default;
};

// The backend's verdict on one pushed change.
struct BatchPushEntityResult {
    std::int64_t id = 0;
    std::string status = "rejected";  // "applied" when accepted
    std::optional<std::int64_t> updatedAt;
    std::optional<std::string> reason;

    bool isApplied() const { return status == "applied"; }
    static BatchPushEntityResult fromJson(const Json& map);
    Json toJson() const;
    std::string toString() const;
    bool operator==(const BatchPushEntityResult&) const = default;
};

struct BatchPushResponse {
    std::vector<BatchPushEntityResult> results;
    std::int64_t serverTimestamp = 0;

    // Reads the "data" object when the body has one, else the body; throws
    // RecordReadError on values of the wrong kind.
    static BatchPushResponse fromJson(const Json& body);
    std::vector<BatchPushEntityResult> applied() const;
    std::vector<BatchPushEntityResult> rejected() const;
    std::string toString() const;
    bool operator==(const BatchPushResponse&) const = default;
};

// The outcome of the push step of a sync run. `heldBackCount` counts the
// changes (among the rejected ones) that never left the device because a
// secret of theirs could not be encrypted; `rejectedIds` names every rejected
// node, which stays marked for push.
struct BatchPushResult {
    std::int64_t acceptedCount = 0;
    std::int64_t rejectedCount = 0;
    std::int64_t serverTimestamp = 0;
    std::int64_t heldBackCount = 0;
    std::vector<std::int64_t> rejectedIds{};

    // Every change was accepted.
    bool isComplete() const { return rejectedCount == 0; }
    bool operator==(const BatchPushResult&) const = default;
};

}  // namespace tolvo
