/*
 * Tests invitations from the repository down to the request bodies: sending, listing, accepting,
 * rejecting, revoking, bulk sending and joining with a code. The fake backend holds the true
 * state, the account database holds cached rows, and switching the transport offline shows which
 * answers come from those rows. Most tests first call an online method to fill the cache, then
 * compare backend, database and returned value. The last two call the API service directly to
 * check how answers map to errors.
 */
#include <gtest/gtest.h>

#include "org_repository_fixture.h"
#include "repository/organization/organization_cache_rows.h"
#include "testing/fake_backend_invitation_routes.h"

namespace tolvo {
namespace {

// Two organizations face each other: the signed-in user owns Acme, and Bob owns Globex.
// Invitations to Acme are therefore ones the user sent, and invitations to Globex are ones the
// user can receive.
class InvitationRepositoryTest : public OrgRepositoryTest {
protected:
    // Runs after the base fixture and the members below are built, so the backend and its
    // invitation routes already exist when Bob and the organizations are added.
    InvitationRepositoryTest() {
        bob = backend.addUser("bob@example.com", "pw-123456", "Bob");
        ownOrg = orgs.addOrganization("Acme", user.id);
        orgs.addMember(ownOrg, user.id, "owner", user.fullName, user.email);
        bobsOrg = orgs.addOrganization("Globex", bob.id);
        orgs.addMember(bobsOrg, bob.id, "owner", bob.fullName, bob.email);
    }
    // A cached invitation row written as an earlier answer would have left it.
    void cacheRow(std::int64_t id, std::int64_t orgId, const std::string& email, const std::string& status,
                  std::chrono::seconds expiresIn, std::chrono::seconds createdAgo,
                  std::optional<std::string> code = std::nullopt, std::optional<std::string> orgName = std::nullopt) {
        // Both durations may be negative. An expiresIn of -60 seconds gives a row that ran out a
        // minute ago, and a createdAgo of -48 hours gives a creation time two days ahead, which
        // makes the row newer than anything created during the test. Bob is entered as the inviter
        // in every row.
        const auto now = clock.now();
        db->upsertInvitation(db::auth::OrgInvitationsCompanion::insert(
            orgId, email, "member", bob.id, db::DateTime::fromTimePoint(now + expiresIn),
            db::DateTime::fromTimePoint(now - createdAgo), id, code, orgName, {}, {}, status));
    }
    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // content. It takes any list whose items have an id, from the repository or from the database.
    std::vector<std::int64_t> idsOf(const auto& list) {
        std::vector<std::int64_t> ids;
        for (const auto& i : list) ids.push_back(i.id);
        return ids;
    }

    // Shares the backend and the organizations with the base fixture, so accepting an invitation
    // here shows up in the membership there.
    testkit::FakeInvitations invitations{backend, orgs};
    testkit::FakeUser bob;
    std::int64_t ownOrg = 0, bobsOrg = 0;
};

TEST_F(InvitationRepositoryTest, SentInvitationsAreCachedAndServedNewestFirstWhenOffline) {
    ASSERT_TRUE(repo.listOrganizations().has_value());
    auto created = repo.createInvitation("carol@example.com", ownOrg, "admin");
    ASSERT_TRUE(created.has_value()) << created.error().toString();
    // Reads the table directly, to show that creating the invitation wrote the row before any list
    // was fetched.
    const auto row = db->orgInvitations().selectFirst({.where = "id = ?", .params = {created->id}});
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->code, created->code);
    EXPECT_EQ(row->status, "pending");
    EXPECT_EQ(row->createdByUserId, user.id);
    EXPECT_EQ(row->orgId, ownOrg);
    // The body holds only address and role, because the organization is named in the path.
    EXPECT_EQ(nlohmann::json::parse(
                  backend.requestsTo("POST", "/api/v0/org/" + std::to_string(ownOrg) + "/invitations")[0].body),
              (nlohmann::json{{"email", "carol@example.com"}, {"role", "admin"}}));

    // Added on the backend alone, so the cache learns of it only through the list call below,
    // which brings the rows from 1 to 2.
    invitations.addInvitation(ownOrg, "dave@example.com", "member", user.id);
    auto sent = repo.getOrgInvitations(ownOrg);
    ASSERT_TRUE(sent.has_value()) << sent.error().toString();
    EXPECT_EQ(sent->size(), 2u);
    EXPECT_EQ(db->getOrganizationInvitations(ownOrg).size(), 2u);

    // These two rows exist only in the cache and frame the others: row 1 was created 48 hours ago,
    // row 2 lies 48 hours ahead. Offline the list has 4 entries, with 2 in front and 1 at the
    // back.
    cacheRow(1, ownOrg, "old@example.com", "accepted", std::chrono::hours(1), std::chrono::hours(48));
    cacheRow(2, ownOrg, "new@example.com", "pending", std::chrono::hours(1), std::chrono::hours(-48), "NEWCODE");
    transport->offline = true;
    auto offline = repo.getOrgInvitations(ownOrg);
    ASSERT_TRUE(offline.has_value());
    ASSERT_EQ(offline->size(), 4u);
    EXPECT_EQ(offline->front().id, 2);
    EXPECT_EQ(offline->front().code, "NEWCODE");
    EXPECT_EQ(offline->back().id, 1);
    // A sent invitation always has a code string, so a row without one reads as empty text. The
    // status "accepted" turns into isUsed.
    EXPECT_EQ(offline->back().code, "");
    EXPECT_TRUE(offline->back().isUsed);
    EXPECT_TRUE(log->contains("Network error, serving org invitations from cache"));

    // No cached rows while offline is a success with an empty list, not an error.
    auto none = repo.getOrgInvitations(bobsOrg);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

TEST_F(InvitationRepositoryTest, AnAnswerWithoutInvitationsWritesAndRemovesNothing) {
    ASSERT_TRUE(repo.listOrganizations().has_value());
    // The backend knows nothing of this row. Its empty answer must not be taken as an order to
    // delete it.
    cacheRow(1, ownOrg, "old@example.com", "pending", std::chrono::hours(1), std::chrono::hours(1));
    auto sent = repo.getOrgInvitations(ownOrg);
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(sent->empty());
    EXPECT_EQ(db->getOrganizationInvitations(ownOrg).size(), 1u);

    backend.respondWith("GET", "/api/v0/org/[0-9]+/invitations", 500, {{"error", "boom"}});
    // The cached row is still there, yet a 500 is passed on as an error. Falling back to the cache
    // is kept for network failures.
    auto failed = repo.getOrgInvitations(ownOrg);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), ServerException("boom"));
}

TEST_F(InvitationRepositoryTest, PendingInvitationsOfflineAreTheSignedInUsersLiveOnesWithPlaceholders) {
    const auto live = invitations.addInvitation(bobsOrg, user.email, "member", bob.id);
    auto online = repo.getPendingInvitations();
    ASSERT_TRUE(online.has_value()) << online.error().toString();
    ASSERT_EQ(online->size(), 1u);
    EXPECT_EQ(online->front().org.name, "Globex");
    EXPECT_EQ(online->front().inviter.fullName, "Bob");
    // The names that came with the online answer are stored in the row, which is what lets the
    // offline list show them later.
    const auto row = db->orgInvitations().selectFirst({.where = "id = ?", .params = {live}});
    EXPECT_EQ(row->orgName, "Globex");
    EXPECT_EQ(row->invitedByEmail, "bob@example.com");

    transport->offline = true;
    // Without a stored profile there is no address to match the cached rows against, so the
    // network error is returned although a fitting row exists.
    auto noUser = repo.getPendingInvitations();
    ASSERT_FALSE(noUser.has_value());
    EXPECT_EQ(noUser.error().type, BackendExceptionType::network);

    // From here on the user's address can be read from the account database while offline.
    storeProfile();
    cacheRow(11, bobsOrg, user.email, "pending", std::chrono::seconds(-60), std::chrono::hours(1));  // expired
    cacheRow(12, bobsOrg, user.email, "accepted", std::chrono::hours(1), std::chrono::hours(1));
    cacheRow(13, 777, user.email, "pending", std::chrono::hours(1), std::chrono::hours(-48));  // newest, no names
    cacheRow(14, bobsOrg, "someone@example.com", "pending", std::chrono::hours(1), std::chrono::hours(1));
    // Row 11 has expired, row 12 is used, and row 14 belongs to another address. That leaves 13
    // and the live one, with 13 first because it was created 48 hours ahead.
    auto offline = repo.getPendingInvitations();
    ASSERT_TRUE(offline.has_value());
    EXPECT_EQ(idsOf(*offline), (std::vector<std::int64_t>{13, live}));
    const auto& nameless = offline->front();
    EXPECT_EQ(nameless.org.name, "Unknown Organization");
    EXPECT_EQ(nameless.inviter.fullName, "Unknown User");
    EXPECT_EQ(nameless.inviter.email, kUnknownEmailPlaceholder);
    // Here a missing code stays an empty optional, unlike in the sent list, where it becomes empty
    // text.
    EXPECT_FALSE(nameless.code.has_value());
}

TEST_F(InvitationRepositoryTest, AcceptJoinsTheOrganizationAndMarksTheCachedInvitationUsed) {
    const auto id = invitations.addInvitation(bobsOrg, user.email, "member", bob.id);
    // Puts the invitation into the cache, so there is a row for the accept to mark.
    ASSERT_TRUE(repo.getPendingInvitations().has_value());
    auto joined = repo.acceptInvitation(id);
    ASSERT_TRUE(joined.has_value()) << joined.error().toString();
    // The answer is the user's organizations after joining: Acme and Globex.
    EXPECT_EQ(joined->size(), 2u);
    EXPECT_TRUE(db->getOrganizationById(bobsOrg).has_value());
    const auto row = db->orgInvitations().selectFirst({.where = "id = ?", .params = {id}});
    // The row is kept and marked, with the time of use filled in, rather than deleted.
    EXPECT_EQ(row->status, "accepted");
    EXPECT_TRUE(row->usedAt.has_value());

    // A second accept is refused by the backend and changes nothing here.
    auto again = repo.acceptInvitation(id);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), ValidationException("Invitation already used"));
}

TEST_F(InvitationRepositoryTest, RejectAndRevokeRemoveOnlyThatCachedRowAfterTheBackendConfirmed) {
    ASSERT_TRUE(repo.listOrganizations().has_value());
    // One invitation received and two sent, so each removal can be checked against rows that have
    // to stay.
    const auto toMe = invitations.addInvitation(bobsOrg, user.email, "member", bob.id);
    const auto mine = invitations.addInvitation(ownOrg, "carol@example.com", "member", user.id);
    const auto other = invitations.addInvitation(ownOrg, "dave@example.com", "member", user.id);
    // The received invitation is cached by this call and the two sent ones by the next. Both lists
    // are needed before anything can be removed.
    ASSERT_TRUE(repo.getPendingInvitations().has_value());
    ASSERT_TRUE(repo.getOrgInvitations(ownOrg).has_value());

    ASSERT_TRUE(repo.rejectInvitation(toMe).has_value());
    EXPECT_FALSE(db->orgInvitations().selectFirst({.where = "id = ?", .params = {toMe}}).has_value());

    ASSERT_TRUE(repo.revokeInvitation(mine, ownOrg).has_value());
    EXPECT_EQ(
        backend.requestsTo("DELETE", "/api/v0/org/" + std::to_string(ownOrg) + "/invitations/" + std::to_string(mine))
            .size(),
        1u);
    EXPECT_FALSE(invitations.exists(mine));
    // Only the revoked row is gone. The other one sent for the same organization is still cached.
    EXPECT_EQ(idsOf(db->getOrganizationInvitations(ownOrg)), std::vector<std::int64_t>{other});

    // The row is deleted only after the backend confirms, so a refused connection leaves it in
    // place.
    transport->offline = true;
    EXPECT_EQ(repo.revokeInvitation(other, ownOrg).error().type, BackendExceptionType::network);
    EXPECT_EQ(db->getOrganizationInvitations(ownOrg).size(), 1u);
}

TEST_F(InvitationRepositoryTest, BulkInvitationsAreSentInOrderAndReadWithTheirFailures) {
    // The first entry is accepted, the second has no valid address, and the third meets the
    // invitation that the first has just created. Order matters: with the last entry in front, the
    // member entry would be the one to fail.
    auto answer = repo.bulkCreateInvitations(
        {{"carol@example.com", "member"}, {"not-an-address", "member"}, {"carol@example.com", "admin"}}, ownOrg);
    ASSERT_TRUE(answer.has_value()) << answer.error().toString();
    ASSERT_EQ(answer->successes.size(), 1u);
    EXPECT_EQ(answer->successes[0].email, "carol@example.com");
    EXPECT_EQ(answer->failures,
              (std::vector<BulkInvitationFailure>{{"not-an-address", "Invalid email address"},
                                                  {"carol@example.com", "Invitation already pending"}}));
    EXPECT_EQ(answer->message, "1 invitations sent");
    const auto sent = nlohmann::json::parse(
        backend.requestsTo("POST", "/api/v0/org/" + std::to_string(ownOrg) + "/invitations/bulk")[0].body);
    // The bad address is sent along in its place. Judging it is left to the backend, not done by
    // the client.
    EXPECT_EQ(sent["invitations"][1], (nlohmann::json{{"email", "not-an-address"}, {"role", "member"}}));
    EXPECT_TRUE(db->getOrganizationInvitations(ownOrg).empty());  // nothing cached

    // A second form of answer: status 200, the list at the top level instead of under data, and no
    // message, which then reads as empty text.
    backend.respondWith("POST", "/api/v0/org/[0-9]+/invitations/bulk", 200,
                        {{"successful", {{{"email", "erin@example.com"}, {"id", 5}, {"code", "C5"}}}}});
    auto answered200 = repo.bulkCreateInvitations({{"erin@example.com", "member"}}, ownOrg);
    ASSERT_TRUE(answered200.has_value()) << answered200.error().toString();
    EXPECT_EQ(answered200->successes, (std::vector<BulkInvitationSuccess>{{"erin@example.com", 5, "C5"}}));
    EXPECT_EQ(answered200->message, "");
}

TEST_F(InvitationRepositoryTest, InvitationCallsMapAnswersThatAreNotTheirSuccess) {
    // The call is stored as a function that takes the service and returns its error, so one table
    // can hold different methods. It reads error() directly and so expects the call to fail.
    struct Case {
        std::string name, method, path;
        int status;
        nlohmann::json body;
        std::function<BackendException(OrganizationApiService&)> call;
        BackendException expected;
    };
    // Passes the fixture's token by hand, since the service is used here without the repository
    // and its token store.
    const auto accept = [&](OrganizationApiService& s) { return s.acceptInvitation(token, 5).wait().error(); };
    // The error text comes from the body when there is one, else a general text is used. A 200 is
    // not enough by itself: success false, a list entry lacking its fields, or a bulk answer
    // without lists all end as errors. Revoking answered with 200 is an error too, even with a
    // true success flag.
    const std::vector<Case> cases = {
        {"accept 404",
         "POST",
         "/api/v0/invitations/5/accept",
         404,
         {{"error", "Invitation not found"}},
         accept,
         ServerException("Invitation not found")},
        {"accept 404 without text", "POST", "/api/v0/invitations/5/accept", 404, nlohmann::json::object(), accept,
         ServerException("Request failed")},
        {"accept 200 refused",
         "POST",
         "/api/v0/invitations/5/accept",
         200,
         {{"success", false}, {"error", "Expired"}},
         accept,
         ServerException("Expired")},
        {"pending list that does not read",
         "GET",
         "/api/v0/invitations/pending",
         200,
         {{"success", true}, {"data", {{"invitations", {{{"id", 1}}}}, {"total", 1}}}},
         [&](OrganizationApiService& s) { return s.getPendingInvitations(token).wait().error(); },
         ServerException("Failed to get pending invitations. Please try again.")},
        {"bulk with a bare success flag",
         "POST",
         "/api/v0/org/1/invitations/bulk",
         201,
         {{"success", true}},
         [&](OrganizationApiService& s) { return s.bulkCreateInvitations(token, 1, {}).wait().error(); },
         ServerException("Failed to create bulk invitations. Please try again.")},
        {"revoke answered 200",
         "DELETE",
         "/api/v0/org/1/invitations/5",
         200,
         {{"success", true}},
         [&](OrganizationApiService& s) { return s.revokeInvitation(token, 1, 5).wait().error(); },
         ServerException("Request failed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row just before its call, so the answer meets the request it was
        // written for.
        backend.respondWith(c.method, c.path, c.status, c.body);
        EXPECT_EQ(c.call(*api), c.expected);
    }
}

TEST_F(InvitationRepositoryTest, JoinsWithACodeTypedInLowerCaseWithBlanks) {
    const auto id = invitations.addInvitation(bobsOrg, user.email, "member", bob.id);
    const std::string code = *invitations.codeOf(id);
    // Spoils the code as a user might: a code like "ABC123" becomes " abc123 ". The request must
    // still carry the original, so blanks and case are put right before sending.
    std::string typed = " " + code + " ";
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and char may be signed.
    for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto joined = api->joinWithCode(token, typed).wait();
    ASSERT_TRUE(joined.has_value()) << joined.error().toString();
    EXPECT_EQ(joined->data.organization.name, "Globex");
    EXPECT_EQ(joined->data.organization.myRole, "member");
    EXPECT_EQ(nlohmann::json::parse(backend.requestsTo("POST", "/api/v0/org/join")[0].body),
              (nlohmann::json{{"code", code}}));
    // Asks the backend's own records, to show that the membership exists there and not only in the
    // answer.
    EXPECT_EQ(orgs.roleOf(bobsOrg, user.id), "member");

    struct Case {
        int status;
        BackendException expected;
    };
    // The same text comes back each time, so only the status decides the kind of error: 404 gives
    // a server error, while 409 and 403 give a validation error.
    for (const auto& c : std::vector<Case>{{404, ServerException("Unknown code")},
                                           {409, ValidationException("Unknown code")},
                                           {403, ValidationException("Unknown code")}}) {
        backend.respondWith("POST", "/api/v0/org/join", c.status, {{"success", false}, {"error", "Unknown code"}});
        EXPECT_EQ(api->joinWithCode(token, "ABC123").wait().error(), c.expected) << c.status;
    }
    transport->offline = true;
    EXPECT_EQ(api->joinWithCode(token, "ABC123").wait().error().type, BackendExceptionType::network);
}

}  // namespace
}  // namespace tolvo
