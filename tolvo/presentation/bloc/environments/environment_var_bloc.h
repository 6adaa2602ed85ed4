#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/debounced_async_saver.h"
#include "core/events/environment_events.h"
#include "core/events/event_buses.h"
#include "core/timer.h"
#include "data/database.h"
#include "presentation/bloc/bloc.h"
#include "repository/environments/environment_models.h"
#include "services/environment_sync/environment_sync_exception.h"

namespace tolvo {

class EnvironmentRepository;
class EnvironmentOfflineRepository;
class EnvironmentSyncRepository;

// ---- events ----

// (The variable suggestions have a LoadEnvironmentVariables event of their own.)
struct LoadVariablesOfEnvironment {
    std::int64_t environmentId = 0;
    bool operator==(const LoadVariablesOfEnvironment&) const = default;
};
// A list the live query delivered.
struct EnvironmentVarUpdated {
    std::vector<EnvironmentVariableModel> variables;
    bool operator==(const EnvironmentVarUpdated&) const = default;
};
struct UpdateVariableVisibility {
    std::int64_t variableId = 0;
    std::int64_t environmentId = 0;
    bool visible = true;
    bool operator==(const UpdateVariableVisibility&) const = default;
};
// `newIndex` is the drop position counted before the dragged row is taken out.
struct ReorderEnvironmentVariables {
    int oldIndex = 0;
    int newIndex = 0;
    bool operator==(const ReorderEnvironmentVariables&) const = default;
};
// The three writes below are local-first like every other: the push sends them later.
struct CreateVariableServerFirst {
    std::int64_t environmentId = 0;
    std::string key;
    std::string initialValue;
    std::string currentValue;
    std::string type = "default";
    bool visible = true;
    bool operator==(const CreateVariableServerFirst&) const = default;
};
struct UpdateVariableServerFirst {
    std::int64_t variableId = 0;
    std::int64_t environmentId = 0;
    std::string key;
    std::string initialValue;
    std::string currentValue;
    std::string type = "default";
    bool visible = true;
    bool operator==(const UpdateVariableServerFirst&) const = default;
};
struct DeleteVariableServerFirst {
    std::int64_t variableId = 0;
    std::int64_t environmentId = 0;
    bool operator==(const DeleteVariableServerFirst&) const = default;
};
// Only this device's current value; the row's sync marks stay as they are.
struct UpdateVariableLocalOnly {
    std::int64_t variableId = 0;
    std::int64_t environmentId = 0;
    std::string currentValue;
    bool operator==(const UpdateVariableLocalOnly&) const = default;
};

using EnvironmentVarEvent = std::variant<LoadVariablesOfEnvironment, EnvironmentVarUpdated, UpdateVariableVisibility,
                                         ReorderEnvironmentVariables, CreateVariableServerFirst,
                                         UpdateVariableServerFirst, DeleteVariableServerFirst, UpdateVariableLocalOnly>;

// ---- states ----

enum class VariableOperationType { create, update, remove };

using VariableList = std::vector<EnvironmentVariableModel>;

struct EnvironmentVarLoadInProgress {
    bool operator==(const EnvironmentVarLoadInProgress&) const = default;
};
struct EnvironmentVarLoadSuccess {
    VariableList variables;
    std::set<std::int64_t> deletingIds;
    bool operator==(const EnvironmentVarLoadSuccess&) const = default;
};
struct EnvironmentVarLoadFailure {
    std::string message;
    bool operator==(const EnvironmentVarLoadFailure&) const = default;
};
struct VariableOperationInProgress {
    VariableList variables;
    VariableOperationType operationType = VariableOperationType::create;
    std::optional<std::int64_t> variableId;  // none for a creation
    bool operator==(const VariableOperationInProgress&) const = default;
};
struct VariableOperationSuccess {
    VariableList variables;
    VariableOperationType operationType = VariableOperationType::create;
    std::string message;
    bool operator==(const VariableOperationSuccess&) const = default;
};
struct VariableOperationError {
    VariableList variables;
    std::string message;
    VariableOperationType operationType = VariableOperationType::create;
    std::optional<EnvironmentSyncErrorCode> errorCode;  // a duplicate key only
    std::optional<std::string> suggestion;              // a duplicate key only
    std::set<std::int64_t> deletingIds;
    bool operator==(const VariableOperationError&) const = default;
};

using EnvironmentVarState =
    std::variant<EnvironmentVarLoadInProgress, EnvironmentVarLoadSuccess, EnvironmentVarLoadFailure,
                 VariableOperationInProgress, VariableOperationSuccess, VariableOperationError>;

// The variables of a list state, else none.
const VariableList* variablesOf(const EnvironmentVarState& state);
// The ids being deleted where the state carries them (success and error), else none.
std::set<std::int64_t> deletingIdsOf(const EnvironmentVarState& state);

inline constexpr const char* kDuplicateVariableKeyMessage =
    "A variable with this key already exists in this environment";

// Keys compare trimmed and case-sensitively; an empty key is never a duplicate.
bool isDuplicateVariableKey(const VariableList& variables, const std::string& key,
                            std::optional<std::int64_t> excludeId = std::nullopt);

struct EnvironmentVarBlocDependencies {
    std::int64_t environmentId = 0;
    std::int64_t workspaceId = 0;
    std::shared_ptr<EnvironmentOfflineRepository> offline;
    std::shared_ptr<EnvironmentRepository> environments;
    std::shared_ptr<EnvironmentSyncRepository> sync;
    EnvironmentEventBus* events = nullptr;
    TimerFactory* timers = nullptr;
};

// The variables of one environment, for the tab that shows them and its variable dialog: loads
// them, follows the workspace database live and carries out create, update, delete, show or
// hide, reorder and the device-only change of a current value. Every write goes to the local
// database marked for the next push; nothing here talks to the backend.
class EnvironmentVarBloc : public Bloc<EnvironmentVarBloc, EnvironmentVarEvent, EnvironmentVarState> {
public:
    static constexpr const char* kReorderKey = "reorder";

    explicit EnvironmentVarBloc(EnvironmentVarBlocDependencies deps, QObject* parent = nullptr);
    ~EnvironmentVarBloc() override;

    std::int64_t environmentId() const { return deps_.environmentId; }
    std::int64_t workspaceId() const { return deps_.workspaceId; }
    VariableList currentVariables() const;

    // Stops the live query and drops an order not yet written.
    void close();

private:
    friend Bloc;

    void on(const LoadVariablesOfEnvironment& e);
    void on(const EnvironmentVarUpdated& e);
    void on(const UpdateVariableVisibility& e);
    void on(const ReorderEnvironmentVariables& e);
    void on(const CreateVariableServerFirst& e);
    void on(const UpdateVariableServerFirst& e);
    void on(const DeleteVariableServerFirst& e);
    void on(const UpdateVariableLocalOnly& e);

    EnvironmentVarState initialState();
    void showLocally(VariableList variables);
    void saveOrder(const SaverValues& values);
    void changed(VariableChangeType type);

    EnvironmentVarBlocDependencies deps_;
    std::set<std::int64_t> deleting_;
    db::WatchSubscription watch_;
    std::unique_ptr<DebouncedAsyncSaver> heavyDataSaver_;
    bool closed_ = false;
};

}  // namespace tolvo
