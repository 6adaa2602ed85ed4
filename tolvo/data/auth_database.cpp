/*
 * Stores the account data of the signed-in user in an encrypted SQLite file: user, active context,
 * organizations, members, invitations and sync records. openConnection is handed to db_ as a
 * callback; it opens the file with the key from DatabaseKeyService and applies the schema before
 * the connection is used. Writes go through companions, which hold the column values, and the
 * table accessors; writes that belong together are wrapped in db_.transaction. Times written by
 * the methods here come from the configured clock through now().
 */
#include "data/auth_database.h"

#include "core/installed_instance.h"
#include "core/required.h"
#include "data/database_manager.h"
#include "data/workspace_files.h"

namespace tolvo {

using namespace db::auth;
using db::DateTime;
using db::SqlValue;
using db::Value;

namespace {

// These statements have no IF NOT EXISTS and run only on a file whose version is 0. An index added
// here does not reach files that already carry a version number.
const std::vector<std::string>& indexStatements() {
    static const std::vector<std::string> statements{
        "CREATE INDEX idx_organizations_owner ON organizations (owner_id)",
        "CREATE INDEX idx_organizations_role ON organizations (id, my_role)",
        "CREATE INDEX idx_org_members_org ON organization_members (org_id)",
        "CREATE INDEX idx_org_members_user_org ON organization_members (user_id, org_id)",
        "CREATE INDEX idx_device_registrations_user ON device_registrations (user_id)",
        "CREATE INDEX idx_device_registrations_user_active ON device_registrations (user_id, is_active)",
        "CREATE INDEX idx_invitations_org ON org_invitations (org_id)",
        "CREATE INDEX idx_invitations_email ON org_invitations (invited_email)",
        "CREATE INDEX idx_invitations_code ON org_invitations (code)",
        "CREATE INDEX idx_invitations_expires ON org_invitations (expires_at)",
        "CREATE INDEX idx_sync_status_workspace ON workspace_collection_sync_status (workspace_id)",
    };
    return statements;
}

// Runs on every opened connection, not just on a new file: foreign_keys, synchronous, temp_store
// and mmap_size are settings of the connection and are lost when it closes.
void applySchema(db::Connection& c) {
    const auto version = c.query("PRAGMA user_version;");
    // SQLite reports user_version 0 for a file on which it was never set, which is how a new
    // database is recognized. A missing row is treated the same way.
    const std::int64_t stored = version.rows.empty() ? 0 : std::get<std::int64_t>(version.rows.front().front());
    if (stored == 0) {
        for (const auto& statement : AuthDatabase::allSchemaEntities()) c.execute(statement);
    }
    // Version 1 has no upgrade steps: a file of another version only gets its number set.
    c.execute("PRAGMA foreign_keys = ON");
    c.query("PRAGMA journal_mode = WAL");
    // Together with write-ahead logging, NORMAL keeps the file consistent after a power loss,
    // though the last commits may be lost; in return there are fewer disk syncs.
    c.execute("PRAGMA synchronous = NORMAL");
    c.execute("PRAGMA temp_store = MEMORY");
    // An upper limit in bytes, not an allocation; SQLite lowers it to its own built-in maximum.
    c.query("PRAGMA mmap_size = 30000000000");
    // The number comes after the create statements, so it marks a file that has its tables. A file
    // already at this version is not written.
    if (stored != AuthDatabase::schemaVersion)
        c.execute("PRAGMA user_version = " + std::to_string(AuthDatabase::schemaVersion) + ";");
}

}  // namespace

// Builds a full row: the plain parameters are mandatory, while the Value parameters are handed on
// as given, so a column the caller left out stays left out.
OrganizationsCompanion OrganizationsCompanion::insert(
    std::string name, DateTime createdAt, DateTime updatedAt, std::string myRole, Value<std::int64_t> id,
    Value<std::optional<std::string>> domain, Value<std::string> type, Value<std::optional<std::string>> settings,
    Value<bool> isActive, Value<bool> isDisabled, Value<std::optional<std::int64_t>> ownerId,
    Value<std::int64_t> memberCount, Value<std::int64_t> workspaceCount, Value<DateTime> localCachedAt) {
    OrganizationsCompanion c;
    c.id = id;
    c.name = std::move(name);
    // An explicit null, which differs from leaving the field unset. The same goes for avatarUrl;
    // neither can be given through this function.
    c.description = std::optional<std::string>();
    c.domain = domain;
    c.avatarUrl = std::optional<std::string>();
    c.type = type;
    c.settings = settings;
    c.isActive = isActive;
    c.isDisabled = isDisabled;
    c.ownerId = ownerId;
    c.createdAt = createdAt;
    c.updatedAt = updatedAt;
    c.localCachedAt = localCachedAt;
    c.myRole = std::move(myRole);
    c.memberCount = memberCount;
    c.workspaceCount = workspaceCount;
    return c;
}

// Sets up a member row from mandatory and optional columns. Status and inviter have no parameter
// and get fixed values.
OrganizationMembersCompanion OrganizationMembersCompanion::insert(
    std::string id, std::int64_t orgId, std::int64_t userId, std::string role, DateTime joinedAt, DateTime createdAt,
    DateTime updatedAt, Value<std::optional<std::string>> userName, Value<std::optional<std::string>> userEmail,
    Value<bool> isDisabled, Value<std::optional<DateTime>> disabledAt, Value<std::optional<std::int64_t>> disabledBy,
    Value<DateTime> localCachedAt) {
    OrganizationMembersCompanion c;
    c.id = std::move(id);
    c.orgId = orgId;
    c.userId = userId;
    c.role = std::move(role);
    c.userName = userName;
    c.userEmail = userEmail;
    // Fixed for every row built here. Whether a member is blocked is held separately in
    // isDisabled.
    c.status = std::string("active");
    c.invitedByUserId = std::optional<std::int64_t>();
    c.isDisabled = isDisabled;
    c.disabledAt = disabledAt;
    c.disabledBy = disabledBy;
    c.joinedAt = joinedAt;
    c.createdAt = createdAt;
    c.updatedAt = updatedAt;
    c.localCachedAt = localCachedAt;
    return c;
}

ActiveContextCompanion ActiveContextCompanion::insert(std::string contextType, std::int64_t userId,
                                                      Value<std::optional<std::int64_t>> orgId,
                                                      Value<std::optional<std::int64_t>> activeWorkspaceId,
                                                      Value<DateTime> updatedAt) {
    ActiveContextCompanion c;
    // The row id is always 1, so each upsert hits the same row and the table holds one context at
    // most through this path. getActiveContext looks for the same id.
    c.id = std::int64_t{1};
    c.contextType = std::move(contextType);
    c.orgId = orgId;
    c.userId = userId;
    c.activeWorkspaceId = activeWorkspaceId;
    c.updatedAt = updatedAt;
    return c;
}

OrgInvitationsCompanion OrgInvitationsCompanion::insert(
    std::int64_t orgId, std::string invitedEmail, std::string role, std::int64_t createdByUserId, DateTime expiresAt,
    DateTime createdAt, Value<std::int64_t> id, Value<std::optional<std::string>> code,
    Value<std::optional<std::string>> orgName, Value<std::optional<std::string>> invitedByName,
    Value<std::optional<std::string>> invitedByEmail, Value<std::string> status, Value<std::optional<DateTime>> usedAt,
    Value<DateTime> localCachedAt) {
    OrgInvitationsCompanion c;
    c.id = id;
    c.orgId = orgId;
    c.code = code;
    c.invitedEmail = std::move(invitedEmail);
    c.role = std::move(role);
    c.createdByUserId = createdByUserId;
    c.orgName = orgName;
    c.invitedByName = invitedByName;
    c.invitedByEmail = invitedByEmail;
    c.expiresAt = expiresAt;
    c.status = status;
    // Starts as an explicit null without a parameter, whereas usedAt can be supplied by the
    // caller.
    c.usedBy = std::optional<std::int64_t>();
    c.usedAt = usedAt;
    c.createdAt = createdAt;
    c.localCachedAt = localCachedAt;
    return c;
}

// The entity type identifies the record, and getSyncMetadata finds it by that text. Only it and
// updatedAt are mandatory.
SyncMetadataTableCompanion SyncMetadataTableCompanion::insert(std::string entityType, DateTime updatedAt,
                                                              Value<std::string> syncStatus,
                                                              Value<std::optional<std::string>> errorMessage,
                                                              Value<std::optional<DateTime>> lastSyncedAt) {
    SyncMetadataTableCompanion c;
    c.entityType = std::move(entityType);
    c.lastSyncedAt = lastSyncedAt;
    c.syncStatus = syncStatus;
    c.errorMessage = errorMessage;
    c.updatedAt = updatedAt;
    return c;
}

// The callback captures this, so the object must stay at its address as long as db_ may open a
// connection.
AuthDatabase::AuthDatabase(AuthDatabaseOptions options)
    : options_(std::move(options)), db_([this] { return openConnection(); }) {
    // Checked here because openConnection and now() dereference these pointers without a test of
    // their own. The directory is not checked, since file() has a fallback for it.
    required(options_.keys, "AuthDatabase: key service");
    required(options_.log, "AuthDatabase: log");
    required(options_.clock, "AuthDatabase: clock");
}

// An installed database takes precedence on every call, even when the own one already exists. The
// own one is created on the first call that finds none installed; initialization of the local
// static is thread-safe, and it lives until the program ends.
std::shared_ptr<AuthDatabase> AuthDatabase::instance() {
    if (auto installed = InstalledSharedInstance<AuthDatabase>::installed()) return installed;
    static const auto own = std::make_shared<AuthDatabase>(AuthDatabaseOptions{
        .keys = &DatabaseKeyService::instance(), .log = &DatabaseLog::shared(), .clock = &Clock::system()});
    return own;
}

void AuthDatabase::install(std::shared_ptr<AuthDatabase> database) {
    InstalledSharedInstance<AuthDatabase>::install(std::move(database));
}

// The factory asks instance() each time it is called, so a database installed after registration
// is still picked up. Capturing one here would fix the choice too early.
void AuthDatabase::registerWithDatabaseManager() {
    DatabaseManager::setDefaultAccountDatabaseFactory([] { return std::shared_ptr<AccountDatabase>(instance()); });
}

// The directory option is a function and is asked anew on each call; the application support
// directory serves when it is not set.
std::filesystem::path AuthDatabase::file() const {
    const auto directory = options_.directory ? options_.directory() : applicationSupportDirectory();
    return directory / kFileName;
}

std::vector<std::string> AuthDatabase::allSchemaEntities() {
    std::vector<std::string> all{
        UsersTable::createTableStatement(),
        OrganizationsTable::createTableStatement(),
        OrganizationMembersTable::createTableStatement(),
        DeviceRegistrationsTable::createTableStatement(),
        ActiveContextTable::createTableStatement(),
        OrgInvitationsTable::createTableStatement(),
        WorkspaceCollectionSyncStatusTable::createTableStatement(),
        SyncMetadataTableTable::createTableStatement(),
    };
    // Indexes come after all tables, because SQLite cannot create an index on a table that does
    // not exist yet.
    for (const auto& index : indexStatements()) all.push_back(index);
    return all;
}

// The schema step reads and writes the file, so it needs the connection already opened with its
// key. Callers get a connection only after the schema has been applied.
db::Connection AuthDatabase::openConnection() {
    auto& keys = *options_.keys;
    auto& log = *options_.log;
    auto connection = DatabaseKeyService::openEncrypted(file(), keys.getOrCreateAuthKey(), log);
    applySchema(connection);
    return connection;
}

DateTime AuthDatabase::now() const {
    return DateTime::fromTimePoint(options_.clock->now());
}

// Takes the first row without filter or order, which is a definite answer only while the table
// holds a single user.
std::optional<User> AuthDatabase::getCurrentUser() {
    return users().selectFirst();
}

std::optional<ActiveContextData> AuthDatabase::getActiveContext() {
    return activeContext().selectFirst({.where = "id = ?", .params = {std::int64_t{1}}});
}

// Organization and workspace are written even when empty: passing none stores null and clears the
// earlier choice instead of keeping it.
void AuthDatabase::updateActiveContext(const std::string& contextType, std::int64_t userId,
                                       std::optional<std::int64_t> orgId,
                                       std::optional<std::int64_t> activeWorkspaceId) {
    activeContext().upsert(ActiveContextCompanion::insert(contextType, userId, orgId, activeWorkspaceId, now()));
}

std::vector<Organization> AuthDatabase::getAllOrganizations() {
    return organizations().select({.orderBy = "name ASC"});
}

std::optional<Organization> AuthDatabase::getOrganizationById(std::int64_t orgId) {
    return organizations().selectFirst({.where = "id = ?", .params = {orgId}});
}

void AuthDatabase::upsertOrganization(const OrganizationsCompanion& organization) {
    organizations().upsert(organization);
}

// One transaction for the list, so a failure midway leaves the earlier rows in place.
// Organizations missing from the list are not removed.
void AuthDatabase::upsertOrganizations(const std::vector<OrganizationsCompanion>& list) {
    db_.transaction([&] {
        for (const auto& o : list) organizations().upsert(o);
    });
}

void AuthDatabase::deleteOrganizationById(std::int64_t orgId) {
    organizations().remove("id = ?", {orgId});
}

void AuthDatabase::deleteAllOrganizations() {
    organizations().remove();
}

// Members who joined first come first.
std::vector<OrganizationMember> AuthDatabase::getOrganizationMembers(std::int64_t orgId) {
    return organizationMembers().select({.where = "org_id = ?", .params = {orgId}, .orderBy = "joined_at ASC"});
}

void AuthDatabase::upsertOrganizationMembers(const std::vector<OrganizationMembersCompanion>& members) {
    db_.transaction([&] {
        for (const auto& m : members) organizationMembers().upsert(m);
    });
}

// Only the fields set here are written; name, role and the rest keep their values. Passing no
// disabledAt and disabledBy stores null, which wipes the old marks when a member is enabled again.
// A pair of ids that matches no row changes nothing.
void AuthDatabase::updateMemberDisabledStatus(std::int64_t orgId, std::int64_t userId, bool disabled,
                                              std::optional<DateTime> disabledAt,
                                              std::optional<std::int64_t> disabledBy) {
    OrganizationMembersCompanion c;
    c.isDisabled = disabled;
    c.disabledAt = disabledAt;
    c.disabledBy = disabledBy;
    c.updatedAt = now();
    c.localCachedAt = now();
    organizationMembers().update(c, "org_id = ? AND user_id = ?", {orgId, userId});
}

void AuthDatabase::updateMemberRole(std::int64_t orgId, std::int64_t userId, const std::string& role) {
    OrganizationMembersCompanion c;
    c.role = role;
    c.updatedAt = now();
    c.localCachedAt = now();
    organizationMembers().update(c, "org_id = ? AND user_id = ?", {orgId, userId});
}

void AuthDatabase::removeMember(std::int64_t orgId, std::int64_t userId) {
    organizationMembers().remove("org_id = ? AND user_id = ?", {orgId, userId});
}

std::vector<OrgInvitation> AuthDatabase::getOrganizationInvitations(std::int64_t orgId) {
    return orgInvitations().select({.where = "org_id = ?", .params = {orgId}, .orderBy = "created_at DESC"});
}

// Expiry is compared in whole seconds since the epoch, and strictly: an invitation that expires at
// 1000 is returned at 999 but no longer at 1000. Newest come first.
std::vector<OrgInvitation> AuthDatabase::getPendingInvitationsForEmail(const std::string& email) {
    return orgInvitations().select({.where = "invited_email = ? AND status = 'pending' AND expires_at > ?",
                                    .params = {email, now().secondsSinceEpoch()},
                                    .orderBy = "created_at DESC"});
}

void AuthDatabase::upsertInvitation(const OrgInvitationsCompanion& invitation) {
    orgInvitations().upsert(invitation);
}

void AuthDatabase::upsertInvitations(const std::vector<OrgInvitationsCompanion>& invitations) {
    db_.transaction([&] {
        for (const auto& i : invitations) orgInvitations().upsert(i);
    });
}

// The new status takes the invitation out of getPendingInvitationsForEmail, which asks for
// 'pending'. The row itself stays until it is deleted.
void AuthDatabase::markInvitationAsUsed(std::int64_t invitationId) {
    OrgInvitationsCompanion c;
    c.status = std::string("accepted");
    c.usedAt = std::optional<DateTime>(now());
    c.localCachedAt = now();
    orgInvitations().update(c, "id = ?", {invitationId});
}

void AuthDatabase::deleteInvitation(std::int64_t invitationId) {
    orgInvitations().remove("id = ?", {invitationId});
}

void AuthDatabase::deleteOrganizationInvitations(std::int64_t orgId) {
    orgInvitations().remove("org_id = ?", {orgId});
}

// Empty when nothing was ever recorded for this entity type.
std::optional<SyncMetadataRecord> AuthDatabase::getSyncMetadata(const std::string& entityType) {
    return syncMetadataTable().selectFirst({.where = "entity_type = ?", .params = {entityType}});
}

void AuthDatabase::upsertSyncMetadata(const SyncMetadataTableCompanion& metadata) {
    syncMetadataTable().upsert(metadata);
}

void AuthDatabase::markSynced(const std::string& entityType) {
    // Read once, so that the update time and the sync time of the record are identical.
    const auto t = now();
    syncMetadataTable().upsert(
        SyncMetadataTableCompanion::insert(entityType, t, std::string("idle"), {}, std::optional<DateTime>(t)));
}

// Passes no sync time, because a change of status alone is not a completed sync; markSynced is the
// method that sets it.
void AuthDatabase::updateSyncStatus(const std::string& entityType, const std::string& status,
                                    std::optional<std::string> errorMessage) {
    syncMetadataTable().upsert(SyncMetadataTableCompanion::insert(entityType, now(), status, errorMessage));
}

// Runs as one transaction, so a failure cannot leave a half-cleared account. Invitations and
// members, which carry an organization's id, go before the organizations, and users go last, as
// foreign keys are enforced on this connection. Device registrations and both kinds of sync
// records are not touched.
void AuthDatabase::clearUserData() {
    db_.transaction([&] {
        orgInvitations().remove();
        organizationMembers().remove();
        organizations().remove();
        activeContext().remove();
        users().remove();
    });
}

}  // namespace tolvo
