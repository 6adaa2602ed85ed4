/*
 * Exercises the organization repository against a scripted backend, a local cache database and a
 * hand-moved clock. Organizations are first registered on the backend side, and a listing or a
 * single fetch then copies them into the cache, so most tests list once before they check cached
 * rows. Failures are staged by switching the transport offline, by canning one backend answer or
 * by signing out. The checks then compare three things: what the caller gets back, which rows the
 * cache holds and which requests the backend recorded.
 */
#include <gtest/gtest.h>

#include "org_repository_fixture.h"
#include "repository/organization/organization_cache_rows.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

// Keeps the order of the input, so comparing the result with a literal list also checks sorting.
std::vector<std::string> namesOf(const std::vector<Organization>& orgs) {
    std::vector<std::string> names;
    for (const auto& o : orgs) names.push_back(o.name);
    return names;
}

class OrganizationRepositoryTest : public OrgRepositoryTest {
protected:
    // Registers the organization with the backend only; the cache stays empty until the repository
    // lists or fetches. For a role other than "owner" the organization is created under user id 1,
    // and the signed-in user is then added with the given role.
    std::int64_t addOrg(const std::string& name, const std::string& role = "owner") {
        const auto id = orgs.addOrganization(name, role == "owner" ? user.id : 1);
        orgs.addMember(id, user.id, role, user.fullName, user.email);
        return id;
    }
    std::size_t listCalls() { return backend.requestsTo("GET", "/api/v0/org").size(); }
    // Writes the invitation straight into the cache without involving the backend. The code is
    // built from the id, so id 1 gets "CODE1".
    void cacheInvitation(std::int64_t id, std::int64_t orgId) {
        const auto at = db::DateTime::fromTimePoint(clock.now());
        db->upsertInvitation(db::auth::OrgInvitationsCompanion::insert(
            orgId, "bob@example.com", "member", user.id, at, at, id, std::string("CODE") + std::to_string(id)));
    }
};

TEST_F(OrganizationRepositoryTest, ListsFromTheBackendSortedAndServesTheCacheForFiveSeconds) {
    storeProfile();
    const auto beta = addOrg("beta");
    addOrg("Alpha", "admin");
    addOrg("alpha2", "member");

    auto first = repo.listOrganizations();
    ASSERT_TRUE(first.has_value()) << first.error().toString();
    // The organizations were added as beta, Alpha, alpha2, so this order cannot be the order of
    // insertion.
    EXPECT_EQ(namesOf(*first), (std::vector<std::string>{"Alpha", "alpha2", "beta"}));
    EXPECT_EQ((*first)[2].createdAt.substr(0, 10), "2026-01-02");
    // The signed-in user's own membership is cached with each organization.
    const auto own = db->getOrganizationMembers(beta);
    ASSERT_EQ(own.size(), 1u);
    // A cached member's row id is the organization id, an underscore and the user id: organization
    // 12 and user 77 give "12_77". Later tests build the same key by hand to find or insert a row.
    EXPECT_EQ(own[0].id, std::to_string(beta) + "_" + std::to_string(user.id));
    EXPECT_EQ(own[0].role, "owner");
    EXPECT_EQ(own[0].userEmail, user.email);

    // Two seconds after the sync the list is still inside the window, so the answer comes from the
    // cache and the request count stays at 1.
    clock.advance(2s);
    auto second = repo.listOrganizations();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(namesOf(*second), namesOf(*first));
    EXPECT_EQ(listCalls(), 1u);
    EXPECT_TRUE(log->contains("Skipping API call - synced 2000ms ago"));

    // 2 s + 3 s puts the age at exactly 5 s, and the backend is asked again: the window covers
    // ages below five seconds, not five itself.
    clock.advance(3s);
    ASSERT_TRUE(repo.listOrganizations().has_value());
    EXPECT_EQ(listCalls(), 2u);
    // No time has passed since the last sync here, so only the force flag can explain the third
    // request.
    ASSERT_TRUE(repo.listOrganizations(/*forceRefresh=*/true).has_value());
    EXPECT_EQ(listCalls(), 3u);
}

// An unforced listing may hide a failure behind the cache, while a forced one has to report it.
// The two failure kinds differ when the cache is empty: offline gives a network error, but a 500
// gives an empty list.
TEST_F(OrganizationRepositoryTest, FallsBackToTheCacheByFailureKind) {
    struct Case {
        std::string name;
        bool offline;  // else the backend answers 500
        bool cached;
        bool force;
        // Decides which half of the checks runs. When it is set, the call must fail with this type
        // and the expected count below is not looked at.
        std::optional<BackendExceptionType> failure;  // none: a list
        std::size_t listed;
    };
    const std::vector<Case> cases = {
        {"offline, empty cache", true, false, false, BackendExceptionType::network, 0},
        {"offline, cached", true, true, false, std::nullopt, 1},
        {"offline, forced", true, true, true, BackendExceptionType::network, 0},
        {"server error, empty cache", false, false, false, std::nullopt, 0},
        {"server error, cached", false, true, false, std::nullopt, 1},
        {"server error, forced", false, true, true, BackendExceptionType::server, 0},
    };
    addOrg("Acme");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty cache, since the row before may have left Acme in it.
        db->deleteAllOrganizations();
        if (c.cached) {
            // Forced, so that the cache is filled by a real request whatever the time since the
            // previous row's sync.
            ASSERT_TRUE(repo.listOrganizations(true).has_value());
        }
        // Moves past the five-second window. Without this an unforced call could be answered as
        // recently synced and never meet the failure being staged.
        clock.advance(10s);
        transport->offline = c.offline;
        if (!c.offline) {
            // The canned 500 has to serve one request only: the next row that fills its cache
            // expects its own listing to succeed.
            backend.respondWith("GET", "/api/v0/org", 500, {{"error", "boom"}});
        }
        auto answer = repo.listOrganizations(c.force);
        transport->offline = false;
        if (c.failure) {
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error().type, *c.failure);
        } else {
            ASSERT_TRUE(answer.has_value()) << answer.error().toString();
            EXPECT_EQ(answer->size(), c.listed);
        }
    }
}

TEST_F(OrganizationRepositoryTest, AListWithoutACachedOrganizationDropsItAndItsMembersButKeepsItsInvitations) {
    storeProfile();
    const auto kept = addOrg("Kept");
    const auto gone = addOrg("Gone");
    ASSERT_TRUE(repo.listOrganizations().has_value());
    cacheInvitation(1, gone);

    // The backend still holds both organizations; only this canned answer leaves one out, which
    // makes the cached row for the other one outdated.
    backend.respondWith("GET", "/api/v0/org", 200,
                        {{"success", true}, {"data", {{"organizations", {*orgs.organization(kept)}}, {"total", 1}}}});
    ASSERT_TRUE(repo.listOrganizations(true).has_value());
    EXPECT_FALSE(db->getOrganizationById(gone).has_value());
    EXPECT_TRUE(db->getOrganizationMembers(gone).empty());
    // Invitations outlive their organization when a listing drops it. Deleting locally behaves
    // differently and takes them too, as a later test checks.
    EXPECT_EQ(db->getOrganizationInvitations(gone).size(), 1u);
    EXPECT_EQ(db->getOrganizationMembers(kept).size(), 1u);

    // A successful but empty list is a real answer, not a failure: it clears the remaining
    // organization and its members instead of falling back to the cache.
    backend.respondWith("GET", "/api/v0/org", 200,
                        {{"success", true}, {"data", {{"organizations", nlohmann::json::array()}, {"total", 0}}}});
    auto empty = repo.listOrganizations(true);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_TRUE(db->getAllOrganizations().empty());
    EXPECT_TRUE(db->getOrganizationMembers(kept).empty());
}

TEST_F(OrganizationRepositoryTest, OfflineFirstAnswersAtOnceAndRefreshesAStaleListInTheBackground) {
    addOrg("Acme");
    // With nothing ever synced, the answer is empty, stale and without a sync time. Passing false
    // also means that no request is started, as the count of 0 confirms.
    auto first = repo.getOrganizationsOfflineFirst(/*refresh=*/false);
    EXPECT_TRUE(first.data.empty());
    EXPECT_TRUE(first.isStale);
    EXPECT_FALSE(first.lastSyncedAt.has_value());
    EXPECT_EQ(first.syncStatus, "idle");
    EXPECT_EQ(listCalls(), 0u);

    repo.getOrganizationsOfflineFirst(/*refresh=*/true);
    // The refresh runs apart from the call that started it, so the test has to wait before reading
    // its effect. The value returned by the starting call is of no use here, since it may predate
    // the refresh.
    repo.backgroundRefresh().wait();
    auto refreshed = repo.getOrganizationsOfflineFirst(false);
    EXPECT_EQ(namesOf(refreshed.data), std::vector<std::string>{"Acme"});
    EXPECT_EQ(refreshed.syncStatus, "idle");
    ASSERT_TRUE(refreshed.lastSyncedAt.has_value());
    // Both times are cut to whole seconds, so a difference below one second does not matter.
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(*refreshed.lastSyncedAt),
              std::chrono::floor<std::chrono::seconds>(clock.now()));
    EXPECT_FALSE(refreshed.isStale);
    EXPECT_TRUE(log->contains("Background refresh completed successfully"));

    // The list still counts as fresh at 299 s and is stale at 301 s, so the limit lies between the
    // two. No refresh may start at 299 s either: the final request count of 1 covers both calls.
    clock.advance(299s);
    EXPECT_FALSE(repo.getOrganizationsOfflineFirst(true).isStale);
    clock.advance(2s);
    connected = false;
    EXPECT_TRUE(repo.getOrganizationsOfflineFirst(true).isStale);
    repo.backgroundRefresh().wait();
    EXPECT_EQ(listCalls(), 1u);  // no connection: no refresh
}

// The outcome of a background refresh is kept in the sync metadata row "organizations", and later
// offline-first answers take their status from it. The caller that started the refresh sees no
// error.
TEST_F(OrganizationRepositoryTest, AFailedBackgroundRefreshIsRecordedAndNeverReachesTheCaller) {
    addOrg("Acme");
    transport->offline = true;
    repo.getOrganizationsOfflineFirst(true);
    repo.backgroundRefresh().wait();
    const auto offline = db->getSyncMetadata("organizations");
    ASSERT_TRUE(offline.has_value());
    EXPECT_EQ(offline->syncStatus, "failed");
    ASSERT_TRUE(offline->errorMessage.has_value());
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the message begins with this prefix.
    EXPECT_EQ(offline->errorMessage->rfind("NetworkException: ", 0), 0u) << *offline->errorMessage;
    EXPECT_EQ(repo.getOrganizationsOfflineFirst(false).syncStatus, "failed");

    transport->offline = false;
    // Declared before the subscription whose callback refers to it, so it is destroyed after it.
    std::vector<std::string> notices;
    auto subscription =
        sessionBus.stream().subscribe([&](const SessionExpiredEvent& e) { notices.push_back(e.message); });
    signOut();
    clock.advance(1s);
    repo.getOrganizationsOfflineFirst(true);
    // Waiting comes before draining: the refresh must have finished before the events it raised
    // are delivered and counted.
    repo.backgroundRefresh().wait();
    drainEvents();
    EXPECT_EQ(db->getSyncMetadata("organizations")->errorMessage, "AuthException: Not authenticated");
    EXPECT_TRUE(log->contains("Auth error during background refresh"));
    EXPECT_FALSE(notices.empty());
}

TEST_F(OrganizationRepositoryTest, GetOrganizationServesTheCachedRowWithItsSettingsWhenOffline) {
    const auto id = addOrg("Acme");
    auto org = *orgs.organization(id);
    // The settings are added to a copy and reach the repository through the canned answer, so the
    // online fetch is what puts them in the cache.
    org["settings"] = {{"theme", "dark"}, {"seats", 5}};
    backend.respondWith("GET", "/api/v0/org/" + std::to_string(id), 200, {{"success", true}, {"data", org}});
    auto online = repo.getOrganization(id);
    ASSERT_TRUE(online.has_value()) << online.error().toString();

    transport->offline = true;
    auto cached = repo.getOrganization(id);
    ASSERT_TRUE(cached.has_value());
    ASSERT_TRUE(cached->settings.has_value());
    // Dumping and parsing again compares the settings by content, whatever order their keys were
    // stored in.
    EXPECT_EQ(nlohmann::json::parse(cached->settings->dump()), (nlohmann::json{{"theme", "dark"}, {"seats", 5}}));
    EXPECT_EQ(cached->name, "Acme");
    // An id that was never cached has no row to fall back on, so the network error reaches the
    // caller.
    auto unknown = repo.getOrganization(id + 100);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().type, BackendExceptionType::network);
    EXPECT_EQ(repo.getOrganizationFromLocal(id)->settings, cached->settings);
    EXPECT_FALSE(repo.getOrganizationFromLocal(id + 100).has_value());
}

TEST_F(OrganizationRepositoryTest, MembersAreCachedAndServedOfflineWithPlaceholdersForMissingNames) {
    const auto id = addOrg("Acme");
    orgs.addMember(id, 77, "member", "Bob", "bob@example.com");
    ASSERT_TRUE(repo.listOrganizations().has_value());
    auto online = repo.getMembers(id);
    ASSERT_TRUE(online.has_value()) << online.error().toString();
    ASSERT_EQ(online->size(), 2u);

    // User 88 exists only in the cache, without name or email. The offline answer therefore has
    // three members where the backend gave two, and the extra one needs the placeholders.
    const auto at = db::DateTime::fromTimePoint(clock.now());
    db->upsertOrganizationMembers(
        {db::auth::OrganizationMembersCompanion::insert(std::to_string(id) + "_88", id, 88, "member", at, at, at)});
    transport->offline = true;
    auto offline = repo.getMembers(id);
    ASSERT_TRUE(offline.has_value());
    ASSERT_EQ(offline->size(), 3u);
    const auto nameless = std::find_if(offline->begin(), offline->end(), [](auto& m) { return m.userId == 88; });
    EXPECT_EQ(nameless->userName, "Unknown User");
    EXPECT_EQ(nameless->userEmail, kUnknownEmailPlaceholder);

    // Unlike a single organization, a member list with nothing cached comes back offline as an
    // empty list and not as an error.
    auto none = repo.getMembers(id + 100);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

TEST_F(OrganizationRepositoryTest, MemberChangesReachTheCacheOnlyAfterTheBackendAccepted) {
    const auto id = addOrg("Acme");
    orgs.addMember(id, 77, "member", "Bob", "bob@example.com");
    ASSERT_TRUE(repo.listOrganizations().has_value());
    ASSERT_TRUE(repo.getMembers(id).has_value());
    // Queries the database at every call, so each check sees the row as the preceding change left
    // it. The result is empty once the member has been removed.
    auto bob = [&] {
        return db->organizationMembers().selectFirst({.where = "id = ?", .params = {std::to_string(id) + "_77"}});
    };

    ASSERT_TRUE(repo.disableMember(id, 77).has_value());
    EXPECT_TRUE(bob()->isDisabled);
    EXPECT_FALSE(bob()->disabledBy.has_value());  // no user row: no disabled-by
    EXPECT_TRUE(bob()->disabledAt.has_value());
    ASSERT_TRUE(repo.enableMember(id, 77).has_value());
    EXPECT_FALSE(bob()->isDisabled);
    ASSERT_TRUE(repo.updateMemberRole(id, 77, "admin").has_value());
    EXPECT_EQ(bob()->role, "admin");

    // The backend's refusal comes back as a validation error, and the cached role stays at the
    // "admin" set just before.
    auto refused = repo.updateMemberRole(id, 77, "emperor");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), ValidationException("Invalid role"));
    EXPECT_EQ(bob()->role, "admin");

    // With the profile stored, the same disable call can record who did it; the first one above
    // left that field empty.
    storeProfile();
    ASSERT_TRUE(repo.disableMember(id, 77).has_value());
    EXPECT_EQ(bob()->disabledBy, user.id);
    ASSERT_TRUE(repo.removeMember(id, 77).has_value());
    EXPECT_FALSE(bob().has_value());
}

TEST_F(OrganizationRepositoryTest, CreatesUpdatesAndDeletesThroughTheBackend) {
    auto created = repo.createOrganization("Acme", std::nullopt);
    ASSERT_TRUE(created.has_value()) << created.error().toString();
    const auto id = created->id;
    EXPECT_EQ(db->getOrganizationById(id)->name, "Acme");
    EXPECT_EQ(repo.updateOrganization(id, "Acme Ltd", "acme.test")->domain, "acme.test");
    EXPECT_EQ(db->getOrganizationById(id)->domain, "acme.test");

    // Deleting asks for the current name. The organization has just been renamed to "Acme Ltd", so
    // the old name is refused and the cached row stays.
    auto wrongName = repo.deleteOrganization(id, "Acme");
    ASSERT_FALSE(wrongName.has_value());
    EXPECT_TRUE(db->getOrganizationById(id).has_value());
    ASSERT_TRUE(repo.deleteOrganization(id, "Acme Ltd").has_value());
    EXPECT_FALSE(db->getOrganizationById(id).has_value());

    transport->offline = true;
    auto offline = repo.createOrganization("Other", std::nullopt);
    ASSERT_FALSE(offline.has_value());
    EXPECT_EQ(offline.error().type, BackendExceptionType::network);
    // The earlier deletion emptied the cache, so any row found here would have come from the
    // failed creation.
    EXPECT_TRUE(db->getAllOrganizations().empty());
}

TEST_F(OrganizationRepositoryTest, WithoutATokenEveryBackendOperationFailsBeforeAnyRequest) {
    const auto id = addOrg("Acme");
    ASSERT_TRUE(repo.listOrganizations().has_value());
    signOut();
    // Clears the requests made while setting up, so that the check for no requests covers only the
    // calls after signing out.
    backend.clearReceived();
    const BackendException notSignedIn = AuthException("Not authenticated");
    // The clock has not moved since the successful listing, so this call falls inside the
    // five-second window and still fails: the token is checked before the cache may answer.
    EXPECT_EQ(repo.listOrganizations().error(), notSignedIn);
    EXPECT_EQ(repo.getOrganization(id).error(), notSignedIn);
    EXPECT_EQ(repo.getMembers(id).error(), notSignedIn);
    EXPECT_EQ(repo.createOrganization("X", std::nullopt).error(), notSignedIn);
    EXPECT_EQ(repo.removeMember(id, 5).error(), notSignedIn);
    EXPECT_TRUE(backend.received().empty());
    // The cache still answers local reads.
    EXPECT_EQ(repo.listOrganizationsFromLocal()->size(), 1u);
}

TEST_F(OrganizationRepositoryTest, DeletingLocallyTakesTheInvitationsAndMembersWithoutCallingTheBackend) {
    storeProfile();
    const auto id = addOrg("Acme");
    ASSERT_TRUE(repo.listOrganizations().has_value());
    cacheInvitation(1, id);
    backend.clearReceived();
    repo.deleteOrganizationLocally(id);
    EXPECT_FALSE(db->getOrganizationById(id).has_value());
    EXPECT_TRUE(db->getOrganizationMembers(id).empty());
    EXPECT_TRUE(db->getOrganizationInvitations(id).empty());
    EXPECT_TRUE(backend.received().empty());
    // With no rows cached, the local listing has no value at all, as opposed to an empty list.
    EXPECT_FALSE(repo.listOrganizationsFromLocal().has_value());
}

TEST_F(OrganizationRepositoryTest, MemberSyncFetchesOnlyAdministeredOrganizationsAndGoesOnAfterAFailure) {
    // Added first and first by name, so the fetches expected for the other organizations show that
    // one failure does not end the run.
    const auto failing = addOrg("A-failing");
    const auto owned = addOrg("B-owned");
    const auto administered = addOrg("C-admin", "admin");
    const auto joined = addOrg("D-member", "member");
    const auto capital = addOrg("E-capital", "member");
    orgs.addMember(owned, 77, "member", "Bob", "bob@example.com");
    ASSERT_TRUE(repo.listOrganizations().has_value());
    // A stored role must match exactly: "Owner" is skipped like "member".
    db::auth::OrganizationsCompanion ownerInCapitals;
    ownerInCapitals.myRole = std::string("Owner");
    // Changes the cached role alone, after the listing has created the row; the backend still has
    // this user as "member".
    db->organizations().update(ownerInCapitals, "id = ?", {capital});
    backend.clearReceived();
    backend.respondWith("GET", "/api/v0/org/" + std::to_string(failing) + "/members", 500, {{"error", "boom"}});

    repo.syncAllOrganizationMembers();
    const auto fetched = [&](std::int64_t id) {
        return backend.requestsTo("GET", "/api/v0/org/" + std::to_string(id) + "/members").size();
    };
    EXPECT_EQ(fetched(failing), 1u);
    EXPECT_EQ(fetched(owned), 1u);
    EXPECT_EQ(fetched(administered), 1u);
    EXPECT_EQ(fetched(joined), 0u);
    EXPECT_EQ(fetched(capital), 0u);
    EXPECT_EQ(db->getOrganizationMembers(owned).size(), 2u);
    EXPECT_TRUE(log->contains("Failed to fetch members for org"));
    EXPECT_TRUE(log->contains("Skipping member fetch for org - user is Owner"));
    // The 3 members are two for the owned organization (the user and Bob) and one for the
    // administered one. The 5 counts every cached organization, including the failed and the
    // skipped ones.
    EXPECT_TRUE(log->contains("Synced 3 total members across 5 organizations"));
}

TEST_F(OrganizationRepositoryTest, MemberSyncWithNothingCachedOrNoTokenFetchesNothing) {
    repo.syncAllOrganizationMembers();
    EXPECT_TRUE(log->contains("No organizations to sync members for"));
    addOrg("Acme");
    ASSERT_TRUE(repo.listOrganizations().has_value());
    signOut();
    backend.clearReceived();
    // The missing token ends up in the log and is not thrown, and no request goes out even though
    // an organization is cached.
    repo.syncAllOrganizationMembers();
    EXPECT_TRUE(log->contains("Error syncing organization members"));
    EXPECT_TRUE(backend.received().empty());
}

}  // namespace
}  // namespace tolvo
