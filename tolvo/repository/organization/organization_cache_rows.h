#pragma once

// Conversions between the backend's organization records and the cached rows
// of the account database.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/tables/auth_tables.h"
#include "model/organization/invitation.h"
#include "model/organization/organization.h"

namespace tolvo {

// The address shown for a cached member or inviter whose address was never stored.
inline constexpr const char* kUnknownEmailPlaceholder = "unknown@invalid.invalid";

// "<orgId>_<userId>": the key of a cached member row.
std::string memberRowId(std::int64_t orgId, std::int64_t userId);

// A backend time text as a stored time; throws std::invalid_argument when it does not parse.
db::DateTime storedTime(const std::string& isoText);
// A stored time as ISO-8601 text: "2025-03-01T09:15:00.000" (microseconds when present, "Z" for UTC).
std::string isoText(const db::DateTime& time);

// One organizations row; workspace_count only when `withWorkspaceCount`.
db::auth::OrganizationsCompanion organizationRow(const Organization& org, db::DateTime now, bool withWorkspaceCount);
// The signed-in user's own membership in `org`.
db::auth::OrganizationMembersCompanion ownMembershipRow(const Organization& org, const db::auth::User& user,
                                                        db::DateTime now);
db::auth::OrganizationMembersCompanion memberRow(std::int64_t orgId, const OrganizationMember& member,
                                                 db::DateTime now);

Organization organizationFromRow(const db::auth::Organization& row);
// Every row converted, sorted by name compared in lower case.
std::vector<Organization> organizationsFromRows(const std::vector<db::auth::Organization>& rows);
std::vector<OrganizationMember> membersFromRows(const std::vector<db::auth::OrganizationMember>& rows);

// An invitation the backend sent back to its creator (org_name and the
// inviter's columns left as they are).
db::auth::OrgInvitationsCompanion createdInvitationRow(std::int64_t orgId, const SentInvitation& invitation,
                                                       db::DateTime now);
// An entry of an organization's sent list (org_name and inviter columns null).
db::auth::OrgInvitationsCompanion sentInvitationRow(std::int64_t orgId, const SentInvitation& invitation,
                                                    db::DateTime now);
db::auth::OrgInvitationsCompanion pendingInvitationRow(const PendingInvitation& invitation, db::DateTime now);

SentInvitation sentInvitationFromRow(const db::auth::OrgInvitation& row);
PendingInvitation pendingInvitationFromRow(const db::auth::OrgInvitation& row);

}  // namespace tolvo
