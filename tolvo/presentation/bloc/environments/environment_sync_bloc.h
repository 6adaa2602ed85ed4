/*
 * Declares the contract for synchronising a workspace's environments: the events that drive a run
 * and the states that report it. A SyncEnvironmentsEvent asks for a run, the completed and failed
 * events carry a run's result, and UpdateActiveWorkspaceEvent names the workspace. The states
 * mirror this as initial, syncing, synced or error, so a listener sees one variant alternative at
 * a time. Events and states compare by value, field by field.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "presentation/bloc/bloc.h"

namespace tolvo {

// Forward declarations are enough because this header holds the repositories through shared_ptr
// only; code that calls them needs the full definitions.
class EnvironmentSyncRepository;
class AuthTokenRepository;

// ---- events ----

struct SyncEnvironmentsEvent {
    std::int64_t workspaceId = 0;
    bool forceRefresh = false;
    bool operator==(const SyncEnvironmentsEvent&) const = default;
};
struct EnvironmentSyncCompletedEvent {
    std::int64_t workspaceId = 0;
    std::int64_t environmentsAdded = 0;
    std::int64_t environmentsUpdated = 0;
    std::int64_t environmentsDeleted = 0;
    std::int64_t variablesAdded = 0;
    std::int64_t variablesUpdated = 0;
    std::int64_t variablesDeleted = 0;
    bool skipped = false;
    std::optional<std::string> message;  // why a run was skipped
    bool operator==(const EnvironmentSyncCompletedEvent&) const = default;
};
// Names the workspace of the run, which EnvironmentSyncErrorState does not carry on to listeners.
struct EnvironmentSyncFailedEvent {
    std::int64_t workspaceId = 0;
    std::string message;
    bool isOffline = false;
    bool operator==(const EnvironmentSyncFailedEvent&) const = default;
};
struct UpdateActiveWorkspaceEvent {
    std::int64_t workspaceId = 0;
    bool operator==(const UpdateActiveWorkspaceEvent&) const = default;
};

using EnvironmentSyncEvent = std::variant<SyncEnvironmentsEvent, EnvironmentSyncCompletedEvent,
                                          EnvironmentSyncFailedEvent, UpdateActiveWorkspaceEvent>;

// ---- states ----

struct EnvironmentSyncInitial {
    bool operator==(const EnvironmentSyncInitial&) const = default;
};
struct EnvironmentSyncingState {
    bool operator==(const EnvironmentSyncingState&) const = default;
};
// The nine fields of the completion, in its order.
struct EnvironmentSyncedState {
    std::int64_t workspaceId = 0;
    std::int64_t environmentsAdded = 0;
    std::int64_t environmentsUpdated = 0;
    std::int64_t environmentsDeleted = 0;
    std::int64_t variablesAdded = 0;
    std::int64_t variablesUpdated = 0;
    std::int64_t variablesDeleted = 0;
    bool skipped = false;
    std::optional<std::string> message;
    // True when one of the six counters is above zero, so variablesUpdated = 2 with the rest at 0
    // gives true. The skipped flag and the message play no part: a synced state with zero counters
    // reports no changes whether or not the run was skipped.
    bool hasChanges() const {
        return environmentsAdded > 0 || environmentsUpdated > 0 || environmentsDeleted > 0 || variablesAdded > 0 ||
               variablesUpdated > 0 || variablesDeleted > 0;
    }
    bool operator==(const EnvironmentSyncedState&) const = default;
};
// The offline flag stands apart from the text, so a listener can tell a missing connection without
// parsing the message.
struct EnvironmentSyncErrorState {
    std::string message;
    bool isOffline = false;
    bool operator==(const EnvironmentSyncErrorState&) const = default;
};

using EnvironmentSyncState =
    std::variant<EnvironmentSyncInitial, EnvironmentSyncingState, EnvironmentSyncedState, EnvironmentSyncErrorState>;

struct EnvironmentSyncBlocDependencies {
    std::shared_ptr<EnvironmentSyncRepository> sync;
    std::shared_ptr<AuthTokenRepository> tokens;
};

// Runs the synchronisation of one workspace's environments with the backend when asked (no timer,
// no connectivity listener of its own), one run at a time, and publishes the outcome.
class EnvironmentSyncBloc : public Bloc<EnvironmentSyncBloc, EnvironmentSyncEvent, EnvironmentSyncState> {
public:
    static constexpr const char* kAuthFailedMessage = "Authentication failed. Please log in again.";
    static constexpr const char* kUnexpectedMessage = "An unexpected error occurred. Please try again.";

    explicit EnvironmentSyncBloc(EnvironmentSyncBlocDependencies deps, QObject* parent = nullptr);

    // A run for the current workspace, not forced.
    void syncCurrentWorkspace();
    std::int64_t currentWorkspaceId() const { return currentWorkspaceId_; }
    bool isSyncing() const { return syncing_; }

private:
    // The handlers below are private, and this lets the base class template reach them. Each
    // alternative of EnvironmentSyncEvent has its own overload, so a new event needs one too.
    friend Bloc;

    void on(const SyncEnvironmentsEvent& e);
    void on(const EnvironmentSyncCompletedEvent& e);
    void on(const EnvironmentSyncFailedEvent& e);
    void on(const UpdateActiveWorkspaceEvent& e);

    void run(const SyncEnvironmentsEvent& e);
    void authFailed(std::int64_t workspaceId, const std::string& detail);

    EnvironmentSyncBlocDependencies deps_;
    // A plain bool without a lock, like the workspace id below, and the public getters read both
    // directly.
    bool syncing_ = false;
    std::int64_t currentWorkspaceId_ = 0;
};

}  // namespace tolvo
