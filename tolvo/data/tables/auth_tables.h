/*
 * Describes the schema of the account database in C++: what a row looks like when read, what a
 * write may carry, and how both map to SQL. Each table is a trio of structs whose columns() tuple
 * ties an SQL name to a member of the row and the matching member of the companion. Five
 * companions also declare an insert() factory that takes required fields as plain parameters and
 * the optional ones as Value. Constraints and defaults live in the column entries. Only
 * organization_members.org_id is tied to another table by a REFERENCES clause; other ids, such as
 * users.default_workspace_id, are plain numbers to the database.
 */
#pragma once

// The eight tables of the account database. Their row records share names
// with the backend's records (User, Organization, ...), so they live in a
// namespace of their own.

#include "data/table.h"

namespace tolvo::db::auth {

using tolvo::db::column;
using tolvo::db::DateTime;
using tolvo::db::TableBase;
using tolvo::db::Value;

// ---- users ----
struct User {
    std::int64_t id = 0;
    std::string email;
    std::string fullName;
    // This true applies to a User built in C++, while the column default applies to an insert that
    // omits is_active. They are two separate settings and have to be changed together.
    bool isActive = true;
    bool emailVerified = false;
    std::optional<std::string> avatarUrl;
    std::optional<std::int64_t> nodeId;
    std::optional<std::int64_t> defaultOrganizationId;
    std::optional<std::int64_t> defaultWorkspaceId;
    // Held as text, unlike the two DateTime fields of this record and the created_at of the tables
    // below, so it cannot be compared with those without parsing it first.
    std::string createdAt;
    std::optional<DateTime> lastLoginAt;
    // Comes from clientDefaultNow() when an insert leaves it out. Because operator== covers all
    // members, two users that differ only in this time compare unequal.
    DateTime localUpdatedAt;
    bool operator==(const User&) const = default;
};
// With no insert() helper here, the compiler does not point out a forgotten field. email,
// full_name and created_at have no column default, so the caller has to set them.
struct UsersCompanion {
    Value<std::int64_t> id;
    Value<std::string> email;
    Value<std::string> fullName;
    Value<bool> isActive;
    Value<bool> emailVerified;
    Value<std::optional<std::string>> avatarUrl;
    Value<std::optional<std::int64_t>> nodeId;
    Value<std::optional<std::int64_t>> defaultOrganizationId;
    Value<std::optional<std::int64_t>> defaultWorkspaceId;
    Value<std::string> createdAt;
    Value<std::optional<DateTime>> lastLoginAt;
    Value<DateTime> localUpdatedAt;
    bool operator==(const UsersCompanion&) const = default;
};
// The struct passes itself to TableBase as the first template argument, so the base can use its
// static members without virtual calls. Everything inside is static, and no table object is needed
// to read the schema.
struct UsersTable : TableBase<UsersTable, User, UsersCompanion> {
    static constexpr std::string_view name = "users";
    // This string and companionName repeat the C++ type names by hand; renaming a struct does not
    // change them.
    static constexpr std::string_view rowName = "User";
    static constexpr std::string_view companionName = "UsersCompanion";
    // Keys use the SQL name, the first argument of column(), not the member name. The two agree
    // for id but differ in sync_metadata, where the key is entity_type and the member is
    // entityType.
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    // Lists sets of columns. It is empty although email is unique, because a single-column UNIQUE
    // is written as a constraint on the column itself.
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }
    // The return type is deduced from the body, so the definition has to be visible before any
    // use. Note that email is unique besides the primary key: writing a known address under a new
    // id conflicts there even though the id is free.
    static const auto& columns() {
        using R = User;
        using C = UsersCompanion;
        // A tuple lets each entry keep its own member types, which one vector of entries could
        // not. Initialisation of the local static happens once, even if several threads make the
        // first call together.
        static const auto all = std::make_tuple(
            column("id", "id", &R::id, &C::id), column("email", "email", &R::email, &C::email, constrained("UNIQUE")),
            column("full_name", "fullName", &R::fullName, &C::fullName),
            column("is_active", "isActive", &R::isActive, &C::isActive, withDefault(boolDefault(true))),
            column("email_verified", "emailVerified", &R::emailVerified, &C::emailVerified,
                   withDefault(boolDefault(false))),
            column("avatar_url", "avatarUrl", &R::avatarUrl, &C::avatarUrl),
            column("node_id", "nodeId", &R::nodeId, &C::nodeId),
            column("default_organization_id", "defaultOrganizationId", &R::defaultOrganizationId,
                   &C::defaultOrganizationId),
            column("default_workspace_id", "defaultWorkspaceId", &R::defaultWorkspaceId, &C::defaultWorkspaceId),
            column("created_at", "createdAt", &R::createdAt, &C::createdAt),
            column("last_login_at", "lastLoginAt", &R::lastLoginAt, &C::lastLoginAt),
            column("local_updated_at", "localUpdatedAt", &R::localUpdatedAt, &C::localUpdatedAt, clientDefaultNow()));
        return all;
    }
};

// ---- organizations ----
struct Organization {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> domain;
    std::optional<std::string> avatarUrl;
    // The column default repeats this word. A default-built Organization and an insert without a
    // type agree only as long as both places say "standard".
    std::string type = "standard";
    std::optional<std::string> settings;
    // isActive and isDisabled are separate columns, true and false by default. No constraint links
    // them, so a row can have both set to true and readers should not derive one from the other.
    bool isActive = true;
    bool isDisabled = false;
    std::optional<std::int64_t> ownerId;
    DateTime createdAt;
    DateTime updatedAt;
    // May be left out of an insert, in which case clientDefaultNow() supplies it. updatedAt has no
    // such default, so insert() demands it from the caller.
    DateTime localCachedAt;
    // Has no column default and is a required insert() argument, so the role has to be known
    // before an organization can be written.
    std::string myRole;
    // A plain stored integer with default 0. The table definition does not recompute it when rows
    // of organization_members come or go, so whoever changes those rows has to refresh it
    // separately. The same goes for workspaceCount.
    std::int64_t memberCount = 0;
    std::int64_t workspaceCount = 0;
    bool operator==(const Organization&) const = default;
};
// In insert(), createdAt and updatedAt are adjacent and of the same type, so swapping them
// compiles without complaint. localCachedAt stands last, behind the two counts, which differs from
// the field order; check positions when passing optional arguments.
struct OrganizationsCompanion {
    Value<std::int64_t> id;
    Value<std::string> name;
    Value<std::optional<std::string>> description;
    Value<std::optional<std::string>> domain;
    Value<std::optional<std::string>> avatarUrl;
    Value<std::string> type;
    Value<std::optional<std::string>> settings;
    Value<bool> isActive;
    Value<bool> isDisabled;
    Value<std::optional<std::int64_t>> ownerId;
    Value<DateTime> createdAt;
    Value<DateTime> updatedAt;
    Value<DateTime> localCachedAt;
    Value<std::string> myRole;
    Value<std::int64_t> memberCount;
    Value<std::int64_t> workspaceCount;
    bool operator==(const OrganizationsCompanion&) const = default;

    // Description and avatar are written as null: the backend's organization records carry neither.
    static OrganizationsCompanion insert(std::string name, DateTime createdAt, DateTime updatedAt, std::string myRole,
                                         Value<std::int64_t> id = {}, Value<std::optional<std::string>> domain = {},
                                         Value<std::string> type = {}, Value<std::optional<std::string>> settings = {},
                                         Value<bool> isActive = {}, Value<bool> isDisabled = {},
                                         Value<std::optional<std::int64_t>> ownerId = {},
                                         Value<std::int64_t> memberCount = {}, Value<std::int64_t> workspaceCount = {},
                                         Value<DateTime> localCachedAt = {});
};
struct OrganizationsTable : TableBase<OrganizationsTable, Organization, OrganizationsCompanion> {
    static constexpr std::string_view name = "organizations";
    static constexpr std::string_view rowName = "Organization";
    static constexpr std::string_view companionName = "OrganizationsCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }
    // Only id is unique here: two organizations may share a name or a domain, so a lookup by
    // either can match several rows.
    static const auto& columns() {
        using R = Organization;
        using C = OrganizationsCompanion;
        static const auto all = std::make_tuple(
            column("id", "id", &R::id, &C::id), column("name", "name", &R::name, &C::name),
            column("description", "description", &R::description, &C::description),
            column("domain", "domain", &R::domain, &C::domain),
            column("avatar_url", "avatarUrl", &R::avatarUrl, &C::avatarUrl),
            column("type", "type", &R::type, &C::type, withDefault(textDefault("standard"))),
            column("settings", "settings", &R::settings, &C::settings),
            column("is_active", "isActive", &R::isActive, &C::isActive, withDefault(boolDefault(true))),
            column("is_disabled", "isDisabled", &R::isDisabled, &C::isDisabled, withDefault(boolDefault(false))),
            column("owner_id", "ownerId", &R::ownerId, &C::ownerId),
            column("created_at", "createdAt", &R::createdAt, &C::createdAt),
            column("updated_at", "updatedAt", &R::updatedAt, &C::updatedAt),
            column("local_cached_at", "localCachedAt", &R::localCachedAt, &C::localCachedAt, clientDefaultNow()),
            column("my_role", "myRole", &R::myRole, &C::myRole),
            column("member_count", "memberCount", &R::memberCount, &C::memberCount, withDefault(intDefault(0))),
            column("workspace_count", "workspaceCount", &R::workspaceCount, &C::workspaceCount,
                   withDefault(intDefault(0))));
        return all;
    }
};

// ---- organization_members ----
struct OrganizationMember {
    // A text key, whereas the id columns of the other tables are integers. orgId and userId are
    // integers too, so a member id cannot stand in for either.
    std::string id;
    std::int64_t orgId = 0;
    std::int64_t userId = 0;
    std::string role;
    // Name and address are kept in the member row itself and may be null. user_id has no
    // REFERENCES clause, so a member can be stored without a matching row in users.
    std::optional<std::string> userName;
    std::optional<std::string> userEmail;
    // insert() has no parameter for this. Storing another status means setting the field on the
    // returned companion, or filling a companion by hand.
    std::string status = "active";
    std::optional<std::int64_t> invitedByUserId;
    // The flag, disabledAt and disabledBy are independent columns, and no constraint forces a time
    // or a user when the flag is true. Code that toggles the flag has to write all three to keep
    // them in step.
    bool isDisabled = false;
    std::optional<DateTime> disabledAt;
    std::optional<std::int64_t> disabledBy;
    DateTime joinedAt;
    DateTime createdAt;
    DateTime updatedAt;
    DateTime localCachedAt;
    bool operator==(const OrganizationMember&) const = default;
};
// insert() takes orgId and userId side by side as plain integers, then three DateTime values in
// the order joined, created, updated. The compiler cannot catch a mix-up: insert("m1", 7, 42, ...)
// means organization 7 and user 42.
struct OrganizationMembersCompanion {
    Value<std::string> id;
    Value<std::int64_t> orgId;
    Value<std::int64_t> userId;
    Value<std::string> role;
    Value<std::optional<std::string>> userName;
    Value<std::optional<std::string>> userEmail;
    Value<std::string> status;
    Value<std::optional<std::int64_t>> invitedByUserId;
    Value<bool> isDisabled;
    Value<std::optional<DateTime>> disabledAt;
    Value<std::optional<std::int64_t>> disabledBy;
    Value<DateTime> joinedAt;
    Value<DateTime> createdAt;
    Value<DateTime> updatedAt;
    Value<DateTime> localCachedAt;
    // Exists only in the companion: the row struct has no such field, columns() does not list it
    // and insert() does not accept it. The other companion with a rowid is that of sync_metadata,
    // which also has a text key.
    Value<std::int64_t> rowid;
    bool operator==(const OrganizationMembersCompanion&) const = default;

    // Status is always "active" and the inviter always null.
    static OrganizationMembersCompanion insert(std::string id, std::int64_t orgId, std::int64_t userId,
                                               std::string role, DateTime joinedAt, DateTime createdAt,
                                               DateTime updatedAt, Value<std::optional<std::string>> userName = {},
                                               Value<std::optional<std::string>> userEmail = {},
                                               Value<bool> isDisabled = {},
                                               Value<std::optional<DateTime>> disabledAt = {},
                                               Value<std::optional<std::int64_t>> disabledBy = {},
                                               Value<DateTime> localCachedAt = {});
};
struct OrganizationMembersTable
    : TableBase<OrganizationMembersTable, OrganizationMember, OrganizationMembersCompanion> {
    static constexpr std::string_view name = "organization_members";
    static constexpr std::string_view rowName = "OrganizationMember";
    static constexpr std::string_view companionName = "OrganizationMembersCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }
    // org_id carries ON DELETE CASCADE, so where foreign keys are enforced, deleting organization
    // 7 also removes its member rows. For the same reason the organization has to be written
    // before its members.
    static const auto& columns() {
        using R = OrganizationMember;
        using C = OrganizationMembersCompanion;
        static const auto all = std::make_tuple(
            column("id", "id", &R::id, &C::id),
            column("org_id", "orgId", &R::orgId, &C::orgId,
                   constrained("REFERENCES organizations (id) ON DELETE CASCADE")),
            column("user_id", "userId", &R::userId, &C::userId), column("role", "role", &R::role, &C::role),
            column("user_name", "userName", &R::userName, &C::userName),
            column("user_email", "userEmail", &R::userEmail, &C::userEmail),
            column("status", "status", &R::status, &C::status, withDefault(textDefault("active"))),
            column("invited_by_user_id", "invitedByUserId", &R::invitedByUserId, &C::invitedByUserId),
            column("is_disabled", "isDisabled", &R::isDisabled, &C::isDisabled, withDefault(boolDefault(false))),
            column("disabled_at", "disabledAt", &R::disabledAt, &C::disabledAt),
            column("disabled_by", "disabledBy", &R::disabledBy, &C::disabledBy),
            column("joined_at", "joinedAt", &R::joinedAt, &C::joinedAt),
            column("created_at", "createdAt", &R::createdAt, &C::createdAt),
            column("updated_at", "updatedAt", &R::updatedAt, &C::updatedAt),
            column("local_cached_at", "localCachedAt", &R::localCachedAt, &C::localCachedAt, clientDefaultNow()));
        return all;
    }
};

// ---- device_registrations ----
struct DeviceRegistration {
    std::int64_t id = 0;
    std::int64_t userId = 0;
    // Unique in addition to id. Registering a known device under a fresh id therefore conflicts on
    // this column, and one uuid can belong to only one userId at a time.
    std::string deviceUuid;
    // Not nullable here, while User::nodeId is. A default-built registration holds 0 instead of an
    // empty optional, so test for a missing node differently in the two records.
    std::int64_t nodeId = 0;
    std::string deviceName;
    std::string deviceType;
    std::optional<std::string> osVersion;
    std::optional<std::string> appVersion;
    bool isActive = true;
    // Nullable, unlike registeredAt, so a registered device may have no recorded use.
    std::optional<DateTime> lastUsedAt;
    DateTime registeredAt;
    DateTime localCachedAt;
    bool operator==(const DeviceRegistration&) const = default;
};
// There is no insert() to enforce the required fields. userId, deviceUuid, nodeId, deviceName,
// deviceType and registeredAt have neither a default nor a nullable type, so each has to be set by
// hand.
struct DeviceRegistrationsCompanion {
    Value<std::int64_t> id;
    Value<std::int64_t> userId;
    Value<std::string> deviceUuid;
    Value<std::int64_t> nodeId;
    Value<std::string> deviceName;
    Value<std::string> deviceType;
    Value<std::optional<std::string>> osVersion;
    Value<std::optional<std::string>> appVersion;
    Value<bool> isActive;
    Value<std::optional<DateTime>> lastUsedAt;
    Value<DateTime> registeredAt;
    Value<DateTime> localCachedAt;
    bool operator==(const DeviceRegistrationsCompanion&) const = default;
};
struct DeviceRegistrationsTable
    : TableBase<DeviceRegistrationsTable, DeviceRegistration, DeviceRegistrationsCompanion> {
    static constexpr std::string_view name = "device_registrations";
    static constexpr std::string_view rowName = "DeviceRegistration";
    static constexpr std::string_view companionName = "DeviceRegistrationsCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }
    static const auto& columns() {
        using R = DeviceRegistration;
        using C = DeviceRegistrationsCompanion;
        static const auto all = std::make_tuple(
            column("id", "id", &R::id, &C::id), column("user_id", "userId", &R::userId, &C::userId),
            column("device_uuid", "deviceUuid", &R::deviceUuid, &C::deviceUuid, constrained("UNIQUE")),
            column("node_id", "nodeId", &R::nodeId, &C::nodeId),
            column("device_name", "deviceName", &R::deviceName, &C::deviceName),
            column("device_type", "deviceType", &R::deviceType, &C::deviceType),
            column("os_version", "osVersion", &R::osVersion, &C::osVersion),
            column("app_version", "appVersion", &R::appVersion, &C::appVersion),
            column("is_active", "isActive", &R::isActive, &C::isActive, withDefault(boolDefault(true))),
            column("last_used_at", "lastUsedAt", &R::lastUsedAt, &C::lastUsedAt),
            column("registered_at", "registeredAt", &R::registeredAt, &C::registeredAt),
            column("local_cached_at", "localCachedAt", &R::localCachedAt, &C::localCachedAt, clientDefaultNow()));
        return all;
    }
};

// ---- active_context ----
struct ActiveContextData {
    // The table can hold one row at most. A row with id 2 fails the CHECK on the column, and a
    // second row with id 1 conflicts with the primary key, so a change of context has to replace
    // or update the existing row. Starting at 1 keeps a default-built record valid.
    std::int64_t id = 1;
    std::string contextType;
    // The user is mandatory, but organization and workspace may both be null. Neither id has a
    // REFERENCES clause, so they can go on naming an organization or workspace that has since been
    // deleted.
    std::optional<std::int64_t> orgId;
    std::int64_t userId = 0;
    std::optional<std::int64_t> activeWorkspaceId;
    DateTime updatedAt;
    bool operator==(const ActiveContextData&) const = default;
};
struct ActiveContextCompanion {
    Value<std::int64_t> id;
    Value<std::string> contextType;
    Value<std::optional<std::int64_t>> orgId;
    Value<std::int64_t> userId;
    Value<std::optional<std::int64_t>> activeWorkspaceId;
    Value<DateTime> updatedAt;
    bool operator==(const ActiveContextCompanion&) const = default;

    // Has no id parameter, as the CHECK rejects any number but 1. userId comes before orgId
    // although the fields are declared the other way round, because required parameters have to
    // precede those with default arguments.
    static ActiveContextCompanion insert(std::string contextType, std::int64_t userId,
                                         Value<std::optional<std::int64_t>> orgId = {},
                                         Value<std::optional<std::int64_t>> activeWorkspaceId = {},
                                         Value<DateTime> updatedAt = {});
};
struct ActiveContextTable : TableBase<ActiveContextTable, ActiveContextData, ActiveContextCompanion> {
    static constexpr std::string_view name = "active_context";
    static constexpr std::string_view rowName = "ActiveContextData";
    static constexpr std::string_view companionName = "ActiveContextCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }
    static const auto& columns() {
        using R = ActiveContextData;
        using C = ActiveContextCompanion;
        // In the CHECK, the escaped double quotes make "id" an SQL identifier. Single quotes would
        // turn it into a string literal that is compared with 1, and the column's value would no
        // longer be tested.
        static const auto all = std::make_tuple(
            column("id", "id", &R::id, &C::id, constrained("CHECK (\"id\" = 1)")),
            column("context_type", "contextType", &R::contextType, &C::contextType),
            column("org_id", "orgId", &R::orgId, &C::orgId), column("user_id", "userId", &R::userId, &C::userId),
            column("active_workspace_id", "activeWorkspaceId", &R::activeWorkspaceId, &C::activeWorkspaceId),
            column("updated_at", "updatedAt", &R::updatedAt, &C::updatedAt, clientDefaultNow()));
        return all;
    }
};

// ---- org_invitations ----
struct OrgInvitation {
    std::int64_t id = 0;
    std::int64_t orgId = 0;
    // Unique but nullable. Standard SQL does not count nulls as equal, so many invitations can
    // lack a code, while two rows with the code "ABC" conflict.
    std::optional<std::string> code;
    std::string invitedEmail;
    std::string role;
    std::int64_t createdByUserId = 0;
    std::optional<std::string> orgName;
    std::optional<std::string> invitedByName;
    std::optional<std::string> invitedByEmail;
    // Not linked to status by the table: once this time has passed, the row still says "pending"
    // until something writes it. A reader that wants open invitations has to look at both columns.
    DateTime expiresAt;
    std::string status = "pending";
    // insert() accepts usedAt but not this field, so a row can carry a time of use with a null
    // user. Do not take one as proof of the other.
    std::optional<std::int64_t> usedBy;
    std::optional<DateTime> usedAt;
    DateTime createdAt;
    DateTime localCachedAt;
    bool operator==(const OrgInvitation&) const = default;
};
// insert() has several neighbours of equal type: invitedEmail and role are both strings, and
// expiresAt comes directly before createdAt. Swapped arguments compile, and a swapped pair of
// times would give an invitation that expires at its creation time.
struct OrgInvitationsCompanion {
    Value<std::int64_t> id;
    Value<std::int64_t> orgId;
    Value<std::optional<std::string>> code;
    Value<std::string> invitedEmail;
    Value<std::string> role;
    Value<std::int64_t> createdByUserId;
    Value<std::optional<std::string>> orgName;
    Value<std::optional<std::string>> invitedByName;
    Value<std::optional<std::string>> invitedByEmail;
    Value<DateTime> expiresAt;
    Value<std::string> status;
    Value<std::optional<std::int64_t>> usedBy;
    Value<std::optional<DateTime>> usedAt;
    Value<DateTime> createdAt;
    Value<DateTime> localCachedAt;
    bool operator==(const OrgInvitationsCompanion&) const = default;

    // used_by is always null.
    static OrgInvitationsCompanion insert(std::int64_t orgId, std::string invitedEmail, std::string role,
                                          std::int64_t createdByUserId, DateTime expiresAt, DateTime createdAt,
                                          Value<std::int64_t> id = {}, Value<std::optional<std::string>> code = {},
                                          Value<std::optional<std::string>> orgName = {},
                                          Value<std::optional<std::string>> invitedByName = {},
                                          Value<std::optional<std::string>> invitedByEmail = {},
                                          Value<std::string> status = {}, Value<std::optional<DateTime>> usedAt = {},
                                          Value<DateTime> localCachedAt = {});
};
struct OrgInvitationsTable : TableBase<OrgInvitationsTable, OrgInvitation, OrgInvitationsCompanion> {
    static constexpr std::string_view name = "org_invitations";
    static constexpr std::string_view rowName = "OrgInvitation";
    static constexpr std::string_view companionName = "OrgInvitationsCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }
    // Unlike in organization_members, org_id has no REFERENCES clause here. An invitation can be
    // stored for an organization that has no row in organizations, and deleting an organization
    // does not cascade to its invitations.
    static const auto& columns() {
        using R = OrgInvitation;
        using C = OrgInvitationsCompanion;
        static const auto all = std::make_tuple(
            column("id", "id", &R::id, &C::id), column("org_id", "orgId", &R::orgId, &C::orgId),
            column("code", "code", &R::code, &C::code, constrained("UNIQUE")),
            column("invited_email", "invitedEmail", &R::invitedEmail, &C::invitedEmail),
            column("role", "role", &R::role, &C::role),
            column("created_by_user_id", "createdByUserId", &R::createdByUserId, &C::createdByUserId),
            column("org_name", "orgName", &R::orgName, &C::orgName),
            column("invited_by_name", "invitedByName", &R::invitedByName, &C::invitedByName),
            column("invited_by_email", "invitedByEmail", &R::invitedByEmail, &C::invitedByEmail),
            column("expires_at", "expiresAt", &R::expiresAt, &C::expiresAt),
            column("status", "status", &R::status, &C::status, withDefault(textDefault("pending"))),
            column("used_by", "usedBy", &R::usedBy, &C::usedBy), column("used_at", "usedAt", &R::usedAt, &C::usedAt),
            column("created_at", "createdAt", &R::createdAt, &C::createdAt),
            column("local_cached_at", "localCachedAt", &R::localCachedAt, &C::localCachedAt, clientDefaultNow()));
        return all;
    }
};

// ---- workspace_collection_sync_status (schema only) ----
struct WorkspaceCollectionSyncStatusData {
    std::int64_t id = 0;
    // Unique, so there is at most one status row per workspace although id is the primary key. A
    // second row for workspace 5 is rejected even with an unused id; later results have to update
    // the first one.
    std::int64_t workspaceId = 0;
    // Not nullable, so a row cannot express that no sync has happened yet. In sync_metadata the
    // field of the same name is optional, and the default status there is "idle" instead of
    // "synced".
    DateTime lastSyncedAt;
    std::string syncStatus = "synced";
    std::optional<std::string> lastSyncError;
    std::int64_t collectionCount = 0;
    DateTime updatedAt;
    bool operator==(const WorkspaceCollectionSyncStatusData&) const = default;
};
// workspaceId and lastSyncedAt have no column default and have to be set by the caller. The
// status, the count and updatedAt can be left out.
struct WorkspaceCollectionSyncStatusCompanion {
    Value<std::int64_t> id;
    Value<std::int64_t> workspaceId;
    Value<DateTime> lastSyncedAt;
    Value<std::string> syncStatus;
    Value<std::optional<std::string>> lastSyncError;
    Value<std::int64_t> collectionCount;
    Value<DateTime> updatedAt;
    bool operator==(const WorkspaceCollectionSyncStatusCompanion&) const = default;
};
struct WorkspaceCollectionSyncStatusTable
    : TableBase<WorkspaceCollectionSyncStatusTable, WorkspaceCollectionSyncStatusData,
                WorkspaceCollectionSyncStatusCompanion> {
    static constexpr std::string_view name = "workspace_collection_sync_status";
    static constexpr std::string_view rowName = "WorkspaceCollectionSyncStatusData";
    static constexpr std::string_view companionName = "WorkspaceCollectionSyncStatusCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }
    static const auto& columns() {
        using R = WorkspaceCollectionSyncStatusData;
        using C = WorkspaceCollectionSyncStatusCompanion;
        static const auto all = std::make_tuple(
            column("id", "id", &R::id, &C::id),
            column("workspace_id", "workspaceId", &R::workspaceId, &C::workspaceId, constrained("UNIQUE")),
            column("last_synced_at", "lastSyncedAt", &R::lastSyncedAt, &C::lastSyncedAt),
            column("sync_status", "syncStatus", &R::syncStatus, &C::syncStatus, withDefault(textDefault("synced"))),
            column("last_sync_error", "lastSyncError", &R::lastSyncError, &C::lastSyncError),
            column("collection_count", "collectionCount", &R::collectionCount, &C::collectionCount,
                   withDefault(intDefault(0))),
            column("updated_at", "updatedAt", &R::updatedAt, &C::updatedAt, clientDefaultNow()));
        return all;
    }
};

// ---- sync_metadata ----
struct SyncMetadataRecord {
    // Takes the place of a numeric id as primary key, giving one row per entity type. A new sync
    // result for a known type has to update or replace its row.
    std::string entityType;
    // An insert that names only the entity type and updatedAt leaves this null and the status
    // "idle".
    std::optional<DateTime> lastSyncedAt;
    std::string syncStatus = "idle";
    std::optional<std::string> errorMessage;
    // This column has no clientDefaultNow(), unlike updated_at in active_context and
    // workspace_collection_sync_status. The caller has to supply the time, which is why insert()
    // makes it a required argument.
    DateTime updatedAt;
    bool operator==(const SyncMetadataRecord&) const = default;
};
struct SyncMetadataTableCompanion {
    Value<std::string> entityType;
    Value<std::optional<DateTime>> lastSyncedAt;
    Value<std::string> syncStatus;
    Value<std::optional<std::string>> errorMessage;
    Value<DateTime> updatedAt;
    Value<std::int64_t> rowid;
    bool operator==(const SyncMetadataTableCompanion&) const = default;

    // The optional arguments run status, error message, last sync time, while the struct declares
    // the sync time before the other two. Passing only lastSyncedAt means giving an empty Value
    // for both arguments before it.
    static SyncMetadataTableCompanion insert(std::string entityType, DateTime updatedAt,
                                             Value<std::string> syncStatus = {},
                                             Value<std::optional<std::string>> errorMessage = {},
                                             Value<std::optional<DateTime>> lastSyncedAt = {});
};
struct SyncMetadataTableTable : TableBase<SyncMetadataTableTable, SyncMetadataRecord, SyncMetadataTableCompanion> {
    static constexpr std::string_view name = "sync_metadata";
    static constexpr std::string_view rowName = "SyncMetadataRecord";
    static constexpr std::string_view companionName = "SyncMetadataTableCompanion";
    static std::vector<std::string_view> primaryKey() { return {"entity_type"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }
    static const auto& columns() {
        using R = SyncMetadataRecord;
        using C = SyncMetadataTableCompanion;
        static const auto all = std::make_tuple(
            column("entity_type", "entityType", &R::entityType, &C::entityType),
            column("last_synced_at", "lastSyncedAt", &R::lastSyncedAt, &C::lastSyncedAt),
            column("sync_status", "syncStatus", &R::syncStatus, &C::syncStatus, withDefault(textDefault("idle"))),
            column("error_message", "errorMessage", &R::errorMessage, &C::errorMessage),
            column("updated_at", "updatedAt", &R::updatedAt, &C::updatedAt));
        return all;
    }
};

}  // namespace tolvo::db::auth
