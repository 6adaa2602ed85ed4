#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/tables/nodes_table.h"
#include "model/batch_sync_dtos.h"
#include "model/json_read.h"

namespace tolvo {

// The decisions the applier takes when a pulled record meets a row with unpushed edits. Snapshot
// objects hold the backend's key names; an empty base snapshot means "modified everywhere".
struct PulledMergeRules {
    // True when the row's value differs from the base's value under `key` (an absent key reads
    // as null; an integer and a real compare by value).
    static bool isLocallyModified(const Json& rowValue, std::string_view key, const Json& base);
    static bool jsonValueDiffers(const Json& local, const Json& base);
    static bool hasVariablesDataModifications(const std::string& rowVariables, const Json& snapshot);
    // Whether the merged row still differs from the server snapshot. For a request both request
    // JSON texts are given and compared exactly.
    static bool hasLocalModifications(const db::Node& row, const Json& snapshot,
                                      const std::optional<std::string>& localRequestJson = std::nullopt,
                                      const std::optional<std::string>& serverRequestJson = std::nullopt);
    // Three-way merge of a request's JSON: top-level fields edited locally win, lists are merged
    // item by item. Throws MergeTypeError on a "headers"/"parameters"/"params" value that is
    // neither a list nor null.
    static std::string mergeRequestJson(const Json& base, const BatchRequestDTO& record, const std::string& localJson,
                                        const std::string& serverJson);
};

// Values of a row under the snapshot key that holds them ("auth_config" reads `auth_data`).
Json nodeValueForSnapshotKey(const db::Node& row, std::string_view key);

}  // namespace tolvo
