#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/events/event_buses.h"
#include "data/workspace_database.h"
#include "presentation/bloc/bloc.h"

namespace tolvo {

// One local change waiting to be pushed.
struct PendingChangeItem {
    std::int64_t id = 0;
    std::string name;
    std::string kind;       // "collection", "folder", "request", "environment", "variable"
    std::string operation;  // "create", "update", "delete"
    std::optional<std::string> method;
    std::optional<std::int64_t> parentId;  // a node's parent, a variable's environment
    bool operator==(const PendingChangeItem&) const = default;
};

struct PendingChangesState {
    std::vector<PendingChangeItem> items;
    bool isLoading = false;
    std::optional<std::string> error;
    std::vector<std::int64_t> selectedNodeIds;  // in insertion order

    // `error` takes the given value and is cleared when none is given.
    PendingChangesState copyWith(std::optional<std::vector<PendingChangeItem>> items = std::nullopt,
                                 std::optional<bool> isLoading = std::nullopt,
                                 std::optional<std::string> error = std::nullopt,
                                 std::optional<std::vector<std::int64_t>> selectedNodeIds = std::nullopt) const;
    std::size_t selectionCount() const { return selectedNodeIds.size(); }
    bool hasSelection() const { return !selectedNodeIds.empty(); }
    bool isAllSelected() const { return !items.empty() && selectedNodeIds.size() == items.size(); }
    bool isSelected(std::int64_t id) const;
    bool operator==(const PendingChangesState&) const = default;
};

struct LoadPendingChanges {
    std::int64_t workspaceId = 0;
};
struct DiscardChange {
    std::int64_t nodeId = 0;
};
struct DiscardAllChanges {
    std::int64_t workspaceId = 0;
};
struct ToggleItemSelection {
    std::int64_t nodeId = 0;
};
struct SelectAllItems {};
struct DeselectAllItems {};
struct DiscardSelectedChanges {};
using PendingChangesEvent = std::variant<LoadPendingChanges, DiscardChange, DiscardAllChanges, ToggleItemSelection,
                                         SelectAllItems, DeselectAllItems, DiscardSelectedChanges>;

struct PendingChangesBlocDependencies {
    std::function<std::shared_ptr<WorkspaceDatabase>()> database;
    std::function<void()> onEnvironmentsChanged;
    CollectionEventBus* collections = nullptr;
    EnvironmentEventBus* environments = nullptr;
    const Clock* clock = nullptr;
};

// The local changes of one workspace waiting for the push, the user's selection among them, and
// the discard: a new item is deleted, a changed or deleted one goes back to its last synced
// snapshot. The cascade keeps the tree and the environments whole. One discard is one transaction:
// it applies completely or, when any write fails, not at all.
class PendingChangesBloc : public Bloc<PendingChangesBloc, PendingChangesEvent, PendingChangesState> {
public:
    explicit PendingChangesBloc(PendingChangesBlocDependencies deps, QObject* parent = nullptr);

    // The ids to discard for `ids`, with what the cascade adds, in the order found.
    static std::vector<std::int64_t> expandWithCascade(const std::vector<std::int64_t>& ids,
                                                       const std::vector<PendingChangeItem>& items);
    // The snapshot's variables with the local values of `current` (matched by id, else by key).
    static std::string mergeVariableValuesOnDiscard(const std::optional<nlohmann::json>& snapshotVariables,
                                                    const std::string& current);

private:
    friend Bloc;
    void on(const LoadPendingChanges& e);
    void on(const DiscardChange& e);
    void on(const DiscardAllChanges&);
    void on(const ToggleItemSelection& e);
    void on(const SelectAllItems&);
    void on(const DeselectAllItems&);
    void on(const DiscardSelectedChanges&);

    void discardBatch(std::vector<std::int64_t> ids);
    void failWith(std::exception_ptr failure);

    PendingChangesBlocDependencies deps_;
};

}  // namespace tolvo
