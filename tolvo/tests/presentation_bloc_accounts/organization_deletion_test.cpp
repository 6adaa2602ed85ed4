#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/logging/log_destination.h"
#include "presentation/bloc/account_lists/organization_list_bloc.h"
#include "tests/core/testing_log_destination.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;
using testing::BlocProbe;

// Deleting an organization on the fake backend with the user's real organization database files
// in the workspace folder, and the log recorded.
struct OrganizationDeletionTest : ::testing::Test, testing::AuthStack {
    // The recording destination is set after the sign-in, so messages logged by the sign-in itself
    // do not get into the record.
    OrganizationDeletionTest() {
        signIn();
        setLogDestination(sink);
    }
    // The bloc settles first so that its last messages still reach the recorder. The destination
    // is shared by the whole process and must be reset, or later tests would go on logging into
    // this one's sink.
    ~OrganizationDeletionTest() override {
        probe.settle();
        setLogDestination(nullptr);
    }

    // The name joins both ids, so organization 7 of user 3 gives "7_user_3". The files of another
    // organization or another user therefore never share a path.
    std::filesystem::path databaseFile(std::int64_t orgId) {
        return WorkspaceDatabase::getDatabaseFile(
            WorkspaceType::organization, std::to_string(orgId) + "_user_" + std::to_string(user.id), files.options());
    }
    void writeDatabaseFiles(std::int64_t orgId) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            auto path = databaseFile(orgId);
            // This appends to the file name itself, without a separator, so the three files lie
            // side by side under one base name.
            path += suffix;
            std::ofstream(path) << "pages";
        }
    }
    // Compares the whole message, not a part of it, so a changed wording in the bloc makes the
    // positive checks fail.
    bool logged(const std::string& message) const {
        return std::ranges::any_of(sink->calls, [&](const auto& c) { return c.message == message; });
    }
    std::int64_t ownedOrganization(const std::string& name) {
        const auto id = orgs.addOrganization(name, user.id);
        orgs.addMember(id, user.id, "owner", user.fullName, user.email);
        return id;
    }

    std::shared_ptr<RecordingLogDestination> sink = std::make_shared<RecordingLogDestination>();
    EntityRefreshEventBus refreshBus;
    // The callback returns the number of files removed, which lets the bloc tell a real deletion
    // from one that found nothing. Clock and timers are the same object, so advancing it drives
    // both.
    OrganizationListBloc bloc{
        {.accountDatabase = db,
         .repository = links.organizationRepository,
         .accessBus = &orgBus,
         .databases = &holder,
         .removeOrganizationDatabase =
             [this](std::int64_t orgId) { return manager.deleteOrganizationDatabaseFiles(orgId, user.id); },
         .refreshBus = &refreshBus,
         .clock = &clock,
         .timers = &clock}};
    BlocProbe<OrganizationListBloc> probe{bloc};
};

TEST_F(OrganizationDeletionTest, TheOrganizationsDatabaseFilesGoOnlyAfterTheBackendAccepted) {
    const auto acme = ownedOrganization("Acme");
    writeDatabaseFiles(acme);

    bloc.add(DeleteOrganization{acme, "Not Acme"});  // refused by the backend
    ASSERT_TRUE(probe.waitFor<OrganizationListError>());
    EXPECT_TRUE(std::filesystem::exists(databaseFile(acme)));

    bloc.add(DeleteOrganization{acme, "Acme"});
    ASSERT_TRUE(probe.waitFor<OrganizationDeleted>());
    // The files are looked at only after the clock has moved on and the bloc has settled, not as
    // soon as the deleted state appears.
    clock.advance(100ms);
    probe.settle();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        auto path = databaseFile(acme);
        path += suffix;
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    EXPECT_TRUE(logged("Deleted workspace database for org"));
}

TEST_F(OrganizationDeletionTest, NothingRemovedIsLoggedAsSuchAndNeverAsADeletion) {
    const auto acme = ownedOrganization("Acme");
    const auto other = ownedOrganization("Other");
    // Only the other organization gets files, so the deletion of Acme succeeds on the backend but
    // finds nothing on disk.
    writeDatabaseFiles(other);

    bloc.add(DeleteOrganization{acme, "Acme"});
    ASSERT_TRUE(probe.waitFor<OrganizationDeleted>());
    clock.advance(100ms);
    probe.settle();
    EXPECT_FALSE(logged("Deleted workspace database for org"));
    EXPECT_TRUE(logged("No local workspace database of the org was removed"));
    EXPECT_TRUE(std::filesystem::exists(databaseFile(other)));  // another organization's files stay
}

TEST_F(OrganizationDeletionTest, TheOpenOrganizationDatabaseIsNotPulledAway) {
    const auto acme = ownedOrganization("Acme");
    writeDatabaseFiles(acme);
    auto open = WorkspaceDatabase::organization(std::to_string(acme), std::to_string(user.id), files.options());
    manager.initializeLocalMode(open);  // stands in for the open context: it is the current database
    EXPECT_EQ(manager.deleteOrganizationDatabaseFiles(acme, user.id), 0);
    EXPECT_TRUE(std::filesystem::exists(databaseFile(acme)));
    // The local handle is still held here. What protected the files was being the manager's
    // current database, so after the reset all three go: the main file, "-wal" and "-shm".
    manager.resetWorkspaceDatabase();
    EXPECT_EQ(manager.deleteOrganizationDatabaseFiles(acme, user.id), 3);
}

}  // namespace
}  // namespace tolvo
