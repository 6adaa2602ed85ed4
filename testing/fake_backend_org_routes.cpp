/*
 * Answers the organization, member, workspace and notification routes from tables in memory, which
 * tests can also fill and read directly. The public methods and the handlers take mutex_; the
 * private helpers that find records, decide roles or build JSON take no lock and count on the
 * caller to hold it. Hooks for added, deleted and removed records are copied under the lock and
 * called after it is released, so other stores can follow along. The joined functions for roles,
 * bundles and encryption instead run while mutex_ is held.
 */
#include "testing/fake_backend_org_routes.h"

namespace tolvo::testkit {

namespace {

using json = nlohmann::json;
// One fixed time for every stamp, so answers are repeatable and updated_at does not move on a
// change.
constexpr const char* kStamp = "2026-01-02T03:04:05Z";

// Group 0 would be the whole path, so ids start at 1: for /api/v0/org/12/members/7, group 1 gives
// 12 and group 2 gives 7.
std::int64_t groupId(const FakeBackend::Call& call, int group) {
    return std::stoll(call.match[group].str());
}

// A body that is no object, a missing key, a value that is not a string and an empty string all
// give nullopt, so callers have a single case to handle.
std::optional<std::string> nonEmptyText(const json& body, const char* key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return std::nullopt;
    std::string text = body[key].get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
}

// Keeps the key in the answer with an explicit null instead of leaving it out.
json orNull(const std::optional<std::string>& v) {
    return v ? json(*v) : json(nullptr);
}
json orNull(const std::optional<std::int64_t>& v) {
    return v ? json(*v) : json(nullptr);
}

bool canManage(const std::string& role) {
    return role == "owner" || role == "admin";
}

}  // namespace

FakeOrganizations::FakeOrganizations(FakeBackend& backend) : scope_(backend) {
    // The routes are installed in the body, once all members are built, since their handlers reach
    // the tables through this.
    installOrganizationRoutes(backend);
    installMemberRoutes(backend);
    installWorkspaceRoutes(backend);
    installNotificationRoutes(backend);
}

// Without an id the notification gets one from nextId_, the counter that organizations and
// workspaces share, so generated ids do not repeat across the three. A given id is kept, does not
// move the counter, and must be a number.
std::int64_t FakeOrganizations::addNotification(std::int64_t userId, nlohmann::json notification) {
    std::lock_guard lock(mutex_);
    if (!notification.contains("id")) notification["id"] = nextId_++;
    notifications_.emplace_back(userId, notification);
    return notification["id"].get<std::int64_t>();
}

// Gives false for an unknown id as well as for an unread notification.
bool FakeOrganizations::notificationRead(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    for (const auto& [user, n] : notifications_)
        if (n["id"] == id) return n.value("read", false);
    return false;
}

// Stores the organization without members. ownerId is only reported as owner_id; rights come from
// the member list, so the owner needs an addMember call with the role "owner" too, or the routes
// answer 403.
std::int64_t FakeOrganizations::addOrganization(const std::string& name, std::int64_t ownerId) {
    std::lock_guard lock(mutex_);
    const std::int64_t id = nextId_++;
    orgs_[id] = Org{id, name, std::nullopt, ownerId, {}};
    return id;
}

// Throws std::out_of_range when the organization does not exist. The entry is appended without a
// look at the others, so the user should not be a member yet.
void FakeOrganizations::addMember(std::int64_t orgId, std::int64_t userId, const std::string& role,
                                  const std::string& name, const std::string& email) {
    MemberAdded hook;
    {
        std::lock_guard lock(mutex_);
        orgs_.at(orgId).members.push_back(Member{userId, role, name, email});
        // Copied under the lock and called after it, so that the hook may use this store's public
        // methods.
        hook = memberAdded_;
    }
    if (hook) hook(orgId, userId, role, name, email);
}

// Holds one hook; a second call replaces the first. Workspaces that already exist or come in
// through loadState are not reported.
void FakeOrganizations::whenWorkspaceAdded(WorkspaceAdded hook) {
    std::lock_guard lock(mutex_);
    workspaceAdded_ = std::move(hook);
}

void FakeOrganizations::whenMemberAdded(MemberAdded hook) {
    std::lock_guard lock(mutex_);
    memberAdded_ = std::move(hook);
}

// Replaces the whole set at once. A function left empty falls back to this store's own rule:
// workspaceRole for roles, keys_ for bundles, and "enabled" for the encryption status.
void FakeOrganizations::join(Joins joins) {
    std::lock_guard lock(mutex_);
    joins_ = std::move(joins);
}

std::vector<std::int64_t> FakeOrganizations::workspacesOf(std::optional<std::int64_t> orgId) const {
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> ids;
    for (const auto& [id, s] : spaces_)
        if (s.orgId == orgId) ids.push_back(id);
    return ids;
}

std::vector<std::int64_t> FakeOrganizations::allWorkspaces() const {
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> ids;
    for (const auto& [id, s] : spaces_) ids.push_back(id);
    return ids;
}

std::optional<std::string> FakeOrganizations::workspaceDataFor(const FakeBackend::Call& call,
                                                               std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    return sealedKeys(call, workspaceId);
}

// A joined roleOf decides alone. Otherwise the creator is "owner", a personal workspace is hidden
// from others, and an organization's workspace makes them "editor": for one created by user 4,
// user 5 gets "editor" if it has an orgId and nothing if it has none.
std::optional<std::string> FakeOrganizations::workspaceRole(const Space& space, std::int64_t userId) const {
    if (joins_.roleOf) return joins_.roleOf(space.id, userId);
    if (!space.orgId && space.userId != userId) return std::nullopt;
    return space.userId == userId ? "owner" : "editor";
}

std::optional<std::string> FakeOrganizations::sealedKeys(const FakeBackend::Call& call,
                                                         std::int64_t workspaceId) const {
    // A joined source is final: when it has no bundle for the workspace, keys_ is not tried.
    if (joins_.workspaceData) return joins_.workspaceData(call, workspaceId);
    if (auto k = keys_.find(workspaceId); k != keys_.end()) return k->second;
    return std::nullopt;
}

// Hooks and joined functions are not part of the state. loadState leaves those of the receiving
// object in place.
json FakeOrganizations::saveState() const {
    std::lock_guard lock(mutex_);
    return {
        {"next_id", nextId_}, {"orgs", orgs_}, {"spaces", spaces_}, {"keys", keys_}, {"notifications", notifications_}};
}

void FakeOrganizations::loadState(const json& state) {
    std::lock_guard lock(mutex_);
    // A state without next_id keeps the present counter, while a missing table becomes empty. The
    // counter has to stay above the loaded ids, or new records would reuse them.
    nextId_ = state.value("next_id", nextId_);
    orgs_ = state.value("orgs", decltype(orgs_)());
    spaces_ = state.value("spaces", decltype(spaces_)());
    keys_ = state.value("keys", decltype(keys_)());
    notifications_ = state.value("notifications", decltype(notifications_)());
}

// An unknown organization throws, an unknown member is ignored. Unlike the routes, this also works
// on the owner, and it leaves disabledBy alone because there is no acting user.
void FakeOrganizations::setMemberDisabled(std::int64_t orgId, std::int64_t userId, bool disabled) {
    std::lock_guard lock(mutex_);
    Member* m = findMember(orgs_.at(orgId), userId);
    if (!m) return;
    m->disabled = disabled;
    m->disabledAt = disabled ? std::optional<std::string>(kStamp) : std::nullopt;
}

// The organization id is stored unchecked; the route that creates workspaces tests membership
// beforehand.
std::int64_t FakeOrganizations::addWorkspace(const std::string& name, std::optional<std::int64_t> orgId,
                                             std::int64_t userId, const std::string& workspaceType) {
    WorkspaceAdded hook;
    std::int64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        Space s;
        s.id = id;
        s.name = name;
        s.orgId = orgId;
        s.userId = userId;
        s.workspaceType = workspaceType;
        spaces_[id] = s;
        hook = workspaceAdded_;
    }
    // Runs with the lock released and before the id is returned, so whatever the hook sets up for
    // the workspace is ready when the caller goes on.
    if (hook) hook(id, orgId, userId, workspaceType);
    return id;
}

// The text is sent to callers as it stands. It has no effect while a joined workspaceData is set.
void FakeOrganizations::setWorkspaceKey(std::int64_t workspaceId, const std::string& data) {
    std::lock_guard lock(mutex_);
    keys_[workspaceId] = data;
}

std::optional<json> FakeOrganizations::organization(std::int64_t orgId) const {
    std::lock_guard lock(mutex_);
    auto it = orgs_.find(orgId);
    if (it == orgs_.end()) return std::nullopt;
    // There is no caller here whose role could be shown, so my_role is always "owner".
    return orgJson(it->second, "owner");
}

// A disabled member counts as none, as in roleOrAnswer.
std::optional<std::string> FakeOrganizations::roleOf(std::int64_t orgId, std::int64_t userId) const {
    std::lock_guard lock(mutex_);
    auto it = orgs_.find(orgId);
    if (it == orgs_.end()) return std::nullopt;
    for (const auto& m : it->second.members)
        if (m.userId == userId && !m.disabled) return m.role;
    return std::nullopt;
}

bool FakeOrganizations::hasWorkspace(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    return spaces_.contains(workspaceId);
}

// Gives nullopt both for an unknown workspace and for one in which the user has no role.
std::optional<json> FakeOrganizations::workspaceRecord(std::int64_t workspaceId, std::int64_t userId) const {
    std::lock_guard lock(mutex_);
    auto it = spaces_.find(workspaceId);
    if (it == spaces_.end()) return std::nullopt;
    const auto role = workspaceRole(it->second, userId);
    if (!role) return std::nullopt;
    return workspaceJson(it->second, *role);
}

// Only non-empty strings change a field: {"name":"","theme_color":"#fff"} sets the colour and
// keeps the name. Other keys are ignored.
std::optional<json> FakeOrganizations::updateWorkspace(std::int64_t workspaceId, std::int64_t userId,
                                                       const json& changes) {
    {
        std::lock_guard lock(mutex_);
        auto it = spaces_.find(workspaceId);
        if (it == spaces_.end()) return std::nullopt;
        Space& s = it->second;
        if (auto name = nonEmptyText(changes, "name")) s.name = *name;
        if (auto text = nonEmptyText(changes, "description")) s.description = text;
        if (auto text = nonEmptyText(changes, "theme_color")) s.themeColor = text;
        if (auto text = nonEmptyText(changes, "workspace_type")) s.workspaceType = *text;
        if (auto text = nonEmptyText(changes, "conflict_resolution_mode")) s.conflictMode = *text;
    }
    // Called after the block above has released mutex_, because workspaceRecord locks it again.
    return workspaceRecord(workspaceId, userId);
}

// The workspace count is taken from spaces_ on each call, so no counter has to be kept in step.
// member_count includes disabled members.
json FakeOrganizations::orgJson(const Org& org, const std::string& myRole) const {
    std::int64_t workspaces = 0;
    for (const auto& [id, s] : spaces_)
        if (s.orgId == org.id) ++workspaces;
    return {{"id", org.id},
            {"name", org.name},
            {"domain", orNull(org.domain)},
            {"type", "standard"},
            {"owner_id", org.ownerId},
            {"my_role", myRole},
            {"member_count", org.members.size()},
            {"workspace_count", workspaces},
            {"is_active", true},
            {"is_disabled", false},
            {"settings", nullptr},
            {"created_at", kStamp},
            {"updated_at", kStamp}};
}

// The pointer is good only while the caller holds mutex_ and the organization is not erased.
FakeOrganizations::Org* FakeOrganizations::findOrg(std::int64_t id) {
    auto it = orgs_.find(id);
    return it == orgs_.end() ? nullptr : &it->second;
}

// Finds disabled members too, so callers test that themselves. The pointer goes stale once a
// member is added to or erased from the organization.
FakeOrganizations::Member* FakeOrganizations::findMember(Org& org, std::int64_t userId) {
    for (auto& m : org.members)
        if (m.userId == userId) return &m;
    return nullptr;
}

// Gives the caller's role, or writes the answer and gives nullopt, after which the handler must
// only return. An unknown organization is 404; a stranger and a disabled member both get 403.
// call.userId must be set.
std::optional<std::string> FakeOrganizations::roleOrAnswer(FakeBackend::Call& call, std::int64_t orgId) {
    Org* org = findOrg(orgId);
    if (!org) {
        FakeBackend::sendError(call.response, 404, "Organization not found");
        return std::nullopt;
    }
    Member* me = findMember(*org, *call.userId);
    if (!me || me->disabled) {
        FakeBackend::sendError(call.response, 403, "You are not a member of this organization", "NOT_A_MEMBER");
        return std::nullopt;
    }
    return me->role;
}

void FakeOrganizations::installOrganizationRoutes(FakeBackend& backend) {
    backend.route(
        "GET", "/api/v0/org",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            json list = json::array();
            for (auto& [id, org] : orgs_)
                if (Member* me = findMember(org, *c.userId); me && !me->disabled)
                    list.push_back(orgJson(org, me->role));
            FakeBackend::sendJson(c.response, 200,
                                  FakeBackend::envelope({{"organizations", list}, {"total", list.size()}}));
        },
        true);
    backend.route(
        "POST", "/api/v0/org",
        [this](FakeBackend& b, FakeBackend::Call& c) {
            auto name = nonEmptyText(c.body, "name");
            if (!name) return FakeBackend::sendError(c.response, 400, "Organization name is required");
            // This and addMember lock on their own, so the handler takes the lock only after both.
            // Going through addMember also runs the memberAdded_ hook for the owner.
            const std::int64_t id = addOrganization(*name, *c.userId);
            const auto me = b.userById(*c.userId);
            addMember(id, *c.userId, "owner", me ? me->fullName : "Owner", me ? me->email : "owner@example.com");
            std::lock_guard lock(mutex_);
            Org& org = orgs_.at(id);
            org.domain = nonEmptyText(c.body, "domain");
            FakeBackend::sendJson(c.response, 201, FakeBackend::envelope(orgJson(org, "owner")));
        },
        true);
    backend.route(
        "GET", "/api/v0/org/([0-9]+)",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            auto role = roleOrAnswer(c, groupId(c, 1));
            // findOrg cannot give null here: roleOrAnswer has just found the organization, and the
            // lock has been held since.
            if (role)
                FakeBackend::sendJson(c.response, 200, FakeBackend::envelope(orgJson(*findOrg(groupId(c, 1)), *role)));
        },
        true);
    backend.route(
        "PUT", "/api/v0/org/([0-9]+)",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            auto role = roleOrAnswer(c, groupId(c, 1));
            if (!role) return;
            if (!canManage(*role))
                return FakeBackend::sendError(c.response, 403, "Only admins can update the organization");
            auto name = nonEmptyText(c.body, "name");
            if (!name) return FakeBackend::sendError(c.response, 400, "Organization name is required");
            Org& org = *findOrg(groupId(c, 1));
            org.name = *name;
            // A PUT without a domain clears the stored one, unlike updateWorkspace, which keeps
            // fields that are not sent.
            org.domain = nonEmptyText(c.body, "domain");
            FakeBackend::sendJson(c.response, 200, FakeBackend::envelope(orgJson(org, *role)));
        },
        true);
    backend.route(
        "POST", "/api/v0/org/([0-9]+)/delete",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::unique_lock lock(mutex_);
            auto role = roleOrAnswer(c, groupId(c, 1));
            if (!role) return;
            if (*role != "owner")
                return FakeBackend::sendError(c.response, 403, "Only the owner can delete the organization");
            // A missing confirm_name is nullopt, which equals no name, so it is refused like a
            // wrong one. The comparison is exact, including case.
            if (nonEmptyText(c.body, "confirm_name") != findOrg(groupId(c, 1))->name)
                return FakeBackend::sendError(c.response, 400, "Confirmation name does not match");
            orgs_.erase(groupId(c, 1));
            std::vector<std::int64_t> gone;
            // The ids are collected while erasing because the hook needs them after the records
            // are gone. Personal workspaces stay, as an empty orgId never equals the number.
            std::erase_if(spaces_, [&](const auto& entry) {
                if (entry.second.orgId != groupId(c, 1)) return false;
                gone.push_back(entry.first);
                return true;
            });
            // Copied while the lock still protects joins_, for use after the unlock.
            const auto deleted = joins_.workspaceDeleted;
            lock.unlock();  // the other stores are not reached under this store's lock
            if (deleted)
                for (const auto id : gone) deleted(id);
            FakeBackend::sendJson(c.response, 200, {{"success", true}, {"message", "Organization deleted"}});
        },
        true);
}

void FakeOrganizations::installMemberRoutes(FakeBackend& backend) {
    backend.route(
        "GET", "/api/v0/org/([0-9]+)/members",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            // Being an enabled member is enough to see the list; managing needs more.
            if (!roleOrAnswer(c, groupId(c, 1))) return;
            json members = json::array();
            int disabled = 0;
            for (const auto& m : findOrg(groupId(c, 1))->members) {
                disabled += m.disabled ? 1 : 0;
                members.push_back({{"user_id", m.userId},
                                   {"user_name", m.name},
                                   {"user_email", m.email},
                                   {"role", m.role},
                                   {"joined_at", kStamp},
                                   {"is_disabled", m.disabled},
                                   {"disabled_at", orNull(m.disabledAt)},
                                   {"disabled_by", orNull(m.disabledBy)}});
            }
            // Signed, to match the disabled count it is reduced by: three members with one
            // disabled give total 3, active_count 2 and disabled_count 1.
            const auto total = static_cast<int>(members.size());
            FakeBackend::sendJson(c.response, 200,
                                  FakeBackend::envelope({{"members", members},
                                                         {"total", total},
                                                         {"active_count", total - disabled},
                                                         {"disabled_count", disabled}}));
        },
        true);
    // Enable, disable, role change and removal: admins and owners, never on the owner.
    const auto memberChange = [this](FakeBackend::Call& c) -> Member* {
        // Comes before roleOrAnswer, which would answer a disabled caller with 403 NOT_A_MEMBER;
        // the member-changing routes give 401 MEMBER_DISABLED instead. The lambda takes no lock:
        // each route locks first and keeps the lock for as long as it uses the returned pointer.
        if (Org* org = findOrg(groupId(c, 1))) {
            if (Member* me = findMember(*org, *c.userId); me && me->disabled) {
                FakeBackend::sendError(c.response, 401, "Forbidden: your membership of this organization is disabled",
                                       "MEMBER_DISABLED");
                return nullptr;
            }
        }
        auto role = roleOrAnswer(c, groupId(c, 1));
        if (!role) return nullptr;
        if (!canManage(*role)) {
            FakeBackend::sendError(c.response, 403, "Only admins can manage members");
            return nullptr;
        }
        Member* target = findMember(*findOrg(groupId(c, 1)), groupId(c, 2));
        if (!target) {
            FakeBackend::sendError(c.response, 404, "Member not found");
            return nullptr;
        }
        // Only the owner is protected. An admin may act on another admin or on their own entry.
        if (target->role == "owner") {
            FakeBackend::sendError(c.response, 403, "The owner cannot be changed");
            return nullptr;
        }
        return target;
    };
    for (const bool enable : {true, false}) {
        // enable and memberChange are captured by copy, because both locals are gone by the time a
        // request arrives.
        backend.route(
            "POST", std::string("/api/v0/org/([0-9]+)/members/([0-9]+)/") + (enable ? "enable" : "disable"),
            [this, enable, memberChange](FakeBackend&, FakeBackend::Call& c) {
                std::lock_guard lock(mutex_);
                Member* target = memberChange(c);
                if (!target) return;
                target->disabled = !enable;
                // Enabling clears the time and the acting user together, so an active member
                // carries no trace of an earlier disabling.
                target->disabledAt = enable ? std::nullopt : std::optional<std::string>(kStamp);
                target->disabledBy = enable ? std::nullopt : c.userId;
                FakeBackend::sendJson(c.response, 200,
                                      {{"success", true}, {"message", enable ? "Member enabled" : "Member disabled"}});
            },
            true);
    }
    backend.route(
        "PUT", "/api/v0/org/([0-9]+)/members/([0-9]+)/role",
        [this, memberChange](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            Member* target = memberChange(c);
            if (!target) return;
            auto role = nonEmptyText(c.body, "role");
            // A missing role is nullopt, differs from both names and so gets 422. "owner" is
            // refused as well, so ownership cannot be handed over here. The checks on caller and
            // target come first, so their 403 or 404 wins over the 422.
            if (role != "admin" && role != "member") return FakeBackend::sendError(c.response, 422, "Invalid role");
            target->role = *role;
            FakeBackend::sendJson(c.response, 200, FakeBackend::envelope({{"message", "Role updated"}}));
        },
        true);
    backend.route(
        "DELETE", "/api/v0/org/([0-9]+)/members/([0-9]+)",
        [this, memberChange](FakeBackend&, FakeBackend::Call& c) {
            std::unique_lock lock(mutex_);
            Member* target = memberChange(c);
            if (!target) return;
            auto& members = findOrg(groupId(c, 1))->members;
            // Copied because erasing from the list invalidates target, while both the lambda and
            // the hook still need the id.
            const auto userId = target->userId;
            std::erase_if(members, [&](const Member& m) { return m.userId == userId; });
            const auto removed = joins_.memberRemoved;
            // The hook is called without the lock, as for a deleted organization, so that it may
            // reach into this store.
            lock.unlock();
            if (removed) removed(groupId(c, 1), userId);
            c.response.status = 204;
        },
        true);
}

json FakeOrganizations::workspaceJson(const Space& s, const std::string& myRole) const {
    std::optional<std::string> orgName;
    // The name is looked up at each call, so a renamed organization shows at once. A personal
    // workspace, or one whose organization is unknown, gets null.
    if (s.orgId)
        if (auto it = orgs_.find(*s.orgId); it != orgs_.end()) orgName = it->second.name;
    // encryption_status is "enabled" unless a joined encrypted function says otherwise. That
    // function runs while mutex_ is held.
    return {{"id", s.id},
            {"name", s.name},
            {"description", orNull(s.description)},
            {"org_id", orNull(s.orgId)},
            {"user_id", s.userId},
            {"owner_org_name", orNull(orgName)},
            {"workspace_type", s.workspaceType},
            {"my_role", myRole},
            {"theme_color", orNull(s.themeColor)},
            {"member_count", 1},
            {"conflict_resolution_mode", s.conflictMode},
            {"created_at", kStamp},
            {"updated_at", kStamp},
            {"encryption_status", !joins_.encrypted || joins_.encrypted(s.id) ? "enabled" : "disabled"},
            {"sync_mode", "cloud"}};
}

// Without orgId this lists the personal workspaces, otherwise those of that organization, leaving
// out any in which the caller has no role. Bundles go beside the list, keyed by id: workspace 12
// has its bundle under workspace_keys["12"].
json FakeOrganizations::workspaceList(const FakeBackend::Call& call, std::optional<std::int64_t> orgId) const {
    json list = json::array();
    json keys = json::object();
    for (const auto& [id, s] : spaces_) {
        if (s.orgId != orgId) continue;
        const auto role = workspaceRole(s, *call.userId);
        if (!role) continue;
        list.push_back(workspaceJson(s, *role));
        if (auto k = sealedKeys(call, id)) keys[std::to_string(id)] = *k;
    }
    json data{{"workspaces", list}};
    // With no bundle at all the key is left out, not sent as an empty object.
    if (!keys.empty()) data["workspace_keys"] = keys;
    return FakeBackend::envelope(data);
}

void FakeOrganizations::installWorkspaceRoutes(FakeBackend& backend) {
    backend.route(
        "GET", "/api/v0/workspaces",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            // Personal workspaces only; those of an organization come from the route below.
            FakeBackend::sendJson(c.response, 200, workspaceList(c, std::nullopt));
        },
        true);
    backend.route(
        "GET", "/api/v0/org/([0-9]+)/workspaces",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            if (roleOrAnswer(c, groupId(c, 1))) FakeBackend::sendJson(c.response, 200, workspaceList(c, groupId(c, 1)));
        },
        true);
    backend.route(
        "POST", "/api/v0/workspaces",
        [this](FakeBackend&, FakeBackend::Call& c) {
            auto name = nonEmptyText(c.body, "name");
            if (!name) return FakeBackend::sendError(c.response, 400, "Workspace name is required");
            std::optional<std::int64_t> orgId;
            // The name check above has already shown that the body is an object. An owner_org_id
            // that is null or not an integer makes a personal workspace.
            if (c.body.contains("owner_org_id") && c.body["owner_org_id"].is_number_integer())
                orgId = c.body["owner_org_id"].get<std::int64_t>();
            {
                // Locked in a block of its own, because addWorkspace takes mutex_ itself.
                std::lock_guard lock(mutex_);
                if (orgId && !roleOrAnswer(c, *orgId)) return;
            }
            const std::int64_t id = addWorkspace(*name, orgId, *c.userId, c.body.value("workspace_type", "non-shared"));
            std::lock_guard lock(mutex_);
            Space& s = spaces_.at(id);
            s.description = nonEmptyText(c.body, "description");
            s.themeColor = nonEmptyText(c.body, "theme_color");
            if (auto mode = nonEmptyText(c.body, "conflict_resolution_mode")) s.conflictMode = *mode;
            json body{{"success", true}, {"data", workspaceJson(s, "owner")}, {"message", "Workspace created"}};
            // The workspaceAdded_ hook ran inside addWorkspace, so a key that it made for the new
            // workspace is already in this answer.
            if (auto k = sealedKeys(c, id)) body["data"]["workspace_data"] = *k;
            FakeBackend::sendJson(c.response, 201, body);
        },
        true);
    backend.route(
        "DELETE", "/api/v0/workspaces/([0-9]+)",
        [this](FakeBackend&, FakeBackend::Call& c) {
            // Declared outside the block so that the copy outlives the lock and is called without
            // it.
            std::function<void(std::int64_t)> deleted;
            {
                std::lock_guard lock(mutex_);
                auto it = spaces_.find(groupId(c, 1));
                // A workspace in which the caller has no role looks like an unknown one, 404. One
                // they can see but did not create gives 403 below.
                if (it == spaces_.end() || !workspaceRole(it->second, *c.userId))
                    return FakeBackend::sendError(c.response, 404, "Workspace not found");
                if (it->second.userId != *c.userId)
                    return FakeBackend::sendError(c.response, 403, "Only the owner can delete a workspace");
                spaces_.erase(it);
                deleted = joins_.workspaceDeleted;
            }
            if (deleted) deleted(groupId(c, 1));
            c.response.status = 204;
        },
        true);
    // A fixed answer of versions 1 and 2, whatever setWorkspaceKey stored. FakeWorkspaceKeys
    // installs the same path and reports its real versions when it is made after this store.
    backend.route(
        "GET", "/api/v0/workspaces/([0-9]+)/encryption-status",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            if (!spaces_.contains(groupId(c, 1))) return FakeBackend::sendError(c.response, 404, "Workspace not found");
            FakeBackend::sendJson(c.response, 200,
                                  FakeBackend::envelope({{"workspace_id", groupId(c, 1)},
                                                         {"encryption_enabled", true},
                                                         {"total_key_versions", 2},
                                                         {"current_version", 2},
                                                         {"oldest_version", 1},
                                                         {"key_versions", {1, 2}}}));
        },
        true);
    backend.route(
        "GET", "/api/v0/collections/hierarchy",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            const std::string param = c.request.get_param_value("workspace_id");
            std::int64_t id = 0;
            try {
                // A missing parameter is an empty string, on which stoll throws, so it gets the
                // same 400 as text that is not a number.
                id = std::stoll(param);
            } catch (const std::exception&) {
                return FakeBackend::sendError(c.response, 400, "workspace_id is required");
            }
            const auto it = spaces_.find(id);
            if (it == spaces_.end() || !workspaceRole(it->second, *c.userId))
                return FakeBackend::sendError(c.response, 404, "Workspace not found");
            json body{{"success", true}, {"data", {{"collections", json::array()}}}};
            if (auto k = sealedKeys(c, id)) body["workspace_data"] = *k;
            FakeBackend::sendJson(c.response, 200, body);
        },
        true);
}

void FakeOrganizations::installNotificationRoutes(FakeBackend& backend) {
    backend.route(
        "GET", "/api/v0/notifications",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            std::size_t limit = 20, offset = 0;
            try {
                if (c.request.has_param("limit")) limit = std::stoul(c.request.get_param_value("limit"));
                if (c.request.has_param("offset")) offset = std::stoul(c.request.get_param_value("offset"));
            } catch (const std::exception&) {
                return FakeBackend::sendError(c.response, 400, "Invalid paging");
            }
            json mine = json::array();
            int unread = 0;
            // The total and the unread count cover all of the caller's notifications, not just the
            // page. They come in the order in which they were added.
            for (const auto& [user, n] : notifications_)
                if (user == *c.userId) {
                    mine.push_back(n);
                    unread += n.value("read", false) ? 0 : 1;
                }
            json page = json::array();
            // With 45 notifications, limit 20 and offset 40 the page holds 5 and has_more is
            // false, as 40 + 5 is not below 45; with offset 20 it is true. An offset past the end
            // gives an empty page, not an error.
            for (std::size_t i = offset; i < mine.size() && page.size() < limit; ++i) page.push_back(mine[i]);
            FakeBackend::sendJson(c.response, 200,
                                  FakeBackend::envelope({{"notifications", page},
                                                         {"total", mine.size()},
                                                         {"unread_count", unread},
                                                         {"limit", limit},
                                                         {"offset", offset},
                                                         {"has_more", offset + page.size() < mine.size()}}));
        },
        true);
    backend.route(
        "GET", "/api/v0/notifications/unread-count",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            int unread = 0;
            for (const auto& [user, n] : notifications_)
                unread += (user == *c.userId && !n.value("read", false)) ? 1 : 0;
            FakeBackend::sendJson(c.response, 200, FakeBackend::envelope({{"count", unread}}));
        },
        true);
    backend.route(
        "POST", "/api/v0/notifications/([0-9]+)/read",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            for (auto& [user, n] : notifications_)
                if (user == *c.userId && n["id"] == groupId(c, 1)) {
                    n["read"] = true;
                    n["read_at"] = kStamp;
                    return FakeBackend::sendJson(c.response, 200, {{"success", true}});
                }
            FakeBackend::sendError(c.response, 404, "Notification not found");
        },
        true);
    backend.route(
        "PUT", "/api/v0/notifications/read-all",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            for (auto& [user, n] : notifications_)
                if (user == *c.userId) n["read"] = true;
            FakeBackend::sendJson(c.response, 200, {{"success", true}});
        },
        true);
}

}  // namespace tolvo::testkit
