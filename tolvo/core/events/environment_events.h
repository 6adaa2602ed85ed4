#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tolvo {

// Events of the environments panel that travel on EnvironmentEventBus; the
// environments state holder handles the same types.
struct RenameEnvironment {
    std::int64_t environmentId{};
    std::string newName{};
};

struct DeleteEnvironment {
    std::int64_t environmentId{};
};

enum class VariableChangeType { created, updated };

struct EnvironmentVariableChangedEvent {
    std::int64_t workspaceId{};
    std::int64_t environmentId{};
    VariableChangeType changeType = VariableChangeType::updated;
};

using EnvironmentEvent = std::variant<RenameEnvironment, DeleteEnvironment, EnvironmentVariableChangedEvent>;

// The event of the history panel that travels on HistoryEventBus.
struct DeleteHistoryItemEvent {
    std::int64_t historyItemId{};
};

using HistoryEvent = std::variant<DeleteHistoryItemEvent>;

enum class EntityTypeEnum { environments, organizations };

}  // namespace tolvo
