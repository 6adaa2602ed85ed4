#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "testing/fake_backend.h"
#include "testing/fake_backend_device_routes.h"
#include "testing/fake_backend_env_routes.h"
#include "testing/fake_backend_invitation_routes.h"
#include "testing/fake_backend_org_routes.h"
#include "testing/fake_backend_preset_routes.h"
#include "testing/fake_backend_sync_routes.h"
#include "testing/fake_backend_workspace_member_routes.h"

namespace tolvo::testkit {

// The whole fake backend as one service on loopback, joined up the way the real one is: a
// finished sign-up has a personal workspace of its own, a workspace made through the routes can
// be synced by its owner, an organization's members can be added to its shared workspaces, the
// members a workspace gets can sync it with their role, and an invitation reaches the invitee as a
// notification. Codes it would mail are handed to `say` instead. With a state file it writes
// every store there after each change (to a new file, then renamed over the old one) and reads it
// back at start, so a restarted backend keeps its accounts, sessions and synced data.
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

private:
    void join();
    void load();

    Options options_;
    FakeBackend backend_;
    FakeOrganizations organizations_{backend_};
    FakeInvitations invitations_{backend_, organizations_};
    FakeWorkspaceMembers members_{backend_, organizations_};
    FakeSyncServer sync_{backend_};
    FakeEnvironments environments_{backend_};
    FakeRunnerPresets presets_{backend_};
    FakeDevices devices_{backend_};
    std::mutex saving_;
};

}  // namespace tolvo::testkit
