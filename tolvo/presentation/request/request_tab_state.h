#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "features/scripts/data/models/console_entry.h"
#include "model/request_data.h"
#include "presentation/common/bloc/request_url_option_model.h"

namespace tolvo {

enum class RequestSaveStatus { canSaveExisting, requiresCollection, cannotSave };

struct RequestSaveError {
    std::string message;
    bool operator==(const RequestSaveError&) const = default;
};

struct RequestSavedToCollection {
    std::int64_t nodeId = 0;
    std::string name;
    std::string breadcrumb;
    bool operator==(const RequestSavedToCollection&) const = default;
};

// One open request tab: the draft every editor shows and changes, and the copy as last saved.
struct RequestTabState {
    RequestData draft{};
    RequestData persisted{};
    bool blocPersistentSave = false;
    std::optional<std::string> lastResponseFilePath{};
    bool needsLoading = false;
    // Whether the last change came from the params table (the URL field then rebuilds its text)
    // or from the URL field itself (which then keeps its own text).
    bool isParamUpdate = false;
    bool isUrlFieldUpdate = false;
    std::optional<RequestSaveStatus> saveStatus{};
    std::optional<RequestSaveError> saveError{};
    std::optional<RequestSavedToCollection> saveResult{};
    bool isCheckingSaveStatus = false;
    bool isSavingToCollection = false;
    std::optional<std::int64_t> effectiveSourceId{};
    std::vector<Header> autoHeaders{};
    std::vector<ConsoleEntry> consoleEntries{};
    // Raised each time the draft is replaced from outside the editors; editors that keep their
    // own text reload it when it changes.
    int syncRevision = 0;
    VariableOptions hierarchyVariables{};
    std::optional<RequestData> curlPasteSnapshot{};
    std::optional<std::string> curlPasteError{};

    bool operator==(const RequestTabState&) const = default;

    std::set<std::string> duplicateVariableKeys() const { return draft.duplicateVariableKeys(); }
    bool hasDuplicateVariables() const { return !duplicateVariableKeys().empty(); }
    // Computed from the current draft on every read, so it is never stale after a write.
    bool canSave() const;
};

}  // namespace tolvo
