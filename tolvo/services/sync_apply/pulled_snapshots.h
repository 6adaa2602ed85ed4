#pragma once

#include <optional>
#include <string>

#include "common/json/ordered_json.h"
#include "model/batch_sync_dtos.h"

namespace tolvo {

// The last-synced snapshots the applier writes for pulled records (the base of the next merge)
// and the variable-value rules around them. Snapshot keys are the backend's.
struct PulledSnapshots {
    static std::string buildCollectionSnapshot(const BatchCollectionDTO& record);
    static std::string buildFolderSnapshot(const BatchFolderDTO& record);
    // `requestJson` is the local request JSON built from the record.
    static std::string buildRequestSnapshot(const BatchRequestDTO& record, const std::string& requestJson);

    // The snapshot object of a row; empty when the text is absent, unreadable or not an object.
    static tolvo::common::OrderedJson parseSnapshot(const std::optional<std::string>& text);

    // Every object item's "value" (and "currentValue" where present) blanked. Absent, empty and
    // "[]" texts and texts that are not arrays come back unchanged.
    static std::optional<std::string> stripVariableValues(const std::optional<std::string>& text);

    // The pulled variables with the non-empty local values of matching keys kept.
    static std::string preserveLocalVariableValues(const std::string& localText, const std::string& pulledText);
    // The same over the "variablesData" of two request JSON texts; the server's text on any failure.
    static std::string preserveLocalVariableValuesInRequestJson(const std::optional<std::string>& localRequestJson,
                                                                const std::string& serverRequestJson);

    // The snapshot with "variables_data" (and, when given, "request_json") replaced.
    static std::string updateSnapshotWithPreservedValues(const std::string& snapshot,
                                                         const std::optional<std::string>& requestJson,
                                                         const std::string& variablesData);
};

}  // namespace tolvo
