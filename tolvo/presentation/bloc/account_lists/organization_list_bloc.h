/*
 * Declares the events the organization list accepts, the states it passes through and the bloc
 * that leads from one to the other. Events come from callers, from the refresh bus and from the
 * bloc's own poll. The creating, deleting, refreshing and error states carry the records shown
 * before, so a view can keep drawing the list during a request and after a failure.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/clock.h"
#include "core/events/event_buses.h"
#include "core/events/org_access_event_bus.h"
#include "core/logging/app_logger.h"
#include "core/timer.h"
#include "data/auth_database.h"
#include "data/database_manager.h"
#include "model/organization/organization.h"
#include "presentation/bloc/bloc.h"
#include "repository/organization/organization_repository.h"

namespace tolvo {

// With forceRefresh the cached copy is skipped and the backend asked directly.
struct LoadOrganizations {
    bool forceRefresh = false;
};
// Handled by queuing a forced LoadOrganizations.
struct RefreshOrganizations {};
struct CreateOrganization {
    std::string name;
    std::optional<std::string> domain;
};
struct DeleteOrganization {
    std::int64_t orgId = 0;
    std::string confirmationName;
};
struct ClearOrganizationListError {};
struct ClearOrganizationList {};
// Added by the bloc itself when a poll finds the background refresh ended; `organizations` is used
// only on success.
struct BackgroundRefreshOrganizationsCompleted {
    std::vector<Organization> organizations;
    bool success = false;
    std::optional<std::string> error;
};
using OrganizationListEvent =
    std::variant<LoadOrganizations, RefreshOrganizations, CreateOrganization, DeleteOrganization,
                 ClearOrganizationListError, ClearOrganizationList, BackgroundRefreshOrganizationsCompleted>;

struct OrganizationListInitial {
    bool operator==(const OrganizationListInitial&) const = default;
};
// Stands for a backend load with no records to show; when there are some,
// OrganizationListLoadedRefreshing is emitted instead.
struct OrganizationListLoading {
    bool operator==(const OrganizationListLoading&) const = default;
};
struct OrganizationListLoaded {
    std::vector<Organization> organizations;
    bool isFromCache = false;
    // Null when the time is not known, for instance after an error was cleared; the text is then
    // "Never synced".
    std::optional<Clock::TimePoint> lastSyncedAt;
    bool isStale = false;
    std::string syncStatus = "idle";

    // Times set by the bloc come from its own clock, so pass that one when it is not the system
    // clock; otherwise the age mixes two time sources.
    std::string lastUpdatedText(const Clock& clock = Clock::system()) const;
    bool hasFailed() const { return syncStatus == "failed"; }
    bool isEmpty() const { return organizations.empty(); }
    // Compares the sync time too, so two loads of identical records a moment apart are not equal.
    bool operator==(const OrganizationListLoaded&) const = default;
};
struct OrganizationListLoadedRefreshing {
    std::vector<Organization> organizations;
    bool isFromCache = true;
    std::optional<Clock::TimePoint> lastSyncedAt;
    bool isStale = false;
    std::string syncStatus = "idle";

    std::string lastUpdatedText(const Clock& clock = Clock::system()) const;
    bool isEmpty() const { return organizations.empty(); }
    bool operator==(const OrganizationListLoadedRefreshing&) const = default;
};
// Keeps the list from before the failure, which ClearOrganizationListError turns back into a
// loaded state; it is empty if nothing was shown.
struct OrganizationListError {
    std::string message;
    std::string errorType;
    std::vector<Organization> organizations;
    bool operator==(const OrganizationListError&) const = default;
};
struct OrganizationCreating {
    std::vector<Organization> organizations;
    bool operator==(const OrganizationCreating&) const = default;
};
// Carries the new record beside the reloaded list; OrganizationListLoaded follows after
// kSettlePause.
struct OrganizationCreated {
    Organization organization;
    std::vector<Organization> organizations;
    bool operator==(const OrganizationCreated&) const = default;
};
struct OrganizationDeleting {
    std::int64_t orgId = 0;
    std::vector<Organization> organizations;
    bool operator==(const OrganizationDeleting&) const = default;
};
struct OrganizationDeleted {
    std::int64_t orgId = 0;
    std::vector<Organization> organizations;
    bool operator==(const OrganizationDeleted&) const = default;
};
using OrganizationListState =
    std::variant<OrganizationListInitial, OrganizationListLoading, OrganizationListLoaded,
                 OrganizationListLoadedRefreshing, OrganizationListError, OrganizationCreating, OrganizationCreated,
                 OrganizationDeleting, OrganizationDeleted>;

// The raw pointers are not owned and are used from callbacks, so their targets have to outlive the
// bloc.
struct OrganizationListBlocDependencies {
    std::shared_ptr<AuthDatabase> accountDatabase;
    std::shared_ptr<OrganizationRepository> repository;
    OrgAccessEventBus* accessBus = nullptr;
    DatabaseManager* databases = nullptr;
    // Removes the files of the signed-in user's local database of an organization; returns how
    // many it removed. None: a deleted organization's files are left in place (and logged so).
    std::function<int(std::int64_t orgId)> removeOrganizationDatabase{};
    EntityRefreshEventBus* refreshBus = nullptr;
    const Clock* clock = nullptr;
    TimerFactory* timers = nullptr;
};

// The organizations a list state carries; null for the states that carry none.
const std::vector<Organization>* organizationsOf(const OrganizationListState& state);

// The organizations of the signed-in user, offline first: the account database's copy at once, a
// stale copy refreshed in the background and folded in without reordering the list. Each list the
// backend confirms is compared with the one before, and losing access to the open organization
// (removed, or disabled) is announced on the organization access bus.
class OrganizationListBloc : public Bloc<OrganizationListBloc, OrganizationListEvent, OrganizationListState> {
public:
    // Pause before the first poll and between polls, counted from the end of the last read.
    static constexpr std::chrono::milliseconds kPollInterval{2000};
    static constexpr std::chrono::milliseconds kSettlePause{100};

    explicit OrganizationListBloc(OrganizationListBlocDependencies deps, QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const LoadOrganizations& e);
    void on(const RefreshOrganizations&);
    void on(const CreateOrganization& e);
    void on(const DeleteOrganization& e);
    void on(const ClearOrganizationListError&);
    void on(const ClearOrganizationList&);
    void on(const BackgroundRefreshOrganizationsCompleted& e);

    void performApiLoad();
    void schedulePoll();
    void diffAndNotifyMembershipChanges(const std::vector<Organization>& fresh);
    void emitLoadedAfterPause(std::vector<Organization> list);
    std::vector<Organization> currentOrganizations() const;
    std::optional<Clock::TimePoint> currentLastSyncedAt() const;

    OrganizationListBlocDependencies deps_;
    // Refers to the object behind deps_.clock, so deps_ has to stay declared before it.
    const Clock& clock_;
    AppLogger log_;
    // Last list from a backend load or a successful background refresh, the baseline for finding
    // lost access. Cached copies and the lists read after a creation or deletion do not update it.
    std::vector<Organization> previousConfirmed_;
    Subscription refreshNotices_;
    std::unique_ptr<Timer> poll_;
    std::vector<std::unique_ptr<Timer>> pauses_;
};

}  // namespace tolvo
