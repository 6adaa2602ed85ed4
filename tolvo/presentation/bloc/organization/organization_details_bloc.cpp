/*
 * Runs two state machines over an organization repository: one loads and saves an organization
 * together with its members, the other carries out single actions on one member. A handler emits a
 * progress state, then gives work() a repository call and two callbacks, one that emits the result
 * and one that turns the exception into an error state. The organization on show lives inside the
 * states, not in a field, so a handler has to take it from the current state before it emits the
 * next one. The repository pointer is copied into the calls, which therefore do not reach it
 * through the bloc.
 */
#include "presentation/bloc/organization/organization_details_bloc.h"

#include <QString>

#include "presentation/bloc/failures/backend_failure.h"

namespace tolvo {

OrganizationDetailsBloc::OrganizationDetailsBloc(std::shared_ptr<OrganizationRepository> repository, QObject* parent)
    : Bloc(OrganizationDetailsInitial{}, parent), repository_(std::move(repository)) {}

// Collects whatever organization data the current state carries, so that the next state can keep
// showing it. Initial and Updated give two empty optionals; on success the update handler emits
// Loaded right after Updated, and the data is available again from there.
std::pair<std::optional<Organization>, std::optional<std::vector<OrganizationMember>>>
OrganizationDetailsBloc::currentData() const {
    return std::visit(
        [](const auto& s) -> std::pair<std::optional<Organization>, std::optional<std::vector<OrganizationMember>>> {
            using S = std::decay_t<decltype(s)>;
            // These two states hold plain values, which the return wraps into filled optionals.
            // Loading and Error below hold optionals already, and an empty one is passed on as
            // empty.
            if constexpr (std::is_same_v<S, OrganizationDetailsLoaded> || std::is_same_v<S, OrganizationUpdating>)
                return {s.organization, s.members};
            else if constexpr (std::is_same_v<S, OrganizationDetailsLoading> ||
                               std::is_same_v<S, OrganizationDetailsError>)
                return {s.organization, s.members};
            else
                return {std::nullopt, std::nullopt};
        },
        state());
}

void OrganizationDetailsBloc::on(const LoadOrganizationDetails& e) {
    // True only when Loaded is the state at this moment. A retry from an error state counts as a
    // first load, even if that error still carries data.
    const bool isRefresh = std::holds_alternative<OrganizationDetailsLoaded>(state());
    // Has to run before emitState, which replaces the state the data is read from.
    const auto [organization, members] = currentData();
    emitState(OrganizationDetailsLoading{isRefresh, organization, members});
    work(
        [repository = repository_, id = e.organizationId] {
            // Both reads must succeed before anything is shown: if the member list fails, the
            // organization just read is dropped and the failure callback runs.
            auto org = valueOrThrow(repository->getOrganization(id));
            auto list = valueOrThrow(repository->getMembers(id));
            return std::pair{std::move(org), std::move(list)};
        },
        [this](std::pair<Organization, std::vector<OrganizationMember>> loaded) {
            emitState(OrganizationDetailsLoaded{std::move(loaded.first), std::move(loaded.second)});
        },
        [this, organization, members](std::exception_ptr f) {
            const auto failure = accountFailureOf(f, "Failed to load organization details: ");
            // Puts back the data from before the load. If a refresh fails while 3 members are
            // shown, the error state carries the same organization and the same 3 members.
            emitState(OrganizationDetailsError{failure.message, failure.errorType, organization, members});
        });
}

void OrganizationDetailsBloc::on(const UpdateOrganization& e) {
    const auto [organization, members] = currentData();
    // An update needs an organization on show, because Updating holds one by value. Without it the
    // handler ends here and the repository is not called.
    if (!organization)
        return emitState(
            OrganizationDetailsError{"No organization data available", "validation", std::nullopt, std::nullopt});
    // Updating has no way to say that the members are unknown, so a missing list becomes an empty
    // one.
    emitState(OrganizationUpdating{*organization, members.value_or(std::vector<OrganizationMember>{})});
    work(
        [repository = repository_, e] {
            auto saved = valueOrThrow(repository->updateOrganization(e.organizationId, e.name, e.domain));
            // The members are read again after the write, so that the state shown next pairs the
            // saved organization with a current list.
            auto list = valueOrThrow(repository->getMembers(e.organizationId));
            return std::pair{std::move(saved), std::move(list)};
        },
        [this](std::pair<Organization, std::vector<OrganizationMember>> saved) {
            // Updated tells listeners that the save succeeded, and Loaded follows at once as the
            // resting state. The first emit must copy from the pair because the second moves out
            // of it.
            emitState(OrganizationUpdated{saved.first, saved.second});
            emitState(OrganizationDetailsLoaded{std::move(saved.first), std::move(saved.second)});
        },
        [this, organization, members](std::exception_ptr f) {
            const auto failure = accountFailureOf(f, "Failed to update organization: ");
            emitState(OrganizationDetailsError{failure.message, failure.errorType, organization, members});
        });
}

void OrganizationDetailsBloc::on(const ClearOrganizationDetailsError&) {
    const auto* error = std::get_if<OrganizationDetailsError>(&state());
    // In any other state there is no error to clear, and the state stays as it is.
    if (!error) return;
    // Returns to what was shown before the error: Loaded if the error kept an organization,
    // otherwise Initial.
    if (!error->organization) return emitState(OrganizationDetailsInitial{});
    emitState(
        OrganizationDetailsLoaded{*error->organization, error->members.value_or(std::vector<OrganizationMember>{})});
}

// ---- members ----

MemberManagementBloc::MemberManagementBloc(std::shared_ptr<OrganizationRepository> repository, TimerFactory& timers,
                                           QObject* parent)
    : Bloc(MemberManagementInitial{}, parent), repository_(std::move(repository)), timers_(timers) {}

// Shared course of the four member actions: emit `progress`, run `call` on the repository, then
// emit `done` or an error. `reword` may replace the text of a backend failure; when it is left out
// or returns an empty string, the general message built with `prefix` is used.
template <class Call>
void MemberManagementBloc::run(MemberManagementState progress, Call call, MemberManagementState done,
                               const char* prefix, std::function<std::string(const BackendException&)> reword) {
    emitState(std::move(progress));
    // The value of the call is dropped; what counts is whether valueOrThrow throws.
    work([repository = repository_, call] { valueOrThrow(call(*repository)); },
         [this, done] {
             emitState(done);
             // Timers that have fired are removed here, on the next success, so the list does not
             // grow with each action and no timer is destroyed from inside its own callback.
             std::erase_if(pauses_, [](const auto& t) { return !t->isActive(); });
             pauses_.push_back(timers_.startSingleShot(kSettlePause, [this] { emitState(MemberManagementInitial{}); }));
         },
         [this, prefix, reword](std::exception_ptr f) {
             if (const auto e = backendFailureOf(f); e && reword) {
                 if (auto text = reword(*e); !text.empty()) {
                     // The "forbidden:" prefix is a marker by which `reword` sets the error kind
                     // along with the text. The kind has to be worked out before the marker is cut
                     // off below.
                     const auto kind =
                         text.starts_with("forbidden:") ? std::string("forbidden") : backendKindText(e->type);
                     // 10 is the length of "forbidden:". The text "forbidden:No access" becomes
                     // the message "No access" with the kind "forbidden".
                     if (text.starts_with("forbidden:")) text = text.substr(10);
                     return emitState(MemberManagementError{text, kind});
                 }
             }
             const auto failure = accountFailureOf(f, prefix);
             emitState(MemberManagementError{failure.message, failure.errorType});
         });
}

void MemberManagementBloc::on(const UpdateMemberRole& e) {
    run(
        MemberRoleUpdating{e.organizationId, e.userId, e.role},
        [e](OrganizationRepository& r) { return r.updateMemberRole(e.organizationId, e.userId, e.role); },
        MemberRoleUpdated{e.organizationId, e.userId, e.role}, "Failed to update member role: ");
}

void MemberManagementBloc::on(const RemoveMember& e) {
    run(
        MemberRemoving{e.organizationId, e.userId},
        [e](OrganizationRepository& r) { return r.removeMember(e.organizationId, e.userId); },
        MemberRemoved{e.organizationId, e.userId}, "Failed to remove member: ");
}

namespace {

// Case-sensitive search anywhere in the text, so an error code is found even when other words
// surround it.
bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

void MemberManagementBloc::on(const DisableMember& e) {
    run(
        MemberDisabling{e.organizationId, e.userId},
        [e](OrganizationRepository& r) { return r.disableMember(e.organizationId, e.userId); },
        MemberDisabled{e.organizationId, e.userId, e.userName}, "Failed to disable member: ",
        [](const BackendException& x) -> std::string {
            // Lower-casing the message first lets "Forbidden" and "FORBIDDEN" match as well. Other
            // auth failures fall through to the next check and get the general message.
            if (x.type == BackendExceptionType::auth &&
                QString::fromStdString(x.message).toLower().contains(QStringLiteral("forbidden")))
                return "forbidden:" + x.message;
            // The codes below are looked for in validation failures alone; an empty result hands
            // the failure back to run() for its general message.
            if (x.type != BackendExceptionType::validation) return {};
            if (contains(x.message, "CANNOT_DISABLE_OWNER")) return "Cannot disable organization owner";
            if (contains(x.message, "MEMBER_ALREADY_DISABLED")) return "This member is already disabled";
            if (contains(x.message, "CANNOT_REMOVE_SELF")) return "You cannot disable yourself";
            return {};
        });
}

void MemberManagementBloc::on(const EnableMember& e) {
    run(
        MemberEnabling{e.organizationId, e.userId},
        [e](OrganizationRepository& r) { return r.enableMember(e.organizationId, e.userId); },
        MemberEnabled{e.organizationId, e.userId, e.userName}, "Failed to enable member: ",
        [](const BackendException& x) -> std::string {
            // The one failure with its own text here; unlike disabling, a forbidden answer gets no
            // special kind from this function.
            if (x.type == BackendExceptionType::validation && contains(x.message, "MEMBER_NOT_DISABLED"))
                return "This member is not disabled";
            return {};
        });
}

// Goes to Initial from whatever state is current, without checking that it is an error.
void MemberManagementBloc::on(const ClearMemberManagementError&) {
    emitState(MemberManagementInitial{});
}

void MemberManagementBloc::on(const ResetMemberManagement&) {
    emitState(MemberManagementInitial{});
}

}  // namespace tolvo
