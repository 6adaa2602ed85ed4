/*
 * Joins separate fake stores into one backend by hooking callbacks between them. A membership
 * change flows from the members store into roles_, which answers the access questions of the other
 * stores, and on into the sync server. Construction first loads the saved state and then attaches
 * the hooks; after that, the backend's change callback writes all stores to the state file.
 * rolesMutex_ guards the role table, and saving_ lets one save run at a time.
 */
#include "testing/test_backend.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tolvo::testkit {

namespace {

// The sync server's role for a workspace role: managers may change what owners may.
std::string syncRole(const std::string& workspaceRole) {
    // So "manager" becomes "admin", while "owner" and any other role pass through unchanged.
    return workspaceRole == "manager" ? "admin" : workspaceRole;
}

}  // namespace

TestBackend::TestBackend(Options options) : options_(std::move(options)), backend_(options_.port) {
    // The stores are filled before join() attaches any hook, so loading starts no save through
    // afterChange, and load() has to fill roles_ itself.
    load();
    join();
}

TestBackend::~TestBackend() {
    // The callback is cleared first because it uses this object, whose later members are destroyed
    // before backend_. The last save then runs from here.
    backend_.afterChange({});
    save();
}

std::optional<std::string> TestBackend::roleOf(std::int64_t workspaceId, std::int64_t userId) const {
    std::lock_guard lock(rolesMutex_);
    const auto space = roles_.find(workspaceId);
    // Uses find rather than operator[], so a question about an unknown workspace adds no entry. An
    // unknown workspace and a user without a role both give nullopt.
    if (space == roles_.end()) return std::nullopt;
    const auto role = space->second.find(userId);
    if (role == space->second.end()) return std::nullopt;
    return role->second;
}

void TestBackend::setRole(std::int64_t workspaceId, std::int64_t userId, const std::optional<std::string>& role) {
    std::lock_guard lock(rolesMutex_);
    if (role)
        roles_[workspaceId][userId] = *role;
    else
        roles_[workspaceId].erase(userId);
}

void TestBackend::forgetWorkspace(std::int64_t workspaceId) {
    sync_.removeWorkspace(workspaceId);
    members_.removeWorkspace(workspaceId);
    environments_.removeWorkspace(workspaceId);
    presets_.removeWorkspace(workspaceId);
    keys_.remove(workspaceId);
    // Locked only after the stores have been called: the mutex is not recursive, and the members
    // hook locks it in setRole, so a hook run under this lock would deadlock.
    std::lock_guard lock(rolesMutex_);
    roles_.erase(workspaceId);
}

// The hooks capture this, so they are valid only as long as this object lives, which is one reason
// it can't be copied.
void TestBackend::join() {
    const WorkspaceAccess access = [this](std::int64_t workspaceId, std::int64_t userId) {
        return roleOf(workspaceId, userId);
    };
    const auto sealedFor = [this](const FakeBackend::Call& call, std::int64_t workspaceId) {
        return keys_.workspaceDataFor(call, workspaceId);
    };
    organizations_.whenWorkspaceAdded(
        [this](std::int64_t workspaceId, std::optional<std::int64_t>, std::int64_t ownerId, const std::string&) {
            // The sync server and the keys know the workspace before its owner is added. The
            // owner's role is not set here; it reaches roles_ and the sync server through the
            // members hook below.
            sync_.addWorkspace(workspaceId);
            keys_.rotate(workspaceId);
            const auto owner = backend_.userById(ownerId);
            // An owner unknown to the backend is still added, with an empty name and email.
            members_.addMember(workspaceId, {.userId = ownerId,
                                             .name = owner ? owner->fullName : std::string(),
                                             .email = owner ? owner->email : std::string(),
                                             .role = "owner"});
        });
    organizations_.whenMemberAdded([this](std::int64_t, std::int64_t userId, const std::string&,
                                          const std::string& name,
                                          const std::string& email) { members_.knowUser(userId, name, email); });
    organizations_.join({.roleOf = access,
                         .workspaceData = sealedFor,
                         .encrypted = [this](std::int64_t workspaceId) { return keys_.encrypted(workspaceId); },
                         .workspaceDeleted = [this](std::int64_t workspaceId) { forgetWorkspace(workspaceId); },
                         .memberRemoved =
                             [this](std::int64_t orgId, std::int64_t userId) {
                                 // Membership is kept per workspace, so leaving an organization
                                 // means one removal for each of its workspaces.
                                 for (const auto workspaceId : organizations_.workspacesOf(orgId))
                                     members_.removeMember(workspaceId, userId);
                             }});
    members_.whenMembersChanged(
        [this](std::int64_t workspaceId, std::int64_t userId, const std::optional<std::string>& role) {
            // The one path by which a role changes after loading. A role adds the user to the sync
            // server or updates them there, and no role removes them; with user 7 made "manager"
            // of workspace 3, roles_ keeps "manager" and the sync server gets "admin".
            setRole(workspaceId, userId, role);
            // A member can be reported for a workspace the sync server does not hold yet, so it is
            // added before its member.
            if (!sync_.hasWorkspace(workspaceId)) sync_.addWorkspace(workspaceId);
            if (role)
                sync_.addMember(workspaceId, userId, syncRole(*role));
            else
                sync_.removeMember(workspaceId, userId);
        });
    sync_.setWorkspaceDataProvider(sealedFor);
    sync_.setEncryptionSource([this](std::int64_t workspaceId) {
        const bool on = keys_.encrypted(workspaceId);
        // The key version is given only when encryption is on; otherwise the pair is false and
        // nullopt.
        return std::pair{on, on ? std::optional(keys_.currentVersion(workspaceId)) : std::nullopt};
    });
    environments_.setWorkspaceDataProvider(sealedFor);
    environments_.setAccess(access);
    presets_.setAccess(access);
    keys_.setAccess(
        [access](std::int64_t workspaceId, std::int64_t userId) { return access(workspaceId, userId).has_value(); });
    backend_.setPersonalWorkspaceMaker([this](const FakeUser& user) -> nlohmann::json {
        const auto id = organizations_.addWorkspace("Personal", std::nullopt, user.id);
        // If no record comes back for this user, a minimal one is built from the new id, so the
        // sign-up still gets a workspace.
        return organizations_.workspaceRecord(id, user.id)
            .value_or(nlohmann::json{{"id", id}, {"name", "Personal"}, {"created_at", user.createdAt}});
    });
    if (options_.say)
        backend_.whenCodeMailed(
            [say = options_.say](const std::string& kind, const std::string& email, const std::string& code) {
                say("Mail to " + email + ": your " + kind + " code is " + code);
            });
    // A failed save is reported through say, if there is one, and goes no further, so it does not
    // reach the code that made the change. The stores keep the change in memory, and the next save
    // writes it.
    backend_.afterChange([this] {
        try {
            save();
        } catch (const std::exception& e) {
            if (options_.say) options_.say(std::string("Could not save the state: ") + e.what());
        }
    });
}

void TestBackend::load() {
    // No file yet means a fresh start with empty stores.
    if (!options_.stateFile || !std::filesystem::exists(*options_.stateFile)) return;
    std::ifstream in(*options_.stateFile);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed text gives a discarded value, which is not an object, so it
    // is refused below along with an empty file or a bare array.
    const auto state = nlohmann::json::parse(text.str(), nullptr, false);
    if (!state.is_object()) throw std::runtime_error("unreadable state file " + options_.stateFile->string());
    // A section absent from the file is loaded as an empty object, so a file written without it
    // still loads.
    backend_.loadState(state.value("accounts", nlohmann::json::object()));
    organizations_.loadState(state.value("organizations", nlohmann::json::object()));
    invitations_.loadState(state.value("invitations", nlohmann::json::object()));
    members_.loadState(state.value("workspace_members", nlohmann::json::object()));
    sync_.loadState(state.value("sync", nlohmann::json::object()));
    environments_.loadState(state.value("environments", nlohmann::json::object()));
    presets_.loadState(state.value("runner_presets", nlohmann::json::object()));
    devices_.loadState(state.value("devices", nlohmann::json::object()));
    keys_.loadState(state.value("workspace_keys", nlohmann::json::object()));
    // Roles are not saved on their own; they are rebuilt from the members just loaded, so this
    // must follow members_.loadState.
    for (const auto& [workspaceId, members] : members_.allMembers())
        for (const auto& m : members) setRole(workspaceId, m.userId, m.role);
    // A state from before workspaces had keys: they get one now, and what they hold stays as it was.
    for (const auto workspaceId : organizations_.allWorkspaces())
        if (!keys_.hasKeys(workspaceId)) keys_.rotate(workspaceId);
}

void TestBackend::save() {
    if (!options_.stateFile) return;
    // Held from the snapshot to the rename: two saves would otherwise share the same .new file,
    // and an older snapshot could replace a newer one.
    std::lock_guard lock(saving_);
    const nlohmann::json state{{"accounts", backend_.saveState()},
                               {"organizations", organizations_.saveState()},
                               {"invitations", invitations_.saveState()},
                               {"workspace_members", members_.saveState()},
                               {"sync", sync_.saveState()},
                               {"environments", environments_.saveState()},
                               {"runner_presets", presets_.saveState()},
                               {"devices", devices_.saveState()},
                               {"workspace_keys", keys_.saveState()}};
    // For state.json this is state.json.new in the same folder, so the rename swaps the file in
    // one step and a failed write leaves the old state in place.
    const auto next = std::filesystem::path(options_.stateFile->string() + ".new");
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(next, std::ios::trunc);
        out << state.dump(1);
        if (!out) throw std::runtime_error("cannot write " + next.string());
    }
    std::filesystem::rename(next, *options_.stateFile);
}

}  // namespace tolvo::testkit
