#pragma once

#include <QString>
#include <cstdint>
#include <variant>

#include "core/broadcast_channel.h"
#include "core/events/event_buses.h"
#include "features/scripts/presentation/script_execution_factory.h"
#include "presentation/bloc/bloc.h"
#include "presentation/common/bloc/request_url_option_model.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

struct LoadVariableScope {
    std::int64_t nodeId = 0;
    QString nodeType{};  // "collection" or "folder"
};
struct ReloadVariableScope {};
using VariableScopeEvent = std::variant<LoadVariableScope, ReloadVariableScope>;

struct VariableScopeState {
    VariableOptions options{};  // the collection's variables, then each folder's, outer to inner
    int revision = 0;
    bool operator==(const VariableScopeState&) const = default;
};

struct VariableScopeDependencies {
    ScriptExecutionFactory* scripts = nullptr;  // without it the list stays empty
    CurrentWorkspaceBloc* workspace = nullptr;  // the current workspace's id, when one is loaded
    CollectionEventBus* events = nullptr;       // variable changes of any node reload the list
};

// The variables visible at a collection or folder node, as suggestion options: the
// collection's, then each folder's from the outermost in, an inner name replacing an outer one.
class VariableScopeBloc : public Bloc<VariableScopeBloc, VariableScopeEvent, VariableScopeState> {
public:
    explicit VariableScopeBloc(VariableScopeDependencies dependencies, QObject* parent = nullptr);

    // The options of a loaded hierarchy (used by the load, kept apart to be read on its own).
    static VariableOptions optionsOf(const ScriptsHierarchy& hierarchy);

private:
    friend Bloc;
    void on(const LoadVariableScope& event);
    void on(const ReloadVariableScope&);
    void load();

    VariableScopeDependencies deps_;
    std::optional<LoadVariableScope> node_;
    Subscription changes_;
};

}  // namespace tolvo
