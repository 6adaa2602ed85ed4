#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"

namespace tolvo {

// One environment as the lists show it.
struct EnvironmentModel {
    std::int64_t id = 0;
    std::string name;
    bool isSelected = false;
    bool isEditing = false;

    bool operator==(const EnvironmentModel&) const = default;
};

// One variable of an environment; absent texts read as empty.
struct EnvironmentVariableModel {
    std::int64_t id = 0;
    std::int64_t environmentId = 0;
    std::string variableKey;
    std::string type;
    std::string initialValue;
    std::string currentValue;
    std::optional<bool> visible;  // null counts as visible
    std::int64_t orderIndex = 0;

    bool operator==(const EnvironmentVariableModel&) const = default;
};

// The account database's record of the last sync of one kind of entity.
struct SyncMetadataRecord {
    std::string entityType;
    std::optional<Clock::TimePoint> lastSyncedAt;
    std::string syncStatus;
    std::optional<std::string> errorMessage;
};

// What the environment list needs of the account database.
class SyncMetadataSource {
public:
    virtual ~SyncMetadataSource() = default;
    virtual std::optional<SyncMetadataRecord> getSyncMetadata(const std::string& entityType) = 0;
};

// An offline-first answer: the local list with the age of the last sync.
struct CachedEnvironmentList {
    std::vector<EnvironmentModel> data;
    std::optional<Clock::TimePoint> lastSyncedAt;
    bool isStale = true;
    std::string syncStatus;
};

}  // namespace tolvo
