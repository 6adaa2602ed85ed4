#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/fake_backend.h"
#include "testing/fake_state.h"

namespace tolvo::testkit {

// The organization, member and workspace endpoints of the fake backend, over
// an in-memory store. Made on a running FakeBackend; lives no longer than it.
class FakeOrganizations {
public:
    explicit FakeOrganizations(FakeBackend& backend);

    std::int64_t addOrganization(const std::string& name, std::int64_t ownerId);
    // Roles: "owner", "admin", "member".
    void addMember(std::int64_t orgId, std::int64_t userId, const std::string& role, const std::string& name,
                   const std::string& email);
    // Disables or enables a member the way an administrator elsewhere would. A disabled member
    // who still tries to change members is refused as forbidden (401, "Forbidden: ...").
    void setMemberDisabled(std::int64_t orgId, std::int64_t userId, bool disabled = true);
    // orgId none: a personal workspace of `userId`. Role of `userId` is "owner".
    std::int64_t addWorkspace(const std::string& name, std::optional<std::int64_t> orgId, std::int64_t userId,
                              const std::string& workspaceType = "non-shared");
    // Wrapped key data handed out in list answers ("workspace_keys") and in the
    // create answer ("workspace_data").
    void setWorkspaceKey(std::int64_t workspaceId, const std::string& data);

    // A notification of `userId`; "id" is given when missing. Returns its id.
    std::int64_t addNotification(std::int64_t userId, nlohmann::json notification);
    bool notificationRead(std::int64_t id) const;

    std::optional<nlohmann::json> organization(std::int64_t orgId) const;
    // The role of an enabled member, none for anyone else.
    std::optional<std::string> roleOf(std::int64_t orgId, std::int64_t userId) const;
    bool hasWorkspace(std::int64_t workspaceId) const;
    // The workspace as `userId` sees it; none when there is no such workspace.
    std::optional<nlohmann::json> workspaceRecord(std::int64_t workspaceId, std::int64_t userId) const;
    // Takes the text members of an update body that are not null; none when unknown.
    std::optional<nlohmann::json> updateWorkspace(std::int64_t workspaceId, std::int64_t userId,
                                                  const nlohmann::json& changes);

    // Run after a workspace or an organization member was added (by a test or a route).
    using WorkspaceAdded = std::function<void(std::int64_t workspaceId, std::optional<std::int64_t> orgId,
                                              std::int64_t ownerId, const std::string& workspaceType)>;
    using MemberAdded = std::function<void(std::int64_t orgId, std::int64_t userId, const std::string& role,
                                           const std::string& name, const std::string& email)>;
    void whenWorkspaceAdded(WorkspaceAdded hook);
    void whenMemberAdded(MemberAdded hook);

    // What other stores of a joined-up backend know about a workspace. The first three are
    // called under this store's lock and may not call back into it. Without them every member
    // of an organization sees all its workspaces (their creator as owner, anyone else as editor),
    // every workspace reads as encrypted and only `setWorkspaceKey` texts are handed out.
    struct Joins {
        // The user's role in the workspace; none: the workspace is not listed or shown to them.
        std::function<std::optional<std::string>(std::int64_t workspaceId, std::int64_t userId)> roleOf{};
        // The sealed keys of the workspace for the caller of a route.
        std::function<std::optional<std::string>(const FakeBackend::Call& call, std::int64_t workspaceId)>
            workspaceData{};
        std::function<bool(std::int64_t workspaceId)> encrypted{};
        // After a workspace is deleted (also with its organization), and after a member leaves an
        // organization.
        std::function<void(std::int64_t workspaceId)> workspaceDeleted{};
        std::function<void(std::int64_t orgId, std::int64_t userId)> memberRemoved{};
    };
    void join(Joins joins);
    // The workspaces of an organization; of every organization and person with none.
    std::vector<std::int64_t> workspacesOf(std::optional<std::int64_t> orgId) const;
    std::vector<std::int64_t> allWorkspaces() const;
    // The sealed keys of the workspace for the caller of a route, as the joins or
    // `setWorkspaceKey` give them.
    std::optional<std::string> workspaceDataFor(const FakeBackend::Call& call, std::int64_t workspaceId) const;

    nlohmann::json saveState() const;
    void loadState(const nlohmann::json& state);

private:
    struct Member {
        std::int64_t userId = 0;
        std::string role{}, name{}, email{};
        bool disabled = false;
        std::optional<std::string> disabledAt{};
        std::optional<std::int64_t> disabledBy{};
        NLOHMANN_DEFINE_TYPE_INTRUSIVE_WITH_DEFAULT(Member, userId, role, name, email, disabled, disabledAt, disabledBy)
    };
    struct Org {
        std::int64_t id = 0;
        std::string name;
        std::optional<std::string> domain;
        std::int64_t ownerId = 0;
        std::vector<Member> members;
        NLOHMANN_DEFINE_TYPE_INTRUSIVE_WITH_DEFAULT(Org, id, name, domain, ownerId, members)
    };
    struct Space {
        std::int64_t id = 0;
        std::string name;
        std::optional<std::string> description, themeColor;
        std::optional<std::int64_t> orgId;
        std::int64_t userId = 0;
        std::string workspaceType;
        std::string conflictMode = "automatic_lww";
        NLOHMANN_DEFINE_TYPE_INTRUSIVE_WITH_DEFAULT(Space, id, name, description, themeColor, orgId, userId,
                                                    workspaceType, conflictMode)
    };

    void installOrganizationRoutes(FakeBackend& backend);
    void installMemberRoutes(FakeBackend& backend);
    void installWorkspaceRoutes(FakeBackend& backend);
    void installNotificationRoutes(FakeBackend& backend);

    nlohmann::json orgJson(const Org& org, const std::string& myRole) const;
    nlohmann::json workspaceJson(const Space& space, const std::string& myRole) const;
    nlohmann::json workspaceList(const FakeBackend::Call& call, std::optional<std::int64_t> orgId) const;
    // The caller's role in the workspace as the joins tell it; none: not theirs to see.
    std::optional<std::string> workspaceRole(const Space& space, std::int64_t userId) const;
    std::optional<std::string> sealedKeys(const FakeBackend::Call& call, std::int64_t workspaceId) const;
    Org* findOrg(std::int64_t id);
    Member* findMember(Org& org, std::int64_t userId);
    // The caller's role in the organization, answering 404/403 itself when none.
    std::optional<std::string> roleOrAnswer(FakeBackend::Call& call, std::int64_t orgId);

    mutable std::mutex mutex_;
    std::int64_t nextId_ = 5001;
    std::map<std::int64_t, Org> orgs_;
    std::map<std::int64_t, Space> spaces_;
    std::map<std::int64_t, std::string> keys_;
    std::vector<std::pair<std::int64_t, nlohmann::json>> notifications_;  // user id, notification
    WorkspaceAdded workspaceAdded_;
    MemberAdded memberAdded_;
    Joins joins_;
    FakeBackend::Scope scope_;  // last: the routes that refer to this go first
};

}  // namespace tolvo::testkit
