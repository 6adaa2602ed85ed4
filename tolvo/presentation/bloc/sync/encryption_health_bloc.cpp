/*
 * Drives the encryption health state from two sources: notices on the event bus, which are wrapped
 * into events first, and events such as retry, dismissal or a return to the foreground. Calls to
 * the key service go through work, whose callbacks emit the next state or add a follow-up event.
 * The usual path leads from a fetched key through recovering and re-decryption to recovered, and a
 * timer then goes back to healthy. workspaceId_ filters out notices of other workspaces, and
 * autoHide_ holds the pending timer, so resetting it cancels that return.
 */
#include "presentation/bloc/sync/encryption_health_bloc.h"

#include "core/logging/encryption_logger.h"
#include "services/sync_keys/field_encryptor.h"
#include "services/sync_keys/re_decryption_use_case.h"
#include "services/sync_keys/workspace_key_service.h"

namespace tolvo {

namespace {

// Built on the first call, so it does not depend on the order of static initialization.
const EncryptionLogger& logger() {
    static const EncryptionLogger log;
    return log;
}

}  // namespace

// The lambdas hold references, so both services must outlive the returned object and its copies,
// including those captured by running jobs. reDecrypt builds a new use case per call and passes on
// just its success count.
EncryptionKeyOperations encryptionKeyOperations(WorkspaceKeyService& keys, FieldEncryptor& fields) {
    return {
        .isConfigured = [&keys] { return keys.isConfigured(); },
        .prefetchKeys = [&keys](const std::vector<std::int64_t>& ids) { return keys.prefetchKeys(ids); },
        .resetCooldown = [&keys](std::int64_t id) { keys.resetCooldown(id); },
        .fetchAllKeyVersions = [&keys](std::int64_t id) { return keys.fetchAllKeyVersions(id); },
        .reDecrypt = [&fields](
                         std::shared_ptr<WorkspaceDatabase> db,
                         std::int64_t id) { return ReDecryptionUseCase(std::move(db), fields).execute(id).success; },
    };
}

EncryptionHealthBloc::EncryptionHealthBloc(EncryptionHealthBlocDependencies deps, QObject* parent)
    : Bloc(EncryptionHealthInitial{}, parent), deps_(std::move(deps)) {
    // The listener adds an event instead of emitting, so a notice is handled like other events.
    // The bus is needed right here, the timer factory not before the first recovered state.
    busEvents_ = deps_.bus->listen([this](const EncryptionEvent& e) { add(EncryptionBusEventReceived{e}); });
}

void EncryptionHealthBloc::startAutoHideTimer() {
    // Assigning replaces the timer of an earlier recovered state: recovered at 0 s and again at 2
    // s hides at 5 s, not at 3 s.
    autoHide_ = deps_.timers->startSingleShot(kAutoHide, [this] { add(AutoHideRecovered{}); });
}

void EncryptionHealthBloc::on(const EncryptionHealthInitialized& e) {
    workspaceId_ = e.workspaceId;
    // Healthy is assumed without asking the key service; a later notice corrects it.
    emitState(EncryptionHealthy{e.workspaceId});
    logger().logHealthTransition("initial");
}

void EncryptionHealthBloc::on(const EncryptionHealthWorkspaceChanged& e) {
    // Set before the prefetch starts, so notices for the new workspace already pass the filter
    // while it runs.
    workspaceId_ = e.workspaceId;
    autoHide_.reset();
    work([keys = deps_.keys, id = e.workspaceId] { keys.prefetchKeys({id}); },
         [this, id = e.workspaceId] {
             emitState(EncryptionHealthy{id});
             logger().logHealthTransition("workspace_change");
         },
         [this, id = e.workspaceId](std::exception_ptr failure) {
             // A failed prefetch is logged but still ends in healthy; a degraded state is left to
             // the bus notices.
             logger().logOperationError("workspace_change_prefetch", LogError(errorDetail(failure)));
             emitState(EncryptionHealthy{id});
             logger().logHealthTransition("workspace_change");
         });
}

void EncryptionHealthBloc::on(const EncryptionBusEventReceived& e) {
    const auto id = workspaceIdOf(e.event);
    // With workspace 7 set, a notice for 9 is dropped. Before a workspace is set, notices for both
    // pass.
    if (workspaceId_ && *workspaceId_ != id) return;
    std::visit(
        [this, id](const auto& notice) {
            using N = std::decay_t<decltype(notice)>;
            // A notice that leaves the recovered state also ends its auto-hide: the 3 seconds
            // would otherwise hide a degraded state that arrived within them.
            if constexpr (std::is_same_v<N, EncryptionKeyFetchStarted>) {
                autoHide_.reset();
                emitState(EncryptionRecovering{id});
            } else if constexpr (std::is_same_v<N, EncryptionKeyFetchSucceeded>) {
                autoHide_.reset();
                emitState(EncryptionRecovering{id});
                // A fetched key alone opens no stored value, so the state stays recovering until
                // this event's re-decryption ends.
                add(AutoReDecryptionRequested{id});
            } else if constexpr (std::is_same_v<N, EncryptionKeyFetchFailed>) {
                // Signed out, nobody can fetch a key: nothing to report.
                work([keys = deps_.keys] { return keys.isConfigured(); },
                     [this, id](bool configured) {
                         if (!configured) return;
                         // Reset after the check, so that a failure while signed out leaves a
                         // recovered state and its timer alone.
                         autoHide_.reset();
                         emitState(EncryptionDegraded{EncryptionHealthStatus::keyFetchFailed, id,
                                                      "Failed to fetch encryption keys"});
                     },
                     [](std::exception_ptr) {});
            } else if constexpr (std::is_same_v<N, EncryptionKeyMissing>) {
                autoHide_.reset();
                emitState(
                    EncryptionDegraded{EncryptionHealthStatus::keyMissing, id,
                                       "Encryption key version " + std::to_string(notice.version) + " is missing"});
            } else if constexpr (std::is_same_v<N, EncryptionReDecryptionCompleted>) {
                // The re-decryption has already run elsewhere, so its count is shown as it comes
                // and no new run starts.
                emitState(EncryptionRecovered{id, notice.successCount});
                startAutoHideTimer();
            }
        },
        e.event);
}

// Failure also ends in recovered, with a count of 0, and is told apart in the log by
// failedOperation. That pointer is read after the job has ended, so pass a string literal.
void EncryptionHealthBloc::reDecrypt(std::int64_t workspaceId, const char* failedOperation) {
    work(
        [database = deps_.database, keys = deps_.keys, workspaceId] { return keys.reDecrypt(database(), workspaceId); },
        [this, workspaceId](std::int64_t decrypted) {
            emitState(EncryptionRecovered{workspaceId, decrypted});
            startAutoHideTimer();
        },
        [this, workspaceId, failedOperation](std::exception_ptr failure) {
            logger().logOperationError(failedOperation, LogError(errorDetail(failure)));
            emitState(EncryptionRecovered{workspaceId, 0});
            startAutoHideTimer();
        });
}

void EncryptionHealthBloc::on(const AutoReDecryptionRequested& e) {
    reDecrypt(e.workspaceId, "auto_re_decryption");
}

void EncryptionHealthBloc::on(const EncryptionHealthRetryRequested&) {
    if (!workspaceId_) return;
    // Copied, so a workspace change during the jobs does not redirect the retry to another
    // workspace.
    const auto id = *workspaceId_;
    work([keys = deps_.keys] { return keys.isConfigured(); },
         [this, id](bool configured) {
             if (!configured) return emitState(EncryptionHealthy{id});
             emitState(EncryptionRecovering{id});
             work(
                 [keys = deps_.keys, id] {
                     // The cooldown is cleared in the same job as the fetch and before it, so the
                     // fetch does not meet one left by an earlier attempt.
                     keys.resetCooldown(id);
                     return keys.fetchAllKeyVersions(id);
                 },
                 [this, id](bool fetched) {
                     // A false result and an exception lead to the same degraded state; a
                     // successful fetch goes on to the stored values.
                     if (fetched) return reDecrypt(id, "re_decryption_retry");
                     emitState(EncryptionDegraded{EncryptionHealthStatus::keyFetchFailed, id,
                                                  "Failed to fetch encryption keys. Try again later."});
                 },
                 [this, id](std::exception_ptr) {
                     emitState(EncryptionDegraded{EncryptionHealthStatus::keyFetchFailed, id,
                                                  "Failed to fetch encryption keys. Try again later."});
                 });
         },
         [](std::exception_ptr) {});
}

void EncryptionHealthBloc::on(const EncryptionHealthAppForegrounded&) {
    // Coming to the foreground matters just for a degraded state; a recovery under way is not
    // restarted.
    if (!std::holds_alternative<EncryptionDegraded>(state())) return;
    work([keys = deps_.keys] { return keys.isConfigured(); },
         [this](bool configured) {
             if (!configured) return emitState(EncryptionHealthy{workspaceId_});
             add(EncryptionHealthRetryRequested{});
         },
         [](std::exception_ptr) {});
}

void EncryptionHealthBloc::on(const AutoHideRecovered&) {
    // Uses the workspace as it is when the timer fires, which may be none.
    emitState(EncryptionHealthy{workspaceId_});
}

void EncryptionHealthBloc::on(const EncryptionHealthDismissed&) {
    // Without the reset, the old timer would still fire and could replace a state that arrived
    // after the dismissal.
    autoHide_.reset();
    emitState(EncryptionHealthy{workspaceId_});
}

void EncryptionHealthBloc::on(const EncryptionHealthReset&) {
    // workspaceId_ is kept, so the bus filter stays in force after a reset.
    autoHide_.reset();
    emitState(EncryptionHealthy{workspaceId_});
}

}  // namespace tolvo
