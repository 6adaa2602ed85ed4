/*
 * Checks the plain records for organizations and invitations without any backend or database. JSON
 * goes in and fields, text or JSON come out, mostly through tables of cases that name their input
 * and the expected result. The cases fix which missing values are filled in, which make reading
 * fail, and the exact text forms.
 */
#include <gtest/gtest.h>

#include "model/organization/cached_result.h"
#include "model/organization/invitation.h"
#include "model/organization/organization.h"
#include "model/workspace/workspace_records.h"

namespace tolvo {
namespace {

// The lists may stand under data or at the top level of the body, and a missing list counts as
// empty.
TEST(OrganizationRecordsTest, BulkAnswersAreReadFromDataOrTheBodyItself) {
    using Json = api::Json;
    const Json ok{{"email", "a@x.test"}, {"id", 1}, {"code", "C1"}};
    const Json other{{"email", "b@x.test"}, {"id", 2}, {"code", "C2"}};
    struct Case {
        std::string name;
        Json body;
        std::vector<std::string> successEmails;
        std::vector<std::string> reasons;
        std::string message;
    };
    // Known reason codes become readable text, so org_limit_reached turns into "Organization
    // member limit reached". An unknown code such as quota_gone is passed through unchanged, and a
    // failure without a reason gets "unknown". When both success and successful are present, the
    // first is used alone and the lists are not merged.
    const std::vector<Case> cases = {
        {"data with successful and failed",
         {{"data",
           {{"successful", {ok}},
            {"failed", {{{"email", "c@x.test"}, {"reason", "org_limit_reached"}}}},
            {"message", "done"}}}},
         {"a@x.test"},
         {"Organization member limit reached"},
         "done"},
        {"success wins over successful",
         {{"data", {{"success", {ok}}, {"successful", {other}}}}},
         {"a@x.test"},
         {},
         ""},
        {"body without data",
         {{"successful", {other}}, {"failed", {{{"email", "d@x.test"}}}}},
         {"b@x.test"},
         {"unknown"},
         ""},
        {"unknown reason code",
         {{"failed", {{{"email", "e@x.test"}, {"reason", "quota_gone"}}}}},
         {},
         {"quota_gone"},
         ""},
        {"self invite",
         {{"failed", {{{"email", "e@x.test"}, {"reason", "self_invite"}}}}},
         {},
         {"Cannot invite yourself"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = BulkCreateInvitationsResponse::fromJson(c.body);
        // Only addresses and reasons are gathered, in the order of the answer, so the comparison
        // covers number and order too.
        std::vector<std::string> emails, reasons;
        for (const auto& s : r.successes) emails.push_back(s.email);
        for (const auto& f : r.failures) reasons.push_back(f.reason);
        EXPECT_EQ(emails, c.successEmails);
        EXPECT_EQ(reasons, c.reasons);
        EXPECT_EQ(r.message, c.message);
    }
    // A data value that is not an object makes reading fail. It is not skipped in favour of the
    // body, even with a true success flag.
    EXPECT_THROW(BulkCreateInvitationsResponse::fromJson({{"success", true}, {"data", 3}}), std::exception);
    // One success entry without its code is enough to fail the whole answer.
    EXPECT_THROW(BulkCreateInvitationsResponse::fromJson({{"successful", {{{"email", "a"}, {"id", 1}}}}}),
                 std::exception);
}

TEST(OrganizationRecordsTest, AnInvitationIsPendingUntilUsedOrPastItsExpiry) {
    const TimePoint now = *parseIsoTimestamp("2026-03-01T12:00:00Z");
    struct Case {
        std::string expiresAt;
        bool used, pending, expired;
    };
    // At the very second of expiry the invitation is still pending, and one second later it is
    // expired. A date that cannot be read counts as expired, so such an invitation is never
    // pending. A used one with time left is neither pending nor expired.
    const std::vector<Case> cases = {
        {"2026-03-02T00:00:00Z", false, true, false},
        {"2026-03-02T00:00:00Z", true, false, false},  // used, future expiry
        {"2026-03-01T12:00:00Z", false, true, false},  // expires this instant
        {"2026-03-01T11:59:59Z", false, false, true},
        {"not a date", false, false, true},
    };
    for (const auto& c : cases) {
        SentInvitation i;
        i.expiresAt = c.expiresAt;
        i.isUsed = c.used;
        EXPECT_EQ(i.isPending(now), c.pending) << c.expiresAt << " used " << c.used;
        EXPECT_EQ(i.isExpired(now), c.expired) << c.expiresAt;
    }
}

TEST(OrganizationRecordsTest, RolesAndTextForms) {
    // Role names are matched by exact case, and anything unmatched like "ADMIN" falls back to
    // member, the role with fewer rights.
    EXPECT_EQ(memberRoleFromString("ADMIN"), MemberRole::member);
    EXPECT_EQ(memberRoleFromString("admin"), MemberRole::admin);
    Organization org;
    org.id = 4;
    org.name = "Acme";
    org.type = "standard";
    org.myRole = "owner";
    // An owner counts as an admin here, although role() still tells the two apart.
    EXPECT_TRUE(org.isAdmin());
    EXPECT_EQ(org.role(), MemberRole::owner);

    // The records below are filled by position, so changing the order of their fields would change
    // what these values mean.
    OrganizationMember member{7, "Bob", "bob@x.test", "admin", "2026-01-01T00:00:00Z", true, std::nullopt, 4};
    SentInvitation sent{9, "C9", "c@x.test", "member", 4, "2026-01-02T00:00:00Z", false, "2026-01-01T00:00:00Z"};
    // Built from the sent invitation, so the two can be compared: the created one prints its code
    // C9, while the sent one leaves the code out.
    CreatedInvitation created{sent};
    PendingInvitation pending;
    pending.id = 10;
    pending.org = {4, "Acme"};
    pending.invitedEmail = "me@x.test";
    pending.role = "admin";
    pending.isUsed = true;
    // The empty sync time has to be printed as null, and the list uses the text form of its items.
    CachedResult<std::vector<Organization>> cached{{org}, std::nullopt, true, "idle"};

    // The organization's active and disabled flags were not set above, so this also fixes their
    // defaults, true and false. The text of a member leaves out the address, and a pending
    // invitation shows only the name of its organization.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {org.toString(), "Organization(id: 4, name: Acme, type: standard, role: owner, active: true, disabled: false)"},
        {member.toString(), "OrganizationMember(userId: 7, userName: Bob, role: admin, isDisabled: true)"},
        {InvitationOrg{4, "Acme"}.toString(), "InvitationOrg(id: 4, name: Acme)"},
        {InvitationInviter{7, "Bob", "bob@x.test"}.toString(),
         "InvitationInviter(userId: 7, fullName: Bob, email: bob@x.test)"},
        {sent.toString(), "SentInvitation(id: 9, invitedEmail: c@x.test, role: member, isUsed: false)"},
        {created.toString(), "CreatedInvitation(id: 9, invitedEmail: c@x.test, role: member, code: C9)"},
        {pending.toString(),
         "PendingInvitation(id: 10, org: Acme, invitedEmail: me@x.test, role: admin, isUsed: true)"},
        {DisableEnableMemberResponse{true, "Member disabled"}.toString(),
         "DisableEnableMemberResponse(success: true, message: Member disabled)"},
        {cached.toString(),
         "CachedResult(data: [" + org.toString() + "], lastSyncedAt: null, isStale: true, syncStatus: idle)"},
        {EncryptionStatusResponse{7, true, 2, 2, {1, 2}}.toString(),
         "EncryptionStatusResponse(workspaceId: 7, enabled: true, versions: 2, current: 2)"},
    };
    for (const auto& [text, expected] : texts) EXPECT_EQ(text, expected);
}

TEST(OrganizationRecordsTest, JoinAnswerWritesItsTenKeysWithNulls) {
    // Only id and name are given. The other eight keys of the organization, and the message beside
    // it, are written as null rather than left out.
    const auto data = JoinOrganizationData::fromJson({{"organization", {{"id", 3}, {"name", "Acme"}}}});
    // The dumped text is compared, not the parsed value, so the order of the keys counts as well.
    EXPECT_EQ(data.toJson().dump(),
              R"({"organization":{"id":3,"name":"Acme","domain":null,"my_role":null,"member_count":null,"type":null,)"
              R"("is_active":null,"owner_id":null,"created_at":null,"updated_at":null},"message":null})");
    // The name alone is not enough: an organization without an id cannot be read.
    EXPECT_THROW(JoinOrganizationData::fromJson({{"organization", {{"name", "Acme"}}}}), std::exception);
}

}  // namespace
}  // namespace tolvo
