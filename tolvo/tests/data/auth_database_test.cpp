#include <gtest/gtest.h>

#include "data/auth_database.h"
#include "data/database_error.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "workspace_fixture.h"

namespace tolvo {
namespace {

using namespace db::auth;
using db::DateTime;

class AuthDatabaseTest : public ::testing::Test {
protected:
    std::unique_ptr<AuthDatabase> open() {
        AuthDatabaseOptions o;
        o.directory = [this] { return dir.path(); };
        o.keys = &keys;
        o.log = &log;
        o.clock = &clock;
        return std::make_unique<AuthDatabase>(o);
    }
    static DateTime at(std::int64_t seconds) { return DateTime::fromSeconds(seconds); }
    void addOrganization(AuthDatabase& db, std::int64_t id, const std::string& name) {
        db.upsertOrganization(OrganizationsCompanion::insert(name, at(100), at(200), "owner", id));
    }
    OrganizationMembersCompanion member(std::int64_t orgId, std::int64_t userId, std::int64_t joined) {
        return OrganizationMembersCompanion::insert(std::to_string(orgId) + "_" + std::to_string(userId), orgId, userId,
                                                    "member", at(joined), at(joined), at(joined));
    }
    OrgInvitationsCompanion invitation(std::int64_t id, std::int64_t orgId, const std::string& email,
                                       std::int64_t expires, db::Value<std::optional<std::string>> code = {}) {
        return OrgInvitationsCompanion::insert(orgId, email, "member", 9, at(expires), at(id), id, code);
    }

    testkit::TempDir dir;
    testing::RecordingLog log;
    DatabaseKeyService keys{[] { return DeviceIdentity{"device-a", "host"}; }, log};
    FakeClock clock;
};

TEST_F(AuthDatabaseTest, ANewFileIsEncryptedWithEightTablesElevenIndexesAndVersionOne) {
    auto db = open();
    EXPECT_FALSE(db->getCurrentUser().has_value());
    const auto tables =
        db->database().query("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid");
    std::vector<std::string> names;
    for (const auto& row : tables.rows) names.push_back(std::get<std::string>(row[1]));
    EXPECT_EQ(names, (std::vector<std::string>{"users", "organizations", "organization_members", "device_registrations",
                                               "active_context", "org_invitations", "workspace_collection_sync_status",
                                               "sync_metadata", "idx_organizations_owner", "idx_organizations_role",
                                               "idx_org_members_org", "idx_org_members_user_org",
                                               "idx_device_registrations_user", "idx_device_registrations_user_active",
                                               "idx_invitations_org", "idx_invitations_email", "idx_invitations_code",
                                               "idx_invitations_expires", "idx_sync_status_workspace"}));
    EXPECT_EQ(std::get<std::int64_t>(db->database().query("PRAGMA user_version").rows[0][0]), 1);
    EXPECT_EQ(std::get<std::int64_t>(db->database().query("PRAGMA foreign_keys").rows[0][0]), 1);
    db->database().close();
    EXPECT_FALSE(DatabaseKeyService::isUnencryptedSqlite(dir.file("tolvo_auth.db"), log));
}

TEST_F(AuthDatabaseTest, APlaintextFileIsEncryptedInPlaceAndKeepsItsRows) {
    {
        auto plain = db::Connection::open(dir.file("tolvo_auth.db"));
        for (const auto& statement : AuthDatabase::allSchemaEntities()) plain.execute(statement);
        plain.execute(
            "INSERT INTO users (id, email, full_name, created_at, local_updated_at) VALUES (7, 'a@b.c', 'Ada', "
            "'yesterday', 0)");
        plain.execute("PRAGMA user_version = 1");
    }
    ASSERT_TRUE(DatabaseKeyService::isUnencryptedSqlite(dir.file("tolvo_auth.db"), log));
    auto db = open();
    const auto user = db->getCurrentUser();
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->createdAt, "yesterday");
    db->database().close();
    EXPECT_FALSE(DatabaseKeyService::isUnencryptedSqlite(dir.file("tolvo_auth.db"), log));
}

TEST_F(AuthDatabaseTest, AHigherStoredVersionIsMarkedOne) {
    {
        auto db = open();
        db->getCurrentUser();
        db->database().execute("PRAGMA user_version = 3");
    }
    auto db = open();
    EXPECT_EQ(std::get<std::int64_t>(db->database().query("PRAGMA user_version").rows[0][0]), 1);
}

TEST_F(AuthDatabaseTest, ActiveContextHoldsOneRowAndAMissingWorkspaceClearsIt) {
    auto db = open();
    db->updateActiveContext("organization", 5, 42, 77);
    db->updateActiveContext("personal", 5);
    EXPECT_EQ(db->activeContext().count(), 1);
    const auto row = db->getActiveContext();
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->contextType, "personal");
    EXPECT_FALSE(row->orgId.has_value());
    EXPECT_FALSE(row->activeWorkspaceId.has_value());
}

TEST_F(AuthDatabaseTest, DeletingAnOrganizationTakesItsMembersButNotItsInvitations) {
    auto db = open();
    addOrganization(*db, 1, "Beta");
    addOrganization(*db, 2, "Alpha");
    db->upsertOrganizationMembers({member(1, 10, 300), member(1, 11, 200), member(2, 10, 100)});
    db->upsertInvitation(invitation(500, 1, "x@y.z", 10'000'000'000));
    EXPECT_EQ(db->getAllOrganizations().front().name, "Alpha");
    const auto members = db->getOrganizationMembers(1);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].userId, 11);  // joined first
    EXPECT_EQ(members[0].status, "active");

    db->deleteOrganizationById(1);
    EXPECT_TRUE(db->getOrganizationMembers(1).empty());
    EXPECT_EQ(db->getOrganizationInvitations(1).size(), 1u);
    db->deleteOrganizationInvitations(1);
    EXPECT_TRUE(db->getOrganizationInvitations(1).empty());
}

TEST_F(AuthDatabaseTest, AMemberListWithOneBadRowWritesNothing) {
    auto db = open();
    addOrganization(*db, 1, "Org");
    EXPECT_THROW(db->upsertOrganizationMembers({member(1, 10, 1), member(99, 11, 1)}), db::DatabaseError);
    EXPECT_TRUE(db->getOrganizationMembers(1).empty());
}

TEST_F(AuthDatabaseTest, PendingInvitationsAreExactAddressPendingAndNotYetExpired) {
    auto db = open();
    const auto now = clock.nowMs() / 1000;
    db->upsertInvitations({invitation(1, 1, "ada@example.com", now + 60, std::optional<std::string>("A")),
                           invitation(2, 1, "ada@example.com", now), invitation(3, 1, "Ada@Example.com", now + 60),
                           invitation(4, 1, "ada@example.com", now + 60)});
    db->markInvitationAsUsed(4);
    const auto pending = db->getPendingInvitationsForEmail("ada@example.com");
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].id, 1);
    const auto used = db->orgInvitations().selectFirst({.where = "id = ?", .params = {std::int64_t{4}}});
    EXPECT_EQ(used->status, "accepted");
    EXPECT_FALSE(used->usedBy.has_value());
    // Many invitations may lack a code; two may not share one.
    EXPECT_THROW(db->upsertInvitation(invitation(5, 1, "b@c.d", now, std::optional<std::string>("A"))),
                 db::DatabaseError);
}

TEST_F(AuthDatabaseTest, AnInvitationWithoutExpiryIsRefusedNamingTheField) {
    auto db = open();
    OrgInvitationsCompanion c;
    c.orgId = std::int64_t{1};
    c.invitedEmail = std::string("a@b.c");
    c.role = std::string("member");
    c.createdByUserId = std::int64_t{2};
    c.createdAt = at(1);
    try {
        db->upsertInvitation(c);
        FAIL() << "no error";
    } catch (const db::InvalidDataError& e) {
        EXPECT_NE(std::string(e.what()).find("expiresAt"), std::string::npos);
    }
}

TEST_F(AuthDatabaseTest, MarkSyncedKeepsAnEarlierErrorMessage) {
    auto db = open();
    db->updateSyncStatus("organizations", "failed", std::string("offline"));
    db->markSynced("organizations");
    const auto row = db->getSyncMetadata("organizations");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->syncStatus, "idle");
    EXPECT_EQ(row->errorMessage, "offline");
    EXPECT_TRUE(row->lastSyncedAt.has_value());
    db->updateSyncStatus("organizations", "syncing");
    EXPECT_FALSE(db->getSyncMetadata("organizations")->errorMessage.has_value());
}

TEST_F(AuthDatabaseTest, ClearUserDataKeepsDevicesAndFreshness) {
    auto db = open();
    UsersCompanion u;
    u.id = std::int64_t{7};
    u.email = std::string("a@b.c");
    u.fullName = std::string("Ada");
    u.createdAt = std::string("t");
    db->users().insert(u);
    addOrganization(*db, 1, "Org");
    db->upsertOrganizationMembers({member(1, 7, 1)});
    db->updateActiveContext("personal", 7);
    db->markSynced("workspaces");
    DeviceRegistrationsCompanion d;
    d.id = std::int64_t{3};
    d.userId = std::int64_t{7};
    d.deviceUuid = std::string("uuid");
    d.nodeId = std::int64_t{12};
    d.deviceName = std::string("box");
    d.deviceType = std::string("desktop");
    d.registeredAt = at(1);
    db->deviceRegistrations().insert(d);

    db->clearUserData();
    EXPECT_FALSE(db->getCurrentUser().has_value());
    EXPECT_TRUE(db->getAllOrganizations().empty());
    EXPECT_FALSE(db->getActiveContext().has_value());
    EXPECT_EQ(db->deviceRegistrations().count(), 1);
    EXPECT_TRUE(db->getSyncMetadata("workspaces").has_value());
    // A boolean refuses 2.
    EXPECT_THROW(db->database().execute("UPDATE device_registrations SET is_active = 2"), db::DatabaseError);
}

}  // namespace
}  // namespace tolvo
