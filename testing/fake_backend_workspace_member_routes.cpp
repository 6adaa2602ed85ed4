/*
 * Serves the single-workspace and workspace-member endpoints from an in-memory map of workspace id
 * to member list, plus a separate map of users that may be added. The constructor registers the
 * routes, and from then on tests and HTTP calls work on the same maps under one mutex. The detail
 * routes leave that state alone and forward to the organizations object. A change to members over
 * HTTP takes the lock, passes the permission check, validates its input, edits the list and then
 * tells the change hook while the lock is still held.
 */
#include "testing/fake_backend_workspace_member_routes.h"

#include <algorithm>
#include <array>

namespace tolvo::testkit {

namespace {

using json = nlohmann::json;

// Relies on the route pattern's [0-9]+ groups, so the text is digits only; a number above
// 9223372036854775807 makes stoll throw out_of_range.
std::int64_t groupId(const FakeBackend::Call& call, int group) {
    return std::stoll(call.match[group].str());
}

// The type test comes first because get<std::string>() throws on any other JSON type. A missing
// role reaches this as null and is refused the same way as an unknown name.
bool isWorkspaceRole(const json& value) {
    static const std::array<std::string, 4> roles{"owner", "manager", "editor", "viewer"};
    return value.is_string() && std::ranges::find(roles, value.get<std::string>()) != roles.end();
}

// Wire names for the API answers. They differ from the field names the Member macro uses in saved
// state, for example user_id here and userId there.
json memberJson(const FakeWorkspaceMembers::Member& m) {
    return {
        {"user_id", m.userId}, {"full_name", m.name}, {"email", m.email}, {"role", m.role}, {"joined_at", m.joinedAt}};
}

}  // namespace

FakeWorkspaceMembers::FakeWorkspaceMembers(FakeBackend& backend, FakeOrganizations& organizations)
    : organizations_(organizations), scope_(backend) {
    installDetailRoutes(backend);
    installMemberRoutes(backend);
}

void FakeWorkspaceMembers::addMember(std::int64_t workspaceId, Member member) {
    std::lock_guard lock(mutex_);
    // The hook runs before the push because the next line moves the member away. Unlike the POST
    // route, this path does not look for an existing entry, so adding the same user twice keeps
    // two.
    if (changed_) changed_(workspaceId, member.userId, member.role);
    members_[workspaceId].push_back(std::move(member));
}

void FakeWorkspaceMembers::whenMembersChanged(
    std::function<void(std::int64_t workspaceId, std::int64_t userId, const std::optional<std::string>& role)> hook) {
    std::lock_guard lock(mutex_);
    changed_ = std::move(hook);
}

json FakeWorkspaceMembers::saveState() const {
    std::lock_guard lock(mutex_);
    // Maps with integer keys become JSON arrays of [key, value] pairs, not objects; loadState
    // reads the same shape back.
    return {{"members", members_}, {"known_users", knownUsers_}};
}

void FakeWorkspaceMembers::loadState(const json& state) {
    std::lock_guard lock(mutex_);
    // Replaces the current contents instead of merging: a key absent from the state leaves that
    // map empty. The hook is not told about members that appear or vanish this way.
    members_ = state.value("members", decltype(members_)());
    knownUsers_ = state.value("known_users", decltype(knownUsers_)());
}

void FakeWorkspaceMembers::knowUser(std::int64_t userId, std::string name, std::string email) {
    std::lock_guard lock(mutex_);
    // The role stays empty because the POST route fills it in on its own copy, while joinedAt
    // keeps the default from the struct. Knowing the same id again overwrites the earlier name and
    // e-mail.
    knownUsers_[userId] = Member{userId, std::move(name), std::move(email), ""};
}

std::vector<FakeWorkspaceMembers::Member> FakeWorkspaceMembers::members(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    auto it = members_.find(workspaceId);
    return it == members_.end() ? std::vector<Member>{} : it->second;
}

std::map<std::int64_t, std::vector<FakeWorkspaceMembers::Member>> FakeWorkspaceMembers::allMembers() const {
    std::lock_guard lock(mutex_);
    return members_;
}

bool FakeWorkspaceMembers::removeMember(std::int64_t workspaceId, std::int64_t userId) {
    std::lock_guard lock(mutex_);
    // Drops every entry with this user id, yet the hook below fires once per call. An unknown
    // workspace gets an empty list here and the result is false.
    const auto removed = std::erase_if(members_[workspaceId], [&](const Member& m) { return m.userId == userId; });
    if (removed > 0 && changed_) changed_(workspaceId, userId, std::nullopt);
    return removed > 0;
}

void FakeWorkspaceMembers::removeWorkspace(std::int64_t workspaceId) {
    std::lock_guard lock(mutex_);
    // Drops the whole list without calling the hook for its members.
    members_.erase(workspaceId);
}

// The caller must hold the mutex, and the pointer is good only until that workspace's list grows,
// shrinks or is erased. Looking up an unknown workspace creates an empty list for it.
FakeWorkspaceMembers::Member* FakeWorkspaceMembers::findMember(std::int64_t workspaceId, std::int64_t userId) {
    for (auto& m : members_[workspaceId])
        if (m.userId == userId) return &m;
    return nullptr;
}

// Runs with the mutex already held by the route, so it must not lock it again. On false the error
// answer is already set and the route just returns. The order decides which error wins: a
// workspace not found for this caller gives 404 before its type (400) or the caller's rights (403)
// are looked at.
bool FakeWorkspaceMembers::mayManage(FakeBackend::Call& call, std::int64_t workspaceId) {
    auto record = organizations_.workspaceRecord(workspaceId, *call.userId);
    if (!record) {
        FakeBackend::sendError(call.response, 404, "Workspace not found");
        return false;
    }
    if ((*record)["workspace_type"] != "shared") {
        FakeBackend::sendError(call.response, 400, "Only shared workspaces have members");
        return false;
    }
    const Member* me = findMember(workspaceId, *call.userId);
    // The creator passes even without an entry in the member list. Anyone else needs one: a
    // manager passes, while an editor or a viewer gets 403.
    const bool creator = (*record)["user_id"] == *call.userId;
    if (!creator && !(me && (me->role == "owner" || me->role == "manager"))) {
        FakeBackend::sendError(call.response, 403, "You cannot manage members of this workspace");
        return false;
    }
    return true;
}

void FakeWorkspaceMembers::installDetailRoutes(FakeBackend& backend) {
    backend.route(
        "GET", "/api/v0/workspaces/([0-9]+)",
        [this](FakeBackend&, FakeBackend::Call& c) {
            auto record = organizations_.workspaceRecord(groupId(c, 1), *c.userId);
            if (!record) return FakeBackend::sendError(c.response, 404, "Workspace not found");
            // The record's own workspace_data stays unless the organizations object has a value
            // for this particular call.
            if (auto sealed = organizations_.workspaceDataFor(c, groupId(c, 1))) (*record)["workspace_data"] = *sealed;
            FakeBackend::sendJson(c.response, 200, FakeBackend::envelope(*record));
        },
        true);
    backend.route(
        "PATCH", "/api/v0/workspaces/([0-9]+)",
        [this](FakeBackend&, FakeBackend::Call& c) {
            if (!c.body.is_object()) return FakeBackend::sendError(c.response, 400, "A JSON object is required");
            auto updated = organizations_.updateWorkspace(groupId(c, 1), *c.userId, c.body);
            if (!updated) return FakeBackend::sendError(c.response, 404, "Workspace not found");
            FakeBackend::sendJson(c.response, 200, FakeBackend::envelope(*updated));
        },
        true);
}

void FakeWorkspaceMembers::installMemberRoutes(FakeBackend& backend) {
    backend.route(
        "GET", "/api/v0/workspaces/([0-9]+)/members",
        [this](FakeBackend&, FakeBackend::Call& c) {
            if (!organizations_.workspaceRecord(groupId(c, 1), *c.userId))
                return FakeBackend::sendError(c.response, 404, "Workspace not found");
            std::lock_guard lock(mutex_);
            // Starts as an explicit array so that a workspace without members answers [] and not
            // null.
            json list = json::array();
            for (const auto& m : members_[groupId(c, 1)]) list.push_back(memberJson(m));
            FakeBackend::sendJson(c.response, 200, FakeBackend::envelope({{"members", list}}));
        },
        true);
    backend.route(
        "POST", "/api/v0/workspaces/([0-9]+)/members",
        [this](FakeBackend&, FakeBackend::Call& c) {
            // Locked before the permission check, so that the caller's role, the duplicate test
            // and the insertion all see one state of the list.
            std::lock_guard lock(mutex_);
            const std::int64_t ws = groupId(c, 1);
            if (!mayManage(c, ws)) return;
            // The object test must come first, since value() throws on other JSON types. A user_id
            // of "7" or 7.0 is refused; only an integer passes.
            if (!c.body.is_object() || !c.body.contains("user_id") || !c.body["user_id"].is_number_integer() ||
                !isWorkspaceRole(c.body.value("role", json())))
                return FakeBackend::sendError(c.response, 400, "user_id and a valid role are required");
            const std::int64_t userId = c.body["user_id"].get<std::int64_t>();
            auto known = knownUsers_.find(userId);
            if (known == knownUsers_.end()) return FakeBackend::sendError(c.response, 404, "User not found");
            if (findMember(ws, userId)) return FakeBackend::sendError(c.response, 409, "User is already a member");
            // A copy, so the known user keeps its empty role and can be added to another workspace
            // with a different one.
            Member m = known->second;
            m.role = c.body["role"].get<std::string>();
            members_[ws].push_back(m);
            if (changed_) changed_(ws, userId, m.role);
            FakeBackend::sendJson(c.response, 201, {{"success", true}, {"data", memberJson(m)}});
        },
        true);
    backend.route(
        "PATCH", "/api/v0/workspaces/([0-9]+)/members/([0-9]+)",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            if (!mayManage(c, groupId(c, 1))) return;
            if (!c.body.is_object() || !isWorkspaceRole(c.body.value("role", json())))
                return FakeBackend::sendError(c.response, 400, "A valid role is required");
            // The pointer stays usable through the hook call because the lock is held and nothing
            // here resizes the list.
            Member* m = findMember(groupId(c, 1), groupId(c, 2));
            if (!m) return FakeBackend::sendError(c.response, 404, "Member not found");
            m->role = c.body["role"].get<std::string>();
            if (changed_) changed_(groupId(c, 1), m->userId, m->role);
            c.response.status = 204;
        },
        true);
    backend.route(
        "DELETE", "/api/v0/workspaces/([0-9]+)/members/([0-9]+)",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            if (!mayManage(c, groupId(c, 1))) return;
            auto& list = members_[groupId(c, 1)];
            const auto removed = std::erase_if(list, [&](const Member& m) { return m.userId == groupId(c, 2); });
            if (removed == 0) return FakeBackend::sendError(c.response, 404, "Member not found");
            // An empty role is how the hook tells a removal from an added member or a new role.
            if (changed_) changed_(groupId(c, 1), groupId(c, 2), std::nullopt);
            c.response.status = 204;
        },
        true);
}

}  // namespace tolvo::testkit
