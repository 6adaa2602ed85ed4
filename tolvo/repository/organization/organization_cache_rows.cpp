/*
 * Converts organizations, members and invitations between the API models and the rows of the local
 * cache tables. Towards the database, ISO time texts become DateTime values and settings become
 * JSON text; on the way back both are turned into their model form again. Time text that does not
 * parse, or settings that are not a JSON object, raise std::invalid_argument, whereas missing
 * names and emails are filled with placeholders on reading. The functions share no state; the
 * caller passes in the current time that is written to the rows.
 */
#include "repository/organization/organization_cache_rows.h"

#include <algorithm>
#include <stdexcept>

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "model/date_time.h"
#include "model/text_case.h"

namespace tolvo {

using db::auth::OrganizationMembersCompanion;
using db::auth::OrganizationsCompanion;
using db::auth::OrgInvitationsCompanion;
using db::auth::User;

// Organization 7 and user 42 give "7_42". The separator keeps pairs such as 1 and 23 or 12 and 3
// apart, which would otherwise both read "123".
std::string memberRowId(std::int64_t orgId, std::int64_t userId) {
    return std::to_string(orgId) + "_" + std::to_string(userId);
}

db::DateTime storedTime(const std::string& text) {
    const auto parsed = parseIsoTimestamp(text);
    if (!parsed) throw std::invalid_argument("Invalid date format: " + text);
    return db::DateTime::fromTimePoint(*parsed);
}

// Turns "2025-03-07 10:15:00" into "2025-03-07T10:15:00" by replacing the character at index 10,
// right after the date. Text that is no longer than the date, or has no space there, is returned
// unchanged.
std::string isoText(const db::DateTime& time) {
    std::string text = time.toString();
    if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
    return text;
}

// Organizations without settings keep an empty optional, so organizationFromRow can tell them from
// those with an empty settings object.
OrganizationsCompanion organizationRow(const Organization& org, db::DateTime now, bool withWorkspaceCount) {
    std::optional<std::string> settings;
    if (org.settings) settings = org.settings->dump();
    auto row = OrganizationsCompanion::insert(org.name, storedTime(org.createdAt), storedTime(org.updatedAt),
                                              org.myRole, org.id, org.domain, org.type, settings, org.isActive,
                                              org.isDisabled, org.ownerId, org.memberCount, {}, now);
    // Without the flag the organization's workspace count is not put into the row, so a caller
    // whose data lacks a real count can leave it out.
    if (withWorkspaceCount) row.workspaceCount = org.workspaceCount;
    return row;
}

// Builds the signed-in user's membership from the organization itself: the role is org.myRole, and
// the organization's creation time stands in for the joining time. The id is formed as in
// memberRow, so both functions give the same id for the same organization and user.
OrganizationMembersCompanion ownMembershipRow(const Organization& org, const User& user, db::DateTime now) {
    const db::DateTime created = storedTime(org.createdAt);
    return OrganizationMembersCompanion::insert(
        memberRowId(org.id, user.id), org.id, user.id, org.myRole, created, created, storedTime(org.updatedAt),
        std::optional<std::string>(user.fullName), std::optional<std::string>(user.email), {}, {}, {}, now);
}

// The joining time fills all three time columns that ownMembershipRow fills from the
// organization's creation and update times.
OrganizationMembersCompanion memberRow(std::int64_t orgId, const OrganizationMember& member, db::DateTime now) {
    const db::DateTime joined = storedTime(member.joinedAt);
    std::optional<db::DateTime> disabledAt;
    if (member.disabledAt) disabledAt = storedTime(*member.disabledAt);
    return OrganizationMembersCompanion::insert(memberRowId(orgId, member.userId), orgId, member.userId, member.role,
                                                joined, joined, joined, std::optional<std::string>(member.userName),
                                                std::optional<std::string>(member.userEmail), member.isDisabled,
                                                disabledAt, member.disabledBy, now);
}

Organization organizationFromRow(const db::auth::Organization& row) {
    Organization org;
    org.id = row.id;
    org.name = row.name;
    org.domain = row.domain;
    org.type = row.type;
    org.ownerId = row.ownerId;
    org.myRole = row.myRole;
    org.memberCount = row.memberCount;
    org.workspaceCount = row.workspaceCount;
    org.isActive = row.isActive;
    org.isDisabled = row.isDisabled;
    if (row.settings) {
        auto settings = common::parseJson<api::Json>(*row.settings);
        // Valid JSON of another kind, such as an array or a number, is refused here, so
        // org.settings is either unset or an object.
        if (!settings.is_object()) throw std::invalid_argument("Cached organization settings are not an object");
        org.settings = std::move(settings);
    }
    org.createdAt = isoText(row.createdAt);
    org.updatedAt = isoText(row.updatedAt);
    return org;
}

// One row with unusable settings makes the whole call throw; no partial list is returned.
std::vector<Organization> organizationsFromRows(const std::vector<db::auth::Organization>& rows) {
    std::vector<Organization> orgs;
    orgs.reserve(rows.size());
    for (const auto& row : rows) orgs.push_back(organizationFromRow(row));
    // Names are compared by their lowered form, so "beta" comes after "Alpha" and before "Gamma".
    // The stable sort keeps names that differ only in case in the order of the rows.
    std::stable_sort(orgs.begin(), orgs.end(), [](const Organization& a, const Organization& b) {
        return common::asciiLower(a.name) < common::asciiLower(b.name);
    });
    return orgs;
}

// Keeps the order of the rows and, unlike organizationsFromRows, does not sort.
std::vector<OrganizationMember> membersFromRows(const std::vector<db::auth::OrganizationMember>& rows) {
    std::vector<OrganizationMember> members;
    members.reserve(rows.size());
    for (const auto& row : rows) {
        OrganizationMember m;
        m.userId = row.userId;
        m.userName = row.userName.value_or("Unknown User");
        m.userEmail = row.userEmail.value_or(kUnknownEmailPlaceholder);
        m.role = row.role;
        m.joinedAt = isoText(row.joinedAt);
        m.isDisabled = row.isDisabled;
        if (row.disabledAt) m.disabledAt = isoText(*row.disabledAt);
        m.disabledBy = row.disabledBy;
        members.push_back(std::move(m));
    }
    return members;
}

namespace {

// These two texts are the stored form of isUsed. fillFromRow compares with "accepted", so the
// spelling must match there; any other status reads back as not used.
std::string invitationStatus(bool used) {
    return used ? "accepted" : "pending";
}

// Holds the part common to both invitation models. The code and the time of use are passed
// separately because the callers choose them differently, and the three {} arguments leave the
// organization and inviter names to the callers.
template <class I>
OrgInvitationsCompanion invitationRow(std::int64_t orgId, const I& i, std::optional<std::string> code,
                                      std::optional<db::DateTime> usedAt, db::DateTime now) {
    return OrgInvitationsCompanion::insert(orgId, i.invitedEmail, i.role, i.createdBy, storedTime(i.expiresAt),
                                           storedTime(i.createdAt), i.id, std::move(code), {}, {}, {},
                                           invitationStatus(i.isUsed), usedAt, now);
}

template <class I>
void fillFromRow(I& i, const db::auth::OrgInvitation& row) {
    i.id = row.id;
    i.invitedEmail = row.invitedEmail;
    i.role = row.role;
    i.createdBy = row.createdByUserId;
    i.expiresAt = isoText(row.expiresAt);
    i.createdAt = isoText(row.createdAt);
    i.isUsed = row.status == "accepted";
}

}  // namespace

// Passes no time of use, whatever isUsed says, and leaves the name columns as insert received
// them.
OrgInvitationsCompanion createdInvitationRow(std::int64_t orgId, const SentInvitation& i, db::DateTime now) {
    return invitationRow(orgId, i, i.code, std::nullopt, now);
}

OrgInvitationsCompanion sentInvitationRow(std::int64_t orgId, const SentInvitation& i, db::DateTime now) {
    // For a used invitation the time of use is the moment the row is built, since now is the only
    // time passed for it.
    auto row = invitationRow(orgId, i, i.code, i.isUsed ? std::optional(now) : std::nullopt, now);
    // Assigns an empty optional to each of the three name columns explicitly, where
    // createdInvitationRow does not touch them.
    row.orgName = std::optional<std::string>();
    row.invitedByName = std::optional<std::string>();
    row.invitedByEmail = std::optional<std::string>();
    return row;
}

OrgInvitationsCompanion pendingInvitationRow(const PendingInvitation& i, db::DateTime now) {
    auto row = invitationRow(i.org.id, i, i.code, i.isUsed ? std::optional(now) : std::nullopt, now);
    row.orgName = std::optional<std::string>(i.org.name);
    row.invitedByName = std::optional<std::string>(i.inviter.fullName);
    row.invitedByEmail = std::optional<std::string>(i.inviter.email);
    return row;
}

SentInvitation sentInvitationFromRow(const db::auth::OrgInvitation& row) {
    SentInvitation i;
    fillFromRow(i, row);
    // A row without a code gives an empty text here, whereas pendingInvitationFromRow passes the
    // optional on as it is.
    i.code = row.code.value_or("");
    return i;
}

PendingInvitation pendingInvitationFromRow(const db::auth::OrgInvitation& row) {
    PendingInvitation i;
    fillFromRow(i, row);
    i.code = row.code;
    // The organization and inviter are rebuilt from the columns pendingInvitationRow fills. Rows
    // from sentInvitationRow have no names there and would show the placeholders.
    i.org = {row.orgId, row.orgName.value_or("Unknown Organization")};
    i.inviter = {row.createdByUserId, row.invitedByName.value_or("Unknown User"),
                 row.invitedByEmail.value_or(kUnknownEmailPlaceholder)};
    return i;
}

}  // namespace tolvo
