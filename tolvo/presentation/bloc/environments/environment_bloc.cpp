#include "presentation/bloc/environments/environment_bloc.h"

#include <algorithm>
#include <chrono>

#include "core/logging/environment_logger.h"
#include "core/required.h"
#include "network/backend/backend_exceptions.h"
#include "repository/environments/environment_offline_repository.h"
#include "repository/environments/environment_repository.h"

namespace tolvo {

namespace {

constexpr const char* kHolder = "EnvironmentBloc";

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

EnvironmentSyncException mapped(std::exception_ptr failure, const std::string& operation) {
    try {
        std::rethrow_exception(failure);
    } catch (const EnvironmentSyncException& e) {
        return e;
    } catch (const BackendException& e) {
        return EnvironmentSyncException::convert(e, operation);
    } catch (const std::exception& e) {
        return EnvironmentSyncException::convert(e, operation);
    } catch (...) {
        return EnvironmentSyncException::unknown();
    }
}

bool isNetworkCode(EnvironmentSyncErrorCode code) {
    return code == EnvironmentSyncErrorCode::offline || code == EnvironmentSyncErrorCode::timeout ||
           code == EnvironmentSyncErrorCode::connectionFailed;
}

EnvironmentOperationErrorState errorState(std::vector<EnvironmentModel> list, const EnvironmentSyncException& e,
                                          EnvironmentOperationType operation) {
    return EnvironmentOperationErrorState{
        .environments = std::move(list),
        .message = e.message(),
        .operation = operation,
        .isNetworkError = isNetworkCode(e.code()),
        .errorCode = e.code(),
        .suggestion = e.suggestion(),
    };
}

EnvironmentOperationErrorState nameConflict(std::vector<EnvironmentModel> list, const std::string& name,
                                            EnvironmentOperationType operation) {
    return errorState(std::move(list), EnvironmentSyncException::conflict("name", name), operation);
}

// Only `selectedId` is marked selected (none when there is none).
std::vector<EnvironmentModel> markedSelected(std::vector<EnvironmentModel> list,
                                             std::optional<std::int64_t> selectedId) {
    for (auto& e : list) e.isSelected = selectedId && e.id == *selectedId;
    return list;
}

std::optional<std::int64_t> firstSelected(const std::vector<EnvironmentModel>& list) {
    for (const auto& e : list)
        if (e.isSelected) return e.id;
    return std::nullopt;
}

bool sameList(const std::vector<EnvironmentModel>& a, const std::vector<EnvironmentModel>& b) {
    return std::ranges::equal(a, b, [](const EnvironmentModel& x, const EnvironmentModel& y) {
        return x.id == y.id && x.name == y.name && x.isSelected == y.isSelected;
    });
}

}  // namespace

bool isDuplicateEnvName(const std::vector<EnvironmentModel>& environments, const std::string& name,
                        std::optional<std::int64_t> excludeId) {
    const auto candidate = trimmed(name);
    if (candidate.empty()) return false;
    return std::ranges::any_of(environments, [&](const EnvironmentModel& e) {
        return !(excludeId && e.id == *excludeId) && trimmed(e.name) == candidate;
    });
}

EnvironmentBloc::EnvironmentBloc(EnvironmentBlocDependencies deps, QObject* parent)
    : Bloc(EnvironmentInit{}, parent), deps_(std::move(deps)) {
    requireDependency(deps_.environments, kHolder, "the environment repository");
    requireDependency(deps_.offline, kHolder, "the offline environment repository");
    requireDependency(deps_.events, kHolder, "the environment event bus");
    requireDependency(deps_.clock, kHolder, "a clock");
    requireDependency(deps_.timers, kHolder, "timers");
    cache_ = std::make_unique<EnvironmentCacheManager<EnvironmentModel>>(
        EnvironmentCacheManager<EnvironmentModel>::Options{}, *deps_.clock, *deps_.timers);
    selectionSaver_ = DebouncedAsyncSaver::createForTabSwitch(
        [this](SaverValues values) {
            runSelections(values);
            return makeReadyFuture(Result<void>());
        },
        "environmentOperations", *deps_.timers);
    searchSaver_ = DebouncedAsyncSaver::createForTextField(
        [this](SaverValues values) {
            runSearches(values);
            return makeReadyFuture(Result<void>());
        },
        "environmentSearch", *deps_.timers);
}

EnvironmentBloc::~EnvironmentBloc() {
    close();
}

void EnvironmentBloc::close() {
    if (closed_) return;
    closed_ = true;
    watch_.cancel();
    selectionSaver_->cancelPendingOperations();
    searchSaver_->cancelPendingOperations();
    cache_->dispose();
}

std::vector<EnvironmentModel> EnvironmentBloc::currentEnvironments() const {
    return std::visit(
        [](const auto& s) -> List {
            if constexpr (requires { s.environments; })
                return s.environments;
            else
                return {};
        },
        state());
}

std::int64_t EnvironmentBloc::millisNow() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deps_.clock->now().time_since_epoch()).count();
}

void EnvironmentBloc::fail(const char* operation, std::exception_ptr failure) const {
    EnvironmentLogger::shared().logBlocError(kHolder, operation, LogError(errorDetail(failure)));
}

void EnvironmentBloc::emitLoaded(List environments, std::optional<std::int64_t> newEnvironmentId) {
    emitState(LoadEnvironment{.environments = std::move(environments),
                              .activeEnvironmentId = activeEnvironmentId_,
                              .lastSyncedAt = std::nullopt,
                              .isStale = false,
                              .syncStatus = "idle",
                              .newEnvironmentId = newEnvironmentId});
}

EnvironmentBloc::List EnvironmentBloc::cachedOrEmpty(std::int64_t workspaceId) {
    const auto cached = cache_->getEnvironmentList(mainKey(workspaceId));
    return cached ? *cached : List{};
}

void EnvironmentBloc::ensureSubscribedTo(std::int64_t workspaceId) {
    if (closed_ || watchedWorkspaceId_ == workspaceId) return;
    watch_.cancel();
    watchedWorkspaceId_ = workspaceId;
    // The watch answers on the database's worker; the change is handled on the UI loop as an event.
    watch_ = deps_.environments->watchEnvironments(workspaceId, [this, workspaceId](const List& environments) {
        add(EnvironmentRowsChanged{workspaceId, environments});
    });
}

void EnvironmentBloc::on(const EnvironmentRowsChanged& e) {
    if (searchActive_ || e.workspaceId != watchedWorkspaceId_) return;
    auto rebuilt = markedSelected(e.environments, firstSelected(currentEnvironments()));
    cache_->putEnvironmentList(mainKey(e.workspaceId), rebuilt);
    if (const auto* loaded = std::get_if<LoadEnvironment>(&state()); loaded && sameList(loaded->environments, rebuilt))
        return;
    // Shown at once: queued behind a create still under way, this list would undo its selection.
    emitLoaded(std::move(rebuilt));
}

void EnvironmentBloc::on(const UpdateEnvironmentList& e) {
    emitLoaded(e.environments);
}

void EnvironmentBloc::on(const EnvironmentWorkspaceChangedEvent& e) {
    workspaceId_ = e.workspaceId;
    searchActive_ = false;
    cache_->clear();
    emitState(LoadingEnvironment{});
    struct Loaded {
        List environments;
        std::optional<std::int64_t> active;
    };
    work(
        [repository = deps_.environments, id = e.workspaceId] {
            Loaded out;
            out.environments = repository->fetchEnvironments(id);
            out.active = repository->getActiveEnvironmentId(id);
            return out;
        },
        [this, id = e.workspaceId](Loaded loaded) {
            if (workspaceId_ != id) return;  // another workspace was chosen meanwhile
            cache_->putEnvironmentList(mainKey(id), loaded.environments);
            activeEnvironmentId_ = loaded.active;
            emitLoaded(std::move(loaded.environments));
            ensureSubscribedTo(id);
        },
        [this](std::exception_ptr failure) {
            fail("workspaceChanged", failure);
            emitState(EnvironmentInit{});
        });
}

void EnvironmentBloc::on(const GetEnvironments& e) {
    workspaceId_ = e.workspaceId;
    ensureSubscribedTo(e.workspaceId);
    if (e.forceRefresh) cache_->invalidate(mainKey(e.workspaceId));
    const auto cached = cache_->getEnvironmentList(mainKey(e.workspaceId));
    const bool wasLoaded = std::holds_alternative<LoadEnvironment>(state());
    if (!cached && !wasLoaded) emitState(LoadingEnvironment{});
    struct Read {
        std::optional<std::int64_t> active;
        CachedEnvironmentList offline;
    };
    work(
        [repository = deps_.environments, id = e.workspaceId] {
            Read out;
            out.active = repository->getActiveEnvironmentId(id);
            out.offline = repository->getEnvironmentsOfflineFirst(id);
            return out;
        },
        [this, id = e.workspaceId, choices = activeChoices_, generation = ++listReads_](Read read) {
            if (generation != listReads_) return;  // a later read shows the list
            if (choices == activeChoices_ && activeWrites_ == 0) activeEnvironmentId_ = read.active;
            // The list cached now, not the one cached when the read began: a change the watch
            // delivered while it ran is newer, and a later change comes through the watch again.
            const auto cachedList = cache_->getEnvironmentList(mainKey(id));
            if (!cachedList) cache_->putEnvironmentList(mainKey(id), read.offline.data);
            emitState(LoadEnvironment{
                .environments = cachedList ? *cachedList : std::move(read.offline.data),
                .activeEnvironmentId = activeEnvironmentId_,
                .lastSyncedAt = read.offline.lastSyncedAt,
                .isStale = read.offline.isStale,
                .syncStatus = read.offline.syncStatus.empty() ? std::string("idle") : read.offline.syncStatus,
                .newEnvironmentId = std::nullopt});
        },
        [this, wasLoaded](std::exception_ptr failure) {
            fail("getEnvironments", failure);
            if (!wasLoaded && !std::holds_alternative<LoadEnvironment>(state())) emitState(EnvironmentInit{});
        });
}

void EnvironmentBloc::on(const SearchEnvironment& e) {
    workspaceId_ = e.workspaceId;
    searchActive_ = !trimmed(e.query).empty();
    searchSaver_->saveField("search_query_" + std::to_string(millisNow()), e.query);
}

void EnvironmentBloc::runSearches(const SaverValues& values) {
    if (!workspaceId_) return;
    std::vector<std::string> queries;
    for (const auto& key : values.keys())
        if (key.starts_with("search_query"))
            if (const auto* q = values.get<std::string>(key)) queries.push_back(*q);
    if (queries.empty()) return;
    using Results = std::vector<std::pair<std::string, List>>;
    work(
        [repository = deps_.environments, id = *workspaceId_, queries] {
            Results out;
            for (const auto& q : queries) out.emplace_back(q, repository->searchEnvironments(id, q));
            return out;
        },
        [this, id = *workspaceId_](Results results) {
            for (auto& [query, list] : results) {
                cache_->putEnvironmentList("search_" + std::to_string(id) + "_" + query, list);
                add(UpdateEnvironmentList{std::move(list)});
            }
        },
        [this](std::exception_ptr failure) { fail("search", failure); });
}

void EnvironmentBloc::on(const SelectEnv& e) {
    workspaceId_ = e.workspaceId;
    if (const auto* loaded = std::get_if<LoadEnvironment>(&state())) {
        auto list = markedSelected(loaded->environments, e.environmentId);
        cache_->putEnvironmentList(mainKey(e.workspaceId), list);
        emitLoaded(std::move(list));
    }
    selectionSaver_->saveField("select_environment_" + std::to_string(millisNow()),
                               std::pair<std::int64_t, std::int64_t>{e.workspaceId, e.environmentId});
}

void EnvironmentBloc::runSelections(const SaverValues& values) {
    if (!workspaceId_) return;
    std::vector<std::pair<std::int64_t, std::int64_t>> selections;
    for (const auto& key : values.keys())
        if (key.starts_with("select_environment"))
            if (const auto* s = values.get<std::pair<std::int64_t, std::int64_t>>(key)) selections.push_back(*s);
    const auto* loaded = std::get_if<LoadEnvironment>(&state());
    const auto keepSelected = loaded ? firstSelected(loaded->environments) : std::nullopt;
    work(
        [repository = deps_.environments, id = *workspaceId_, selections] {
            for (const auto& [workspace, environment] : selections)
                repository->addNewSelectedEnvironment(workspace, environment);
            return repository->fetchEnvironments(id);
        },
        [this, id = *workspaceId_, keepSelected, hadLoaded = loaded != nullptr](List list) {
            if (hadLoaded && keepSelected) list = markedSelected(std::move(list), keepSelected);
            cache_->putEnvironmentList(mainKey(id), list);
            add(UpdateEnvironmentList{std::move(list)});
        },
        [this, id = *workspaceId_](std::exception_ptr failure) {
            fail("debounced-operations", failure);
            add(GetEnvironments{id, false});
        });
}

void EnvironmentBloc::on(const SetActiveEnvironment& e) {
    workspaceId_ = e.workspaceId;
    activeEnvironmentId_ = e.environmentId;
    ++activeChoices_;
    ++activeWrites_;
    work([repository = deps_.environments,
          e] { repository->setActiveEnvironmentForWorkspace(e.workspaceId, e.environmentId); },
         [this, active = e.environmentId] {
             --activeWrites_;
             if (const auto* loaded = std::get_if<LoadEnvironment>(&state())) {
                 auto next = *loaded;
                 next.activeEnvironmentId = active;
                 next.newEnvironmentId.reset();
                 emitState(std::move(next));
             }
         },
         [this](std::exception_ptr failure) {
             --activeWrites_;
             fail("setActiveEnvironment", failure);
         });
}

void EnvironmentBloc::showCreated(std::int64_t workspaceId, const db::Environment& created) {
    auto list = markedSelected(currentEnvironments(), std::nullopt);
    // The live list may have shown the new row already; it is listed once, at the end.
    std::erase_if(list, [&](const EnvironmentModel& e) { return e.id == created.id; });
    list.push_back(EnvironmentModel{.id = created.id, .name = created.name, .isSelected = true, .isEditing = false});
    deps_.environments->clearCacheForWorkspace(workspaceId);
    cache_->putEnvironmentList(mainKey(workspaceId), list);
    emitLoaded(std::move(list), created.id);
}

void EnvironmentBloc::on(const AddNewEnvironment& e) {
    const auto workspace = e.workspaceId ? e.workspaceId : workspaceId_;
    auto list = currentEnvironments();
    if (isDuplicateEnvName(list, e.name)) {
        emitState(nameConflict(std::move(list), e.name, EnvironmentOperationType::create));
        return;
    }
    if (!workspace) return;
    emitState(EnvironmentOperationInProgressState{list, EnvironmentOperationType::create, std::nullopt});
    work([offline = deps_.offline, name = e.name,
          id = *workspace] { return offline->createEnvironmentOffline(name, id); },
         [this, id = *workspace](const db::Environment& created) {
             EnvironmentLogger::shared().logEnvironmentCreated(created.id);
             showCreated(id, created);
         },
         [this, id = *workspace, list](std::exception_ptr failure) {
             fail("create", failure);
             const auto error = mapped(failure, "create environment");
             emitState(errorState(list.empty() ? cachedOrEmpty(id) : list, error, EnvironmentOperationType::create));
             // An authorisation failure is raised again for whoever watches unhandled errors.
             if (error.code() == EnvironmentSyncErrorCode::unauthorized) std::rethrow_exception(failure);
         });
}

void EnvironmentBloc::on(const RenameEnvironment& e) {
    const auto workspace = workspaceId_;
    auto before = currentEnvironments();
    if (isDuplicateEnvName(before, e.newName, e.environmentId)) {
        emitState(nameConflict(std::move(before), e.newName, EnvironmentOperationType::update));
        return;
    }
    auto updated = before;
    for (auto& env : updated)
        if (env.id == e.environmentId) env.name = e.newName;
    emitState(EnvironmentOperationInProgressState{updated, EnvironmentOperationType::update, e.environmentId});
    work([offline = deps_.offline, e] { offline->updateEnvironmentOffline(e.environmentId, e.newName); },
         [this, e, workspace, updated] {
             EnvironmentLogger::shared().logEnvironmentUpdated(e.environmentId);
             if (workspace) cache_->putEnvironmentList(mainKey(*workspace), updated);
             emitLoaded(updated);
             deps_.events->emitEvent(RenameEnvironment{e.environmentId, e.newName});
         },
         [this, before, workspace](std::exception_ptr failure) {
             fail("rename", failure);
             emitState(EnvironmentOperationErrorState{
                 .environments = before.empty() && workspace ? cachedOrEmpty(*workspace) : before,
                 .message = "Failed to rename environment: " + errorDetail(failure),
                 .operation = EnvironmentOperationType::update,
                 .isNetworkError = false,
                 .errorCode = std::nullopt,
                 .suggestion = std::nullopt,
             });
         });
}

void EnvironmentBloc::on(const DuplicateEnvironment& e) {
    if (!workspaceId_) return;
    const auto list = currentEnvironments();
    const auto source = std::ranges::find(list, e.environmentId, &EnvironmentModel::id);
    if (source == list.end()) {
        fail("duplicate", std::make_exception_ptr(std::runtime_error("Environment not found")));
        return;
    }
    emitState(EnvironmentOperationInProgressState{list, EnvironmentOperationType::create, std::nullopt});
    work(
        [environments = deps_.environments, offline = deps_.offline, sourceId = e.environmentId,
         name = "Copy of " + source->name, id = *workspaceId_] {
            auto created = offline->createEnvironmentOffline(name, id);
            for (const auto& variable : environments->getVariablesForEnvironment(sourceId)) {
                try {
                    // Only the shared initial value is copied: the current value belongs to this
                    // device (it may hold a secret) and must not become a value that sync pushes.
                    offline->createVariableOffline(
                        created.id, EnvironmentOfflineRepository::NewVariable{
                                        .initialValue = variable.initialValue,
                                        .variableKey = variable.variableKey,
                                        .type = variable.type.empty() ? std::string("default") : variable.type,
                                        .visible = variable.visible.value_or(true),
                                    });
                } catch (const std::exception& error) {
                    EnvironmentLogger::shared().logBlocError(kHolder, "duplicate_variable", LogError(error));
                }
            }
            return created;
        },
        [this, id = *workspaceId_](const db::Environment& created) {
            EnvironmentLogger::shared().logEnvironmentCreated(created.id);
            showCreated(id, created);
        },
        [this, list](std::exception_ptr failure) {
            fail("duplicate", failure);
            emitState(errorState(list, mapped(failure, "duplicate environment"), EnvironmentOperationType::create));
        });
}

void EnvironmentBloc::on(const DeleteEnvironment& e) {
    const auto workspace = workspaceId_;
    const bool wasActive = activeEnvironmentId_ == e.environmentId;
    if (wasActive) activeEnvironmentId_.reset();
    const auto before = currentEnvironments();
    List remaining;
    for (const auto& env : before)
        if (env.id != e.environmentId) remaining.push_back(env);
    emitState(EnvironmentOperationInProgressState{remaining, EnvironmentOperationType::remove, e.environmentId});
    work(
        [environments = deps_.environments, offline = deps_.offline, id = e.environmentId, workspace, wasActive] {
            offline->deleteEnvironmentOffline(id);
            // A synchronised environment is only marked deleted, and its active row would survive:
            // the next load would make the deleted environment active again.
            if (wasActive && workspace) environments->setActiveEnvironmentForWorkspace(*workspace, std::nullopt);
        },
        [this, id = e.environmentId, workspace, remaining] {
            EnvironmentLogger::shared().logEnvironmentDeleted(id);
            if (workspace) cache_->putEnvironmentList(mainKey(*workspace), remaining);
            emitLoaded(remaining);
            deps_.events->emitEvent(DeleteEnvironment{id});
        },
        [this, before, workspace](std::exception_ptr failure) {
            fail("delete", failure);
            emitState(EnvironmentOperationErrorState{
                .environments = before.empty() && workspace ? cachedOrEmpty(*workspace) : before,
                .message = "Failed to delete environment: " + errorDetail(failure),
                .operation = EnvironmentOperationType::remove,
                .isNetworkError = false,
                .errorCode = std::nullopt,
                .suggestion = std::nullopt,
            });
        });
}

}  // namespace tolvo
