#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/fake_backend.h"
#include "testing/fake_backend_org_routes.h"

namespace tolvo::testkit {

// The single-workspace and workspace-member endpoints of the fake backend, over
// the workspaces of a FakeOrganizations. Members can be managed in shared
// workspaces only, by the workspace's creator or a member who is owner or manager.
class FakeWorkspaceMembers {
public:
    struct Member {
        std::int64_t userId = 0;
        std::string name, email, role;
        std::string joinedAt = "2026-01-02T03:04:05Z";
        NLOHMANN_DEFINE_TYPE_INTRUSIVE_WITH_DEFAULT(Member, userId, name, email, role, joinedAt)
    };

    FakeWorkspaceMembers(FakeBackend& backend, FakeOrganizations& organizations);

    void addMember(std::int64_t workspaceId, Member member);
    // A user that POST .../members may add (name and e-mail of the answer).
    void knowUser(std::int64_t userId, std::string name, std::string email);
    std::vector<Member> members(std::int64_t workspaceId) const;
    // Every workspace's members.
    std::map<std::int64_t, std::vector<Member>> allMembers() const;
    // A member's removal as the routes do it (the hook hears of it); false when not a member.
    bool removeMember(std::int64_t workspaceId, std::int64_t userId);
    // Forgets the workspace's members.
    void removeWorkspace(std::int64_t workspaceId);
    // Runs when a member is added, gets another role or is removed (role none), by a test or a
    // route; it may not call back into this object.
    void whenMembersChanged(
        std::function<void(std::int64_t workspaceId, std::int64_t userId, const std::optional<std::string>& role)>
            hook);

    nlohmann::json saveState() const;
    void loadState(const nlohmann::json& state);

private:
    void installDetailRoutes(FakeBackend& backend);
    void installMemberRoutes(FakeBackend& backend);
    // Answers 404 / 400 / 403 itself and gives false unless the caller may manage members.
    bool mayManage(FakeBackend::Call& call, std::int64_t workspaceId);
    Member* findMember(std::int64_t workspaceId, std::int64_t userId);

    FakeOrganizations& organizations_;
    mutable std::mutex mutex_;
    std::map<std::int64_t, std::vector<Member>> members_;
    std::map<std::int64_t, Member> knownUsers_;
    std::function<void(std::int64_t, std::int64_t, const std::optional<std::string>&)> changed_;
    FakeBackend::Scope scope_;  // last: the routes that refer to this go first
};

}  // namespace tolvo::testkit
