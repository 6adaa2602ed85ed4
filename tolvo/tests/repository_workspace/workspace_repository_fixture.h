/*
 * Assembles what the workspace repository tests share: a fake backend, account and workspace
 * databases, a token store, a fake clock and the repository under test. Tests call repo, or build
 * a further repository that cannot reach its backend, and both work on the same databases and
 * tokens. They swap current to change the open database, set online to steer the connection check,
 * and call runBackground to run queued refreshes. Session notices are collected in events once
 * drainEvents has delivered them.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../network_organization/org_test_setup.h"
#include "core/credential_store.h"
#include "repository/workspace/workspace_repository.h"
#include "testing/fake_backend_workspace_member_routes.h"
#include "testing/fake_clock.h"
#include "tests/core/testing_log_destination.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo {

// GoogleTest picks this up when a comparison fails and prints the error text instead of raw bytes.
inline void PrintTo(const BackendException& e, std::ostream* os) {
    *os << e.toString();
}

// A workspace repository over the fake backend, a real account database and a
// real workspace database that a test can swap, on a fake clock. Background
// refreshes are queued for the test to run.
class WorkspaceRepositoryTest : public RecordingDestinationTest {
protected:
    void SetUp() override {
        RecordingDestinationTest::SetUp();
        // Reached through a static call, so the cache is not tied to one fixture object and
        // entries could carry over between tests in a process.
        WorkspaceApiService::clearHierarchyCache();
        credentials.write(AuthTokenRepository::kAccessTokenKey, fx.token).wait();
        sessionEvents =
            sessionBus.stream().subscribe([this](const SessionExpiredEvent& e) { events.push_back(e.message); });
    }

    std::shared_ptr<WorkspaceDatabase> personalDb() {
        return files.open(WorkspaceType::personal, std::to_string(fx.user.id));
    }
    // The name joins both ids: organization 7 and user 42 give "7_user_42".
    std::shared_ptr<WorkspaceDatabase> orgDb(std::int64_t orgId) {
        return files.open(WorkspaceType::organization, std::to_string(orgId) + "_user_" + std::to_string(fx.user.id));
    }

    std::shared_ptr<AuthDatabase> openAuthDb() {
        AuthDatabaseOptions o;
        o.directory = [this] { return authDir.path(); };
        o.keys = &files.keys;
        o.log = &files.log;
        o.clock = &clock;
        return std::make_shared<AuthDatabase>(o);
    }

    WorkspaceKeyHooks workspaceHooks() {
        WorkspaceKeyHooks hooks;
        hooks.currentUserId = [this] { return std::optional<std::int64_t>(fx.user.id); };
        return hooks;
    }

    // A repository whose backend client goes to `client` (an unreachable one for network failures).
    std::unique_ptr<WorkspaceRepository> repositoryOver(std::shared_ptr<AppDioClient> client) {
        WorkspaceRepository::Options options;
        options.clock = &clock;
        // Counts each connection check, so a test can tell whether one was made at all.
        options.hasConnection = [this] {
            ++networkChecks;
            return online;
        };
        options.startInBackground = [this](std::function<void()> task) { background.push_back(std::move(task)); };
        options.sessionBus = &sessionBus;
        // The database is handed over as a function that reads current at each call, so assigning
        // current also affects repositories already built.
        return std::make_unique<WorkspaceRepository>(
            std::make_shared<WorkspaceApiService>(client, workspaceHooks()), authDb, [this] { return current; }, tokens,
            options);
    }
    // Shares databases, tokens and clock with repo, so it can serve what repo cached.
    std::unique_ptr<WorkspaceRepository> offlineRepository() {
        return repositoryOver(std::make_shared<AppDioClient>("http://127.0.0.1:1", fx.clientSetup()));
    }

    void runBackground() {
        auto tasks = std::move(background);
        // A moved-from vector has no guaranteed content, so it is cleared; tasks queued while
        // these run wait for the next call.
        background.clear();
        for (auto& t : tasks) t();
        drainEvents();
    }

    // A cached workspace row as the repository writes it.
    void storeRow(std::int64_t id, const std::string& name, std::optional<std::int64_t> orgId = std::nullopt,
                  bool deleted = false) {
        auto row = db::WorkspacesCompanion::insert(name, db::DateTime::fromSeconds(1767225600));
        row.id = id;
        row.orgId = orgId;
        if (deleted) row.deletedAt = std::optional<db::DateTime>(db::DateTime::fromSeconds(1767225700));
        current->workspaces().insert(row);
    }
    // Rows marked deleted are included, and ids are sorted so that tests need not depend on
    // storage order.
    std::vector<std::int64_t> rowIds() {
        std::vector<std::int64_t> ids;
        for (const auto& r : current->getAllWorkspaces()) ids.push_back(r.id);
        std::ranges::sort(ids);
        return ids;
    }
    static std::vector<std::string> namesOf(const std::vector<Workspace>& list) {
        std::vector<std::string> names;
        for (const auto& w : list) names.push_back(w.name);
        return names;
    }
    std::size_t sent(const std::string& method, const std::string& path) {
        return fx.backend.requestsTo(method, path).size();
    }

    // Members are built in this order and later ones use earlier ones: tokens needs credentials,
    // sessionBus and clock, authDb needs files, authDir and clock, and repo takes both tokens and
    // authDb, so it stays last.
    OrgBackendFixture fx;
    testkit::FakeWorkspaceMembers members{fx.backend, fx.orgs};
    testing::WorkspaceFixture files;
    testkit::TempDir authDir;
    FakeClock clock;
    InMemoryCredentialStore credentials;
    SessionExpirationEventBus sessionBus{clock};
    std::vector<std::string> events;
    Subscription sessionEvents;
    std::shared_ptr<AuthTokenRepository> tokens =
        std::make_shared<AuthTokenRepository>(credentials, sessionBus, clock, [](std::chrono::milliseconds) {});
    std::shared_ptr<AuthDatabase> authDb = openAuthDb();
    std::shared_ptr<WorkspaceDatabase> current = personalDb();
    bool online = true;
    int networkChecks = 0;
    std::vector<std::function<void()>> background;
    std::unique_ptr<WorkspaceRepository> repo = repositoryOver(fx.client);
};

}  // namespace tolvo
