#include "presentation/bloc/environments/environment_sync_bloc.h"

#include "core/logging/app_logger.h"
#include "core/required.h"
#include "repository/auth/auth_token_repository.h"
#include "services/environment_sync/environment_sync_exception.h"
#include "services/environment_sync/environment_sync_repository.h"

namespace tolvo {

namespace {

constexpr const char* kHolder = "EnvironmentSyncBloc";

const AppLogger& log() {
    static const AppLogger logger = AppLogger::shared().scoped("sync", "EnvironmentSync");
    return logger;
}

LogMetadata workspaceMeta(std::int64_t workspaceId) {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    return m;
}

// The user's text of a failure raised by the run, and whether it means no network.
std::pair<std::string, bool> describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const EnvironmentSyncException& e) {
        const auto code = e.code();
        return {e.message(), code == EnvironmentSyncErrorCode::offline || code == EnvironmentSyncErrorCode::timeout ||
                                 code == EnvironmentSyncErrorCode::connectionFailed};
    } catch (...) {
        return {EnvironmentSyncBloc::kUnexpectedMessage, false};
    }
}

}  // namespace

EnvironmentSyncBloc::EnvironmentSyncBloc(EnvironmentSyncBlocDependencies deps, QObject* parent)
    : Bloc(EnvironmentSyncInitial{}, parent), deps_(std::move(deps)) {
    requireDependency(deps_.sync, kHolder, "the environment sync repository");
    requireDependency(deps_.tokens, kHolder, "the token repository");
}

void EnvironmentSyncBloc::syncCurrentWorkspace() {
    add(SyncEnvironmentsEvent{currentWorkspaceId_, false});
}

void EnvironmentSyncBloc::on(const SyncEnvironmentsEvent& e) {
    if (syncing_) {
        log().debug("Sync already in progress, skipping", {.function = "_onSyncEnvironments"});
        return;
    }
    // Held from here, through the existence check, so that a second request arriving meanwhile
    // cannot start a run of its own.
    syncing_ = true;
    work(
        [sync = deps_.sync, id = e.workspaceId] {
            try {
                return sync->workspaceExists(id);
            } catch (const std::exception& error) {
                log().warning("Workspace existence check failed", {.function = "_onSyncEnvironments", .error = error});
                return true;
            }
        },
        [this, e](bool exists) {
            if (!exists) {
                syncing_ = false;
                log().debug("Workspace not in current DB - skipping env sync",
                            {.function = "_onSyncEnvironments", .metadata = workspaceMeta(e.workspaceId)});
                return;
            }
            run(e);
        },
        [this](std::exception_ptr) { syncing_ = false; });
}

void EnvironmentSyncBloc::run(const SyncEnvironmentsEvent& e) {
    currentWorkspaceId_ = e.workspaceId;
    emitState(EnvironmentSyncingState{});
    const auto token = deps_.tokens->getAccessToken();
    if (!token || token->empty()) {
        syncing_ = false;
        authFailed(e.workspaceId, "No access token available");
        return;
    }
    work(
        [sync = deps_.sync, token = *token, e] { return sync->syncEnvironments(token, e.forceRefresh, e.workspaceId); },
        [this, id = e.workspaceId](BackendOutcome<EnvironmentSyncResult> outcome) {
            syncing_ = false;
            if (!outcome) {
                if (outcome.error().type == BackendExceptionType::auth) return authFailed(id, outcome.error().message);
                const bool offline = outcome.error().type == BackendExceptionType::network;
                add(EnvironmentSyncFailedEvent{id, outcome.error().message, offline});
                return;
            }
            const auto& r = *outcome;
            if (r.success || r.skipped) {
                add(EnvironmentSyncCompletedEvent{
                    .workspaceId = id,
                    .environmentsAdded = r.envAdded,
                    .environmentsUpdated = r.envUpdated,
                    .environmentsDeleted = r.envDeleted,
                    .variablesAdded = r.varAdded,
                    .variablesUpdated = r.varUpdated,
                    .variablesDeleted = r.varDeleted,
                    .skipped = r.skipped,
                    .message = r.skipReason,
                });
            } else {
                add(EnvironmentSyncFailedEvent{id, r.errorMessage.value_or("Sync failed"), r.isOffline});
            }
        },
        [this, id = e.workspaceId](std::exception_ptr failure) {
            syncing_ = false;
            const auto [message, offline] = describe(failure);
            log().error("Sync BLoC failed",
                        {.function = "_onSyncEnvironments", .error = LogError(errorDetail(failure))});
            add(EnvironmentSyncFailedEvent{id, message, offline});
        });
}

void EnvironmentSyncBloc::authFailed(std::int64_t workspaceId, const std::string& detail) {
    log().error("Sync BLoC failed", {.function = "_onSyncEnvironments", .error = LogError("Auth error: " + detail)});
    add(EnvironmentSyncFailedEvent{workspaceId, kAuthFailedMessage, false});
}

void EnvironmentSyncBloc::on(const EnvironmentSyncCompletedEvent& e) {
    log().info("Sync BLoC completed", {.function = "_onSyncCompleted", .metadata = workspaceMeta(e.workspaceId)});
    const EnvironmentSyncedState synced{
        .workspaceId = e.workspaceId,
        .environmentsAdded = e.environmentsAdded,
        .environmentsUpdated = e.environmentsUpdated,
        .environmentsDeleted = e.environmentsDeleted,
        .variablesAdded = e.variablesAdded,
        .variablesUpdated = e.variablesUpdated,
        .variablesDeleted = e.variablesDeleted,
        .skipped = e.skipped,
        .message = e.message,
    };
    emitState(synced);
    if (synced.hasChanges()) {
        LogMetadata m = LogMetadata::object();
        m["added"] = e.environmentsAdded;
        m["updated"] = e.environmentsUpdated;
        m["deleted"] = e.environmentsDeleted;
        log().debug("Sync changes applied", {.function = "_onSyncCompleted", .metadata = m});
    }
}

void EnvironmentSyncBloc::on(const EnvironmentSyncFailedEvent& e) {
    LogMetadata m = workspaceMeta(e.workspaceId);
    m["message"] = e.message;
    log().error("Sync BLoC failed", {.function = "_onSyncFailed", .metadata = m});
    emitState(EnvironmentSyncErrorState{e.message, e.isOffline});
}

void EnvironmentSyncBloc::on(const UpdateActiveWorkspaceEvent& e) {
    currentWorkspaceId_ = e.workspaceId;
    deps_.sync->clearSyncCache(e.workspaceId);  // memory only: the next run is not skipped as recent
}

}  // namespace tolvo
