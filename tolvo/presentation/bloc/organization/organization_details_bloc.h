/*
 * Declares two blocs, one for an organization's details and one for actions on its members, each
 * with its events and states as plain structs gathered in a std::variant. An event is handled by
 * the private on() overload for its type, which answers by emitting states. States compare by
 * value, field by field. A new event or state has to be added to its variant as well as given a
 * struct, and a new event also needs an on() overload.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/timer.h"
#include "model/organization/organization.h"
#include "presentation/bloc/bloc.h"
#include "repository/organization/organization_repository.h"

namespace tolvo {

struct LoadOrganizationDetails {
    std::int64_t organizationId = 0;
};
struct UpdateOrganization {
    std::int64_t organizationId = 0;
    std::string name;
    // Handed to the repository as it is, so an unset domain arrives as an empty optional and not
    // as an empty string.
    std::optional<std::string> domain;
};
struct ClearOrganizationDetailsError {};
using OrganizationDetailsEvent =
    std::variant<LoadOrganizationDetails, UpdateOrganization, ClearOrganizationDetailsError>;

struct OrganizationDetailsInitial {
    bool operator==(const OrganizationDetailsInitial&) const = default;
};
// Carries the data that was on show when the load began, so a view can keep it visible. Both
// optionals are empty on a first load.
struct OrganizationDetailsLoading {
    bool isRefresh = false;
    std::optional<Organization> organization;
    // An empty optional means that no list is known, while an empty vector is a list without
    // members.
    std::optional<std::vector<OrganizationMember>> members;
    bool operator==(const OrganizationDetailsLoading&) const = default;
};
struct OrganizationDetailsLoaded {
    Organization organization;
    std::vector<OrganizationMember> members;
    bool operator==(const OrganizationDetailsLoaded&) const = default;
};
struct OrganizationUpdating {
    // The organization as it was before the save; the requested name and domain are not in this
    // state.
    Organization organization;
    std::vector<OrganizationMember> members;
    bool operator==(const OrganizationUpdating&) const = default;
};
// Passing signal of a successful save, followed at once by Loaded with the same data.
struct OrganizationUpdated {
    Organization organization;
    std::vector<OrganizationMember> members;
    bool operator==(const OrganizationUpdated&) const = default;
};
// Keeps the data shown before the failure, from which ClearOrganizationDetailsError rebuilds the
// Loaded state.
struct OrganizationDetailsError {
    std::string message;
    // "validation" when an update comes without an organization on show; otherwise the type that
    // accountFailureOf gives.
    std::string errorType;
    std::optional<Organization> organization;
    std::optional<std::vector<OrganizationMember>> members;
    bool operator==(const OrganizationDetailsError&) const = default;
};
using OrganizationDetailsState =
    std::variant<OrganizationDetailsInitial, OrganizationDetailsLoading, OrganizationDetailsLoaded,
                 OrganizationUpdating, OrganizationUpdated, OrganizationDetailsError>;

// One organization with its members, for the manage-organizations dialog; saves name and domain.
class OrganizationDetailsBloc
    : public Bloc<OrganizationDetailsBloc, OrganizationDetailsEvent, OrganizationDetailsState> {
public:
    explicit OrganizationDetailsBloc(std::shared_ptr<OrganizationRepository> repository, QObject* parent = nullptr);

private:
    // The on() overloads are private, and the base class needs this to call them.
    friend Bloc;
    void on(const LoadOrganizationDetails& e);
    void on(const UpdateOrganization& e);
    void on(const ClearOrganizationDetailsError&);

    // The organization and members held by the current state, or empty optionals where it has
    // none.
    std::pair<std::optional<Organization>, std::optional<std::vector<OrganizationMember>>> currentData() const;

    // Shared, because each background call takes its own copy and so keeps the repository alive
    // until the call is done.
    std::shared_ptr<OrganizationRepository> repository_;
};

struct UpdateMemberRole {
    std::int64_t organizationId = 0;
    std::int64_t userId = 0;
    std::string role;
};
struct RemoveMember {
    std::int64_t organizationId = 0;
    std::int64_t userId = 0;
};
struct DisableMember {
    std::int64_t organizationId = 0;
    std::int64_t userId = 0;
    // Not sent to the repository. It is passed through to MemberDisabled, so that a message can
    // name the member.
    std::string userName;
};
struct EnableMember {
    std::int64_t organizationId = 0;
    std::int64_t userId = 0;
    std::string userName;
};
struct ClearMemberManagementError {};
struct ResetMemberManagement {};
using MemberManagementEvent = std::variant<UpdateMemberRole, RemoveMember, DisableMember, EnableMember,
                                           ClearMemberManagementError, ResetMemberManagement>;

struct MemberManagementInitial {
    bool operator==(const MemberManagementInitial&) const = default;
};
// Like the other progress states, it names the member being worked on, so a view can mark that one
// row.
struct MemberRoleUpdating {
    std::int64_t organizationId = 0, userId = 0;
    std::string role;
    bool operator==(const MemberRoleUpdating&) const = default;
};
struct MemberRoleUpdated {
    std::int64_t organizationId = 0, userId = 0;
    // The role that was requested: this state is built from the event before the call runs, not
    // from the repository's answer.
    std::string role;
    bool operator==(const MemberRoleUpdated&) const = default;
};
struct MemberRemoving {
    std::int64_t organizationId = 0, userId = 0;
    bool operator==(const MemberRemoving&) const = default;
};
struct MemberRemoved {
    std::int64_t organizationId = 0, userId = 0;
    bool operator==(const MemberRemoved&) const = default;
};
struct MemberDisabling {
    std::int64_t organizationId = 0, userId = 0;
    bool operator==(const MemberDisabling&) const = default;
};
struct MemberEnabling {
    std::int64_t organizationId = 0, userId = 0;
    bool operator==(const MemberEnabling&) const = default;
};
struct MemberDisabled {
    std::int64_t organizationId = 0, userId = 0;
    std::string userName;
    bool operator==(const MemberDisabled&) const = default;
};
struct MemberEnabled {
    std::int64_t organizationId = 0, userId = 0;
    std::string userName;
    bool operator==(const MemberEnabled&) const = default;
};
// Carries no user id, so a view that needs to know which member failed has to remember it from the
// progress state.
struct MemberManagementError {
    std::string message;
    // "forbidden" or the backend's kind when the failure was reworded, otherwise the type from
    // accountFailureOf.
    std::string errorType;
    bool operator==(const MemberManagementError&) const = default;
};
using MemberManagementState =
    std::variant<MemberManagementInitial, MemberRoleUpdating, MemberRoleUpdated, MemberRemoving, MemberRemoved,
                 MemberDisabling, MemberEnabling, MemberDisabled, MemberEnabled, MemberManagementError>;

// The actions on one member of an organization: role, remove, disable, enable. Each shows as a
// progress state, then a success state that returns to the initial state 500 ms later.
class MemberManagementBloc : public Bloc<MemberManagementBloc, MemberManagementEvent, MemberManagementState> {
public:
    static constexpr std::chrono::milliseconds kSettlePause{500};

    MemberManagementBloc(std::shared_ptr<OrganizationRepository> repository, TimerFactory& timers,
                         QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const UpdateMemberRole& e);
    void on(const RemoveMember& e);
    void on(const DisableMember& e);
    void on(const EnableMember& e);
    void on(const ClearMemberManagementError&);
    void on(const ResetMemberManagement&);

    // The template is defined in the .cpp, so it can be used there alone. `done` is built before
    // the call starts and must not depend on its result.
    template <class Call>
    void run(MemberManagementState progress, Call call, MemberManagementState done, const char* prefix,
             std::function<std::string(const BackendException&)> reword = {});

    std::shared_ptr<OrganizationRepository> repository_;
    // Held by reference and not owned: the factory must outlive this bloc.
    TimerFactory& timers_;
    // Owns the running pauses that lead back to the initial state; finished ones are removed at
    // the next success.
    std::vector<std::unique_ptr<Timer>> pauses_;
};

}  // namespace tolvo
