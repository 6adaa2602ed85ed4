/*
 * Keeps one environment's variable list on screen while repository calls are handed to work, whose
 * callbacks turn the result or the failure into the next state. The list arrives from an explicit
 * load, from the live query, which comes back in as an EnvironmentVarUpdated event, or from an
 * edit. Create and update write first and then read the list back; visibility, order and current
 * value changes show the new list before they store it; a deletion marks its row until the write
 * ends. The repository's variable cache is shared by these paths, so handlers replace or clear its
 * entry as they change the list.
 */
#include "presentation/bloc/environments/environment_var_bloc.h"

#include <algorithm>

#include "core/logging/environment_logger.h"
#include "core/required.h"
#include "repository/environments/environment_offline_repository.h"
#include "repository/environments/environment_repository.h"
#include "services/environment_sync/environment_sync_repository.h"

namespace tolvo {

namespace {

constexpr const char* kHolder = "EnvironmentVarBloc";

// Cuts whitespace at both ends and keeps it inside: for two spaces, "a b" and a newline, first is
// 2 and last is 4, so three characters remain. Text made up of whitespace alone gives an empty
// string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    // Past this check a non-blank character exists, so the search from the end cannot fail and the
    // length below is at least 1.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// Gives the operation's name for the log; remove is logged as "delete".
const char* operationName(VariableOperationType type) {
    switch (type) {
        case VariableOperationType::create:
            return "create";
        case VariableOperationType::update:
            return "update";
        case VariableOperationType::remove:
            return "delete";
    }
    // Reached only by a value outside the three enumerators. With no default case in the switch, a
    // compiler can still warn about an enumerator added later.
    return "update";
}

// Builds the state for a rejected key without throwing: the conflict exception is created just to
// supply its code and suggestion. The list passed in stays on screen with the error.
VariableOperationError duplicateKey(VariableList variables, VariableOperationType operation) {
    const auto conflict = EnvironmentSyncException::conflict("key");
    return VariableOperationError{
        .variables = std::move(variables),
        .message = kDuplicateVariableKeyMessage,
        .operationType = operation,
        .errorCode = conflict.code(),
        .suggestion = conflict.suggestion(),
        .deletingIds = {},
    };
}

// Builds the error state for a write that threw. The prefix is joined directly to the error
// detail, so it must bring its own colon and space. The code and suggestion stay empty, which sets
// it apart from a duplicate key, and a deletion passes the ids still in progress.
VariableOperationError failed(VariableList variables, VariableOperationType operation, const std::string& prefix,
                              std::exception_ptr failure, std::set<std::int64_t> deleting = {}) {
    return VariableOperationError{
        .variables = std::move(variables),
        .message = prefix + errorDetail(failure),
        .operationType = operation,
        .errorCode = std::nullopt,
        .suggestion = std::nullopt,
        .deletingIds = std::move(deleting),
    };
}

void logFailure(VariableOperationType operation, std::exception_ptr failure) {
    EnvironmentLogger::shared().logBlocError(kHolder, operationName(operation), LogError(errorDetail(failure)));
}

}  // namespace

// The pointer leads into the given state and is good only while that state keeps its current
// alternative, so copy the list before emitting a new one.
const VariableList* variablesOf(const EnvironmentVarState& state) {
    return std::visit(
        [](const auto& s) -> const VariableList* {
            // Tests at compile time whether the alternative has a member called variables. A new
            // list state is therefore picked up without a change here, provided the member keeps
            // that name.
            if constexpr (requires { s.variables; })
                return &s.variables;
            else
                return nullptr;
        },
        state);
}

std::set<std::int64_t> deletingIdsOf(const EnvironmentVarState& state) {
    if (const auto* s = std::get_if<EnvironmentVarLoadSuccess>(&state)) return s->deletingIds;
    if (const auto* s = std::get_if<VariableOperationError>(&state)) return s->deletingIds;
    return {};
}

// An update passes its own id as excludeId, since otherwise saving a variable under its unchanged
// key would clash with itself. With "HOST" stored under id 4, the candidate " HOST " is a
// duplicate for a creation but not for an update of id 4.
bool isDuplicateVariableKey(const VariableList& variables, const std::string& key,
                            std::optional<std::int64_t> excludeId) {
    const auto candidate = trimmed(key);
    // Rows with blank keys may coexist, so a blank candidate ends the search at once.
    if (candidate.empty()) return false;
    return std::ranges::any_of(variables, [&](const EnvironmentVariableModel& v) {
        if (excludeId && v.id == *excludeId) return false;
        const auto other = trimmed(v.variableKey);
        return !other.empty() && other == candidate;
    });
}

// The base starts with a loading state because deps_ is not yet constructed when the base is. The
// cached list can be looked up only after the dependencies are stored and checked, which is why a
// second state is emitted in the body.
EnvironmentVarBloc::EnvironmentVarBloc(EnvironmentVarBlocDependencies deps, QObject* parent)
    : Bloc(EnvironmentVarLoadInProgress{}, parent), deps_(std::move(deps)) {
    requireDependency(deps_.offline, kHolder, "the offline environment repository");
    requireDependency(deps_.environments, kHolder, "the environment repository");
    requireDependency(deps_.sync, kHolder, "the environment sync repository");
    requireDependency(deps_.events, kHolder, "the environment event bus");
    requireDependency(deps_.timers, kHolder, "timers");
    emitState(initialState());
    heavyDataSaver_ = DebouncedAsyncSaver::createForHeavyData(
        [this](SaverValues values) {
            // The ready result tells the saver nothing about the outcome of the write; saveOrder
            // sends a failure to the log.
            saveOrder(values);
            return makeReadyFuture(Result<void>());
        },
        "environmentVariableOrder", *deps_.timers);
    // The live query answers on the database's worker; the list is handled on the UI loop. A
    // database that cannot start it leaves the tab to the load, which reports the failure. The
    // listener owns nothing: the database lets go of it on its own threads, and the repository
    // (whose cache has a timer of the UI thread) must be destroyed where this holder lets go of
    // it. Cancelling the watch waits for a running call, so the holder outlives every call.
    try {
        watch_ = deps_.environments->watchVariablesForEnvironment(
            deps_.environmentId, [this, id = deps_.environmentId](const VariableList& v) {
                // The list is cached here, on the query's side, so the handler of the event has
                // only to show it.
                deps_.environments->cacheVariables(id, v);
                add(EnvironmentVarUpdated{v});
            });
    } catch (const std::exception& error) {
        EnvironmentLogger::shared().logBlocError(kHolder, "watch", LogError(error));
    }
}

EnvironmentVarBloc::~EnvironmentVarBloc() {
    close();
}

void EnvironmentVarBloc::close() {
    // Makes a second call harmless, as when the owner closes the holder and the destructor then
    // calls this again.
    if (closed_) return;
    closed_ = true;
    watch_.cancel();
    // An order not yet written is dropped, not saved: the tab is gone.
    heavyDataSaver_->cancelPendingOperations();
}

// Shows cached rows at once when there are some. An empty cached list counts as no answer, so the
// tab shows loading until a load or the live query delivers.
EnvironmentVarState EnvironmentVarBloc::initialState() {
    auto cached = deps_.environments->cachedVariables(deps_.environmentId);
    if (cached && !cached->empty()) return EnvironmentVarLoadSuccess{std::move(*cached), {}};
    return EnvironmentVarLoadInProgress{};
}

// Returns a copy, so callers can edit it or keep it across later states. States without a list
// give an empty one, which does not tell "not loaded" from "no variables".
VariableList EnvironmentVarBloc::currentVariables() const {
    const auto* list = variablesOf(state());
    return list ? *list : VariableList{};
}

// Shared by the visibility, reorder and current value handlers. The cache must be filled first,
// because the next line moves the list into the state.
void EnvironmentVarBloc::showLocally(VariableList variables) {
    deps_.environments->cacheVariables(deps_.environmentId, variables);
    emitState(EnvironmentVarLoadSuccess{std::move(variables), {}});
}

// Tells the listeners of the event bus which environment changed. Create and update call it from
// their success callbacks, so a failed write announces nothing.
void EnvironmentVarBloc::changed(VariableChangeType type) {
    deps_.events->emitEvent(EnvironmentVariableChangedEvent{deps_.workspaceId, deps_.environmentId, type});
}

void EnvironmentVarBloc::on(const LoadVariablesOfEnvironment& e) {
    const auto* loaded = std::get_if<EnvironmentVarLoadSuccess>(&state());
    // A reload is skipped only when rows are on screen and the cache entry is still valid. An
    // empty list is always read again.
    if (loaded && !loaded->variables.empty() && deps_.environments->isVariableCacheValid(e.environmentId)) return;
    // A loaded list whose cache entry expired stays on screen while it reloads.
    if (!loaded || loaded->variables.empty()) emitState(EnvironmentVarLoadInProgress{});
    work([environments = deps_.environments,
          id = e.environmentId] { return environments->getVariablesForEnvironment(id); },
         // The read caches its rows itself, unless a write came while it read them.
         [this](VariableList variables) {
             emitState(EnvironmentVarLoadSuccess{std::move(variables), {}});
         },
         [this](std::exception_ptr failure) { emitState(EnvironmentVarLoadFailure{errorDetail(failure)}); });
}

void EnvironmentVarBloc::on(const EnvironmentVarUpdated& e) {
    emitState(EnvironmentVarLoadSuccess{e.variables, {}});
}

void EnvironmentVarBloc::on(const UpdateVariableVisibility& e) {
    // Other states skip the immediate change on screen, yet the write below still runs.
    if (const auto* loaded = std::get_if<EnvironmentVarLoadSuccess>(&state())) {
        auto list = loaded->variables;
        for (auto& v : list)
            if (v.id == e.variableId) v.visible = e.visible;
        showLocally(std::move(list));
    }
    work(
        [offline = deps_.offline, e] {
            // Only the visibility carries a value; the empty optionals mark the fields this change
            // does not set.
            offline->updateVariableOffline(e.variableId, EnvironmentOfflineRepository::VariableChange{
                                                             .visible = e.visible,
                                                             .key = std::nullopt,
                                                             .type = std::nullopt,
                                                             .initialValue = std::nullopt,
                                                             .currentValue = std::nullopt,
                                                         });
        },
        [] {}, [](std::exception_ptr failure) { logFailure(VariableOperationType::update, failure); });
}

// Moves one row, shows the new order at once and leaves the write to the debounced saver.
// Out-of-range positions and an empty list are ignored.
void EnvironmentVarBloc::on(const ReorderEnvironmentVariables& e) {
    auto list = currentVariables();
    if (list.empty()) return;
    const int size = static_cast<int>(list.size());
    const int from = e.oldIndex;
    // Taking the row out shifts later rows up by one, so a downward drop loses one. In A, B, C,
    // moving index 0 to drop position 3 gives to = 2 and the order B, C, A; moving index 2 to 0
    // needs no correction and gives C, A, B.
    const int to = e.newIndex > e.oldIndex ? e.newIndex - 1 : e.newIndex;
    if (from < 0 || from >= size || to < 0 || to >= size) return;
    auto moved = list[static_cast<std::size_t>(from)];
    list.erase(list.begin() + from);
    // After the erase the list is one shorter, so the largest allowed target equals its end and
    // the row is appended.
    list.insert(list.begin() + to, std::move(moved));
    // The ids are gathered in display order before the list is moved away on the next step. The
    // whole order is saved, not just the moved row, so the latest value replaces the need for
    // earlier ones.
    std::vector<std::int64_t> ids;
    for (const auto& v : list) ids.push_back(v.id);
    showLocally(std::move(list));
    heavyDataSaver_->saveField(kReorderKey, ids);
}

// Called by the saver with the pending values. The ids are copied into the task, which therefore
// does not depend on the saver's storage; without an order under the key nothing is written.
void EnvironmentVarBloc::saveOrder(const SaverValues& values) {
    const auto* ids = values.get<std::vector<std::int64_t>>(kReorderKey);
    if (!ids) return;
    work([environments = deps_.environments, ids = *ids] { environments->updateVariablesOrder(ids); }, [] {},
         [](std::exception_ptr failure) { logFailure(VariableOperationType::update, failure); });
}

void EnvironmentVarBloc::on(const CreateVariableServerFirst& e) {
    // This copy serves three ends: the duplicate check, the list shown while the write runs, and
    // the list restored with the error if it fails.
    const auto before = currentVariables();
    if (isDuplicateVariableKey(before, e.key)) {
        emitState(duplicateKey(before, VariableOperationType::create));
        return;
    }
    EnvironmentLogger::shared().logBlocOperation(kHolder, "create", "offline-first");
    emitState(VariableOperationInProgress{before, VariableOperationType::create, std::nullopt});
    // Puts the new row last. Starting from -1 gives the first variable order 0; existing orders 0,
    // 1 and 4 give 5, so gaps are not filled.
    std::int64_t order = -1;
    for (const auto& v : before) order = std::max(order, v.orderIndex);
    work(
        [offline = deps_.offline, environments = deps_.environments, e, order = order + 1] {
            offline->createVariableOffline(e.environmentId, EnvironmentOfflineRepository::NewVariable{
                                                                .initialValue = e.initialValue,
                                                                .variableKey = e.key,
                                                                .type = e.type,
                                                                .visible = e.visible,
                                                                .currentValue = e.currentValue,
                                                                .orderIndex = order,
                                                            });
            // The cached list predates the new row.
            environments->clearVariableCache(e.environmentId);
            return environments->getVariablesForEnvironment(e.environmentId);
        },
        [this](VariableList variables) {
            emitState(
                VariableOperationSuccess{std::move(variables), VariableOperationType::create, "Variable created"});
            changed(VariableChangeType::created);
        },
        [this, before](std::exception_ptr failure) {
            logFailure(VariableOperationType::create, failure);
            emitState(failed(before, VariableOperationType::create, "Failed to create variable: ", failure));
        });
}

void EnvironmentVarBloc::on(const UpdateVariableServerFirst& e) {
    const auto before = currentVariables();
    // The variable's own row is left out of the check, so it may keep its key while other fields
    // change.
    if (isDuplicateVariableKey(before, e.key, e.variableId)) {
        emitState(duplicateKey(before, VariableOperationType::update));
        return;
    }
    EnvironmentLogger::shared().logBlocOperation(kHolder, "update", "offline-first");
    emitState(VariableOperationInProgress{before, VariableOperationType::update, e.variableId});
    work(
        [offline = deps_.offline, environments = deps_.environments, e] {
            offline->updateVariableOffline(e.variableId, EnvironmentOfflineRepository::VariableChange{
                                                             .visible = e.visible,
                                                             .key = e.key,
                                                             .type = e.type,
                                                             .initialValue = e.initialValue,
                                                             .currentValue = e.currentValue,
                                                         });
            // The cached list still holds the values from before this update, so it goes before
            // the read below.
            environments->clearVariableCache(e.environmentId);
            return environments->getVariablesForEnvironment(e.environmentId);
        },
        [this](VariableList variables) {
            emitState(
                VariableOperationSuccess{std::move(variables), VariableOperationType::update, "Variable updated"});
            changed(VariableChangeType::updated);
        },
        [this, before](std::exception_ptr failure) {
            logFailure(VariableOperationType::update, failure);
            emitState(failed(before, VariableOperationType::update, "Failed to update variable: ", failure));
        });
}

void EnvironmentVarBloc::on(const DeleteVariableServerFirst& e) {
    const auto before = currentVariables();
    // A second request for a row already being deleted is logged and dropped, which prevents two
    // writes for one id.
    if (deleting_.contains(e.variableId)) {
        EnvironmentLogger::shared().logVariableSkipped(std::to_string(e.variableId));
        return;
    }
    deleting_.insert(e.variableId);
    EnvironmentLogger::shared().logBlocOperation(kHolder, "delete",
                                                 "offline-first variable " + std::to_string(e.variableId));
    // The row stays in the list and is marked by its id, so the tab can show it as being deleted.
    // With deletions of 5 and 8 running, the set holds both; when 5 finishes, its row goes and 8
    // stays marked.
    emitState(EnvironmentVarLoadSuccess{before, deleting_});
    work(
        [offline = deps_.offline, environments = deps_.environments, e] {
            offline->deleteVariableOffline(e.variableId);
            environments->clearVariableCache(e.environmentId);
        },
        [this, id = e.variableId] {
            EnvironmentLogger::shared().logVariableDeleted(id);
            deleting_.erase(id);
            // The list on screen less the deleted row: a list read back here could predate
            // another deletion that finished first and bring its row back.
            auto variables = currentVariables();
            std::erase_if(variables, [id](const EnvironmentVariableModel& v) { return v.id == id; });
            deps_.environments->cacheVariables(deps_.environmentId, variables);
            emitState(EnvironmentVarLoadSuccess{std::move(variables), deleting_});
        },
        [this, before, id = e.variableId](std::exception_ptr failure) {
            // The id is released before the error state is built, so the row no longer counts as
            // being deleted and the deletion can be tried again.
            deleting_.erase(id);
            logFailure(VariableOperationType::remove, failure);
            emitState(failed(before, VariableOperationType::remove, "Failed to delete variable: ", failure, deleting_));
        });
}

void EnvironmentVarBloc::on(const UpdateVariableLocalOnly& e) {
    const auto* loaded = std::get_if<EnvironmentVarLoadSuccess>(&state());
    if (!loaded) return;
    auto list = loaded->variables;
    for (auto& v : list)
        if (v.id == e.variableId) v.currentValue = e.currentValue;
    showLocally(std::move(list));
    // Goes through the sync repository instead of updateVariableOffline, which the other field
    // edits use, because this value belongs to the device and must leave the row's sync marks
    // alone.
    work([sync = deps_.sync, e] { sync->updateCurrentValueLocally(e.currentValue, e.variableId); }, [] {},
         [](std::exception_ptr failure) { logFailure(VariableOperationType::update, failure); });
}

}  // namespace tolvo
