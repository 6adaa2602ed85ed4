#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "testing/fake_backend.h"
#include "testing/fake_backend_device_routes.h"
#include "testing/fake_backend_env_routes.h"
#include "testing/fake_backend_invitation_routes.h"
#include "testing/fake_backend_key_routes.h"
#include "testing/fake_backend_org_routes.h"
#include "testing/fake_backend_preset_routes.h"
#include "testing/fake_backend_sync_routes.h"
#include "testing/fake_backend_workspace_member_routes.h"

namespace tolvo::testkit {

// The whole fake backend as one service on loopback, joined up the way the real one is: a
// finished sign-up has a personal workspace of its own, a workspace made through the routes can
// be synced by its owner, an organization's members can be added to its shared workspaces, the
// members a workspace gets can see and sync it with their role (and no one else can), and an
// invitation reaches the invitee as a notification. Every workspace gets a key when it is made:
// its encryption state, the same in every route that tells it, is on, and the answers that may
// carry keys hand each caller the keys sealed for them. A deleted workspace goes with its synced
// data, and a member who leaves an organization leaves its workspaces. Codes it would mail are
// handed to `say` instead. With a state file it writes every store there after each change (to a
// new file, then renamed over the old one) and reads it back at start, so a restarted backend
// keeps its accounts, sessions and synced data; passwords and tokens are kept only as digests.
class TestBackend {
public:
    struct Options {
        int port = 0;  // 0: a free port
        std::optional<std::filesystem::path> stateFile{};
        std::function<void(const std::string& line)> say{};
    };

    explicit TestBackend(Options options);
    ~TestBackend();
    TestBackend(const TestBackend&) = delete;
    TestBackend& operator=(const TestBackend&) = delete;

    std::string baseUrl() const { return backend_.baseUrl(); }
    int port() const { return backend_.port(); }
    void save();

    FakeBackend& backend() { return backend_; }
    FakeOrganizations& organizations() { return organizations_; }
    FakeInvitations& invitations() { return invitations_; }
    FakeWorkspaceMembers& workspaceMembers() { return members_; }
    FakeSyncServer& sync() { return sync_; }
    FakeWorkspaceKeys& keys() { return keys_; }

private:
    void join();
    void load();
    std::optional<std::string> roleOf(std::int64_t workspaceId, std::int64_t userId) const;
    void setRole(std::int64_t workspaceId, std::int64_t userId, const std::optional<std::string>& role);
    void forgetWorkspace(std::int64_t workspaceId);

    Options options_;
    FakeBackend backend_;
    FakeOrganizations organizations_{backend_};
    FakeWorkspaceKeys keys_{backend_};  // after the organizations: its key routes answer
    FakeInvitations invitations_{backend_, organizations_};
    FakeWorkspaceMembers members_{backend_, organizations_};
    FakeSyncServer sync_{backend_};
    FakeEnvironments environments_{backend_};
    FakeRunnerPresets presets_{backend_};
    FakeDevices devices_{backend_};
    std::mutex saving_;
    mutable std::mutex rolesMutex_;
    std::map<std::int64_t, std::map<std::int64_t, std::string>> roles_;  // workspace -> user -> role
};

}  // namespace tolvo::testkit
