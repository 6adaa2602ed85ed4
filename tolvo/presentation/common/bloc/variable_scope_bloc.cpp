/*
 * Keeps the suggestion options of one collection or folder node. A load event remembers the node
 * and reads its script hierarchy through work(), a reload event repeats that read, and a
 * NodeVariablesChanged notice from the event bus becomes a reload. A finished read, failed or not,
 * emits a state whose revision is one higher, so two reads with equal options still give different
 * states.
 */
#include "presentation/common/bloc/variable_scope_bloc.h"

#include <algorithm>

namespace tolvo {

VariableScopeBloc::VariableScopeBloc(VariableScopeDependencies dependencies, QObject* parent)
    : Bloc(VariableScopeState{}, parent), deps_(dependencies) {
    if (deps_.events)
        changes_ = deps_.events->listenTo<NodeVariablesChanged>(
            [this](const NodeVariablesChanged&) { add(ReloadVariableScope{}); });
}

VariableOptions VariableScopeBloc::optionsOf(const ScriptsHierarchy& hierarchy) {
    VariableOptions out;
    if (hierarchy.collection)
        for (const auto& [key, value] : hierarchy.collection->variables)
            out.push_back(RequestUrlOptionModel::fromScopedVariable(
                QString::fromStdString(key), QString::fromStdString(value), QStringLiteral("Collection")));
    for (const auto& folder : hierarchy.folders) {
        for (const auto& [key, value] : folder.variables) {
            const QString name = QString::fromStdString(key);
            // An inner name is erased before it is added again, so it also moves to the end:
            // collection a, b with a folder's a gives b, a.
            std::erase_if(out, [&](const RequestUrlOptionModel& o) { return o.name == name; });
            out.push_back(RequestUrlOptionModel::fromScopedVariable(name, QString::fromStdString(value),
                                                                    QStringLiteral("Folder")));
        }
    }
    return out;
}

void VariableScopeBloc::on(const LoadVariableScope& event) {
    node_ = event;
    load();
}

void VariableScopeBloc::on(const ReloadVariableScope&) {
    // A change notice can arrive before the first load; load() dereferences node_, so it must not
    // run then.
    if (node_) load();
}

void VariableScopeBloc::load() {
    if (!deps_.scripts) return;
    std::optional<std::int64_t> workspaceId;
    if (deps_.workspace)
        if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state()))
            workspaceId = loaded->workspace.id;
    deps_.scripts->initialize();
    const WorkspaceDatabaseGetter database = deps_.scripts->databaseGetter();
    const NodeScriptsService& scripts = deps_.scripts->nodeScriptsService();
    const LoadVariableScope node = *node_;
    // The service logs and answers an empty hierarchy on failure; a missing database is the
    // same empty answer.
    work(
        [database, &scripts, node, workspaceId] {
            const auto db = database ? database() : nullptr;
            if (!db) return VariableOptions{};
            return optionsOf(
                scripts.loadHierarchyForEditing(*db, node.nodeId, node.nodeType.toStdString(), workspaceId));
        },
        [this](VariableOptions options) {
            emitState({std::move(options), state().revision + 1});
        },
        [this](std::exception_ptr) {
            // A failed read empties the list, so the options of the previous node do not stay on
            // show.
            emitState({{}, state().revision + 1});
        });
}

}  // namespace tolvo
