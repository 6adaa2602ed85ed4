#include "testing/test_backend.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tolvo::testkit {

namespace {

// The sync server's role for a workspace role: managers may change what owners may.
std::string syncRole(const std::string& workspaceRole) {
    return workspaceRole == "manager" ? "admin" : workspaceRole;
}

}  // namespace

TestBackend::TestBackend(Options options) : options_(std::move(options)), backend_(options_.port) {
    load();
    join();
}

TestBackend::~TestBackend() {
    backend_.afterChange({});
    save();
}

void TestBackend::join() {
    organizations_.whenWorkspaceAdded(
        [this](std::int64_t workspaceId, std::optional<std::int64_t>, std::int64_t ownerId, const std::string&) {
            sync_.addWorkspace(workspaceId);
            const auto owner = backend_.userById(ownerId);
            members_.addMember(workspaceId, {.userId = ownerId,
                                             .name = owner ? owner->fullName : std::string(),
                                             .email = owner ? owner->email : std::string(),
                                             .role = "owner"});
        });
    organizations_.whenMemberAdded([this](std::int64_t, std::int64_t userId, const std::string&,
                                          const std::string& name,
                                          const std::string& email) { members_.knowUser(userId, name, email); });
    members_.whenMembersChanged(
        [this](std::int64_t workspaceId, std::int64_t userId, const std::optional<std::string>& role) {
            if (!sync_.hasWorkspace(workspaceId)) sync_.addWorkspace(workspaceId);
            if (role)
                sync_.addMember(workspaceId, userId, syncRole(*role));
            else
                sync_.removeMember(workspaceId, userId);
        });
    backend_.setPersonalWorkspaceMaker([this](const FakeUser& user) -> nlohmann::json {
        const auto id = organizations_.addWorkspace("Personal", std::nullopt, user.id);
        return organizations_.workspaceRecord(id, user.id)
            .value_or(nlohmann::json{{"id", id}, {"name", "Personal"}, {"created_at", user.createdAt}});
    });
    if (options_.say)
        backend_.whenCodeMailed(
            [say = options_.say](const std::string& kind, const std::string& email, const std::string& code) {
                say("Mail to " + email + ": your " + kind + " code is " + code);
            });
    backend_.afterChange([this] {
        try {
            save();
        } catch (const std::exception& e) {
            if (options_.say) options_.say(std::string("Could not save the state: ") + e.what());
        }
    });
}

void TestBackend::load() {
    if (!options_.stateFile || !std::filesystem::exists(*options_.stateFile)) return;
    std::ifstream in(*options_.stateFile);
    std::stringstream text;
    text << in.rdbuf();
    const auto state = nlohmann::json::parse(text.str(), nullptr, false);
    if (!state.is_object()) throw std::runtime_error("unreadable state file " + options_.stateFile->string());
    backend_.loadState(state.value("accounts", nlohmann::json::object()));
    organizations_.loadState(state.value("organizations", nlohmann::json::object()));
    invitations_.loadState(state.value("invitations", nlohmann::json::object()));
    members_.loadState(state.value("workspace_members", nlohmann::json::object()));
    sync_.loadState(state.value("sync", nlohmann::json::object()));
    environments_.loadState(state.value("environments", nlohmann::json::object()));
    presets_.loadState(state.value("runner_presets", nlohmann::json::object()));
    devices_.loadState(state.value("devices", nlohmann::json::object()));
}

void TestBackend::save() {
    if (!options_.stateFile) return;
    std::lock_guard lock(saving_);
    const nlohmann::json state{{"accounts", backend_.saveState()},
                               {"organizations", organizations_.saveState()},
                               {"invitations", invitations_.saveState()},
                               {"workspace_members", members_.saveState()},
                               {"sync", sync_.saveState()},
                               {"environments", environments_.saveState()},
                               {"runner_presets", presets_.saveState()},
                               {"devices", devices_.saveState()}};
    const auto next = std::filesystem::path(options_.stateFile->string() + ".new");
    {
        std::ofstream out(next, std::ios::trunc);
        out << state.dump(1);
        if (!out) throw std::runtime_error("cannot write " + next.string());
    }
    std::filesystem::rename(next, *options_.stateFile);
}

}  // namespace tolvo::testkit
