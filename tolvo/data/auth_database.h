#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "data/account_database.h"
#include "data/bound_table.h"
#include "data/database.h"
#include "data/database_key_service.h"
#include "data/tables/auth_tables.h"

namespace tolvo {

struct AuthDatabaseOptions {
    std::function<std::filesystem::path()> directory{};  // default: the application-support directory
    DatabaseKeyService* keys = nullptr;                  // required
    DatabaseLog* log = nullptr;                          // required
    const Clock* clock = nullptr;                        // "now" of the queries; required
};

// The account database "tolvo_auth.db": the signed-in user, organizations with their members
// and invitations, the device registration, the active context and the freshness of cached
// lists, in one SQLCipher file. The connection opens at the first statement on a worker of its
// own (key, plaintext conversion, schema version 1). Every query blocks its caller until it
// has run: call them from a worker. Failures are thrown (db errors) for the callers to decide.
class AuthDatabase : public AccountDatabase {
public:
    static constexpr int schemaVersion = 1;
    static constexpr const char* kFileName = "tolvo_auth.db";

    // Throws std::invalid_argument when the key service, log or clock is missing.
    explicit AuthDatabase(AuthDatabaseOptions options);

    // The process-wide instance: the one the composition root installed, else one of its own
    // on the shared key service, log and system clock, made on the first call.
    static std::shared_ptr<AuthDatabase> instance();
    static void install(std::shared_ptr<AuthDatabase> database);
    // Registers `instance` as the database manager's account database.
    static void registerWithDatabaseManager();

    std::filesystem::path file() const;
    db::Database& database() { return db_; }

    // The creation statements of the eight tables and eleven indexes, in creation order.
    static std::vector<std::string> allSchemaEntities();

    db::BoundTable<db::auth::UsersTable> users() { return db::BoundTable<db::auth::UsersTable>(db_); }
    db::BoundTable<db::auth::OrganizationsTable> organizations() {
        return db::BoundTable<db::auth::OrganizationsTable>(db_);
    }
    db::BoundTable<db::auth::OrganizationMembersTable> organizationMembers() {
        return db::BoundTable<db::auth::OrganizationMembersTable>(db_);
    }
    db::BoundTable<db::auth::DeviceRegistrationsTable> deviceRegistrations() {
        return db::BoundTable<db::auth::DeviceRegistrationsTable>(db_);
    }
    db::BoundTable<db::auth::ActiveContextTable> activeContext() {
        return db::BoundTable<db::auth::ActiveContextTable>(db_);
    }
    db::BoundTable<db::auth::OrgInvitationsTable> orgInvitations() {
        return db::BoundTable<db::auth::OrgInvitationsTable>(db_);
    }
    db::BoundTable<db::auth::WorkspaceCollectionSyncStatusTable> workspaceCollectionSyncStatus() {
        return db::BoundTable<db::auth::WorkspaceCollectionSyncStatusTable>(db_);
    }
    db::BoundTable<db::auth::SyncMetadataTableTable> syncMetadataTable() {
        return db::BoundTable<db::auth::SyncMetadataTableTable>(db_);
    }

    // Users and context
    std::optional<db::auth::User> getCurrentUser();
    std::optional<db::auth::ActiveContextData> getActiveContext();
    void updateActiveContext(const std::string& contextType, std::int64_t userId,
                             std::optional<std::int64_t> orgId = std::nullopt,
                             std::optional<std::int64_t> activeWorkspaceId = std::nullopt);

    // Organizations
    std::vector<db::auth::Organization> getAllOrganizations();
    std::optional<db::auth::Organization> getOrganizationById(std::int64_t orgId);
    void upsertOrganization(const db::auth::OrganizationsCompanion& organization);
    void upsertOrganizations(const std::vector<db::auth::OrganizationsCompanion>& organizations);
    void deleteOrganizationById(std::int64_t orgId);
    void deleteAllOrganizations();

    // Members
    std::vector<db::auth::OrganizationMember> getOrganizationMembers(std::int64_t orgId);
    void upsertOrganizationMembers(const std::vector<db::auth::OrganizationMembersCompanion>& members);
    void updateMemberDisabledStatus(std::int64_t orgId, std::int64_t userId, bool disabled,
                                    std::optional<db::DateTime> disabledAt = std::nullopt,
                                    std::optional<std::int64_t> disabledBy = std::nullopt);
    void updateMemberRole(std::int64_t orgId, std::int64_t userId, const std::string& role);
    void removeMember(std::int64_t orgId, std::int64_t userId);

    // Invitations
    std::vector<db::auth::OrgInvitation> getOrganizationInvitations(std::int64_t orgId);
    std::vector<db::auth::OrgInvitation> getPendingInvitationsForEmail(const std::string& email);
    void upsertInvitation(const db::auth::OrgInvitationsCompanion& invitation);
    void upsertInvitations(const std::vector<db::auth::OrgInvitationsCompanion>& invitations);
    void markInvitationAsUsed(std::int64_t invitationId);
    void deleteInvitation(std::int64_t invitationId);
    void deleteOrganizationInvitations(std::int64_t orgId);

    // Freshness of cached lists
    std::optional<db::auth::SyncMetadataRecord> getSyncMetadata(const std::string& entityType);
    void upsertSyncMetadata(const db::auth::SyncMetadataTableCompanion& metadata);
    void markSynced(const std::string& entityType);
    void updateSyncStatus(const std::string& entityType, const std::string& status,
                          std::optional<std::string> errorMessage = std::nullopt);

    // Sign-out: users, active context, organizations, members and invitations, in one transaction.
    void clearUserData() override;

private:
    db::Connection openConnection();
    db::DateTime now() const;

    AuthDatabaseOptions options_;
    db::Database db_;
};

}  // namespace tolvo
