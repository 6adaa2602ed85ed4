#pragma once

#include <cstdint>
#include <string>

#include "data/workspace_database.h"

namespace tolvo {

// What a local-mode database holds that could be imported into an account.
struct LocalDataSummary {
    std::int64_t collectionCount = 0;
    std::int64_t requestCount = 0;
    std::int64_t folderCount = 0;
    std::int64_t environmentCount = 0;
    std::int64_t variableCount = 0;
    std::int64_t presetCount = 0;
    std::int64_t historyCount = 0;

    bool isEmpty() const;
    // "1 collection, 3 requests, 2 history entries", or "No data".
    std::string summary() const;

    bool operator==(const LocalDataSummary&) const = default;
};

class LocalDataInspector {
public:
    // Counts over every workspace of the database; a failure is logged and counts as nothing.
    static LocalDataSummary inspect(WorkspaceDatabase& database);

private:
    static std::int64_t countNodes(WorkspaceDatabase& database, const std::string& type, bool excludeHidden = false);
};

}  // namespace tolvo
