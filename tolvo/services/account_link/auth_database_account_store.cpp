/*
 * Answers the context's questions from the account database by running a query or update and
 * copying the wanted columns into the context's small record types. Nothing is cached here, so
 * each call goes to the database again. A row that is not found becomes an empty optional, or is
 * left out of a list, rather than an error.
 */
#include "services/account_link/auth_database_account_store.h"

namespace tolvo {
namespace {

AccountUserRecord userRecord(const db::auth::User& user) {
    return {user.id, user.email, user.fullName};
}

// Lets lookups that may find no user pass their result straight through: empty stays empty.
std::optional<AccountUserRecord> userRecord(const std::optional<db::auth::User>& user) {
    if (!user) return std::nullopt;
    return userRecord(*user);
}

}  // namespace

std::optional<AccountUserRecord> AuthDatabaseAccountStore::getCurrentUser() {
    return userRecord(db_->getCurrentUser());
}

std::optional<ActiveContextRecord> AuthDatabaseAccountStore::getActiveContext() {
    const auto row = db_->getActiveContext();
    if (!row) return std::nullopt;
    // The update time leaves the database type here and is handed on as milliseconds since the
    // epoch.
    return ActiveContextRecord{row->contextType, row->orgId, row->userId, row->activeWorkspaceId,
                               row->updatedAt.millisecondsSinceEpoch()};
}

void AuthDatabaseAccountStore::updateActiveContext(std::optional<std::int64_t> activeWorkspaceId,
                                                   const std::string& contextType, std::int64_t userId,
                                                   std::optional<std::int64_t> orgId) {
    // The database takes these arguments in another order than this method; orgId and
    // activeWorkspaceId are both optional integers, so swapping them would compile.
    db_->updateActiveContext(contextType, userId, orgId, activeWorkspaceId);
}

void AuthDatabaseAccountStore::clearActiveContext() {
    // No filter is given, so the whole table is emptied, not just the workspace id as in
    // clearActiveWorkspaceId.
    db_->activeContext().remove();
}

void AuthDatabaseAccountStore::clearActiveWorkspaceId() {
    db::auth::ActiveContextCompanion change;
    // Only this column is assigned, to null, so the context type, user and organization of row 1
    // stay as they were.
    change.activeWorkspaceId = std::optional<std::int64_t>();
    db_->activeContext().update(change, "id = ?", {std::int64_t{1}});
}

std::optional<AccountUserRecord> AuthDatabaseAccountStore::getUserById(std::int64_t userId) {
    return userRecord(db_->users().selectFirst({.where = "id = ?", .params = {userId}}));
}

std::optional<OrganizationRow> AuthDatabaseAccountStore::getOrganizationById(std::int64_t orgId) {
    const auto org = db_->getOrganizationById(orgId);
    if (!org) return std::nullopt;
    return OrganizationRow{org->id, org->name, org->domain, org->isDisabled};
}

std::optional<std::string> AuthDatabaseAccountStore::getUserRoleInOrg(std::int64_t userId, std::int64_t orgId) {
    const auto member =
        db_->organizationMembers().selectFirst({.where = "user_id = ? AND org_id = ?", .params = {userId, orgId}});
    // No membership row means no role, which differs from a membership whose role text is empty.
    if (!member) return std::nullopt;
    return member->role;
}

std::vector<OrganizationWithRole> AuthDatabaseAccountStore::getUserOrganizations(std::int64_t userId) {
    std::vector<OrganizationWithRole> joined;
    for (const auto& member : db_->organizationMembers().select({.where = "user_id = ?", .params = {userId}})) {
        const auto org = db_->getOrganizationById(member.orgId);
        // A membership whose organization is not stored is skipped: with memberships in 3 and 7
        // but only 3 stored, one entry results. Disabled organizations stay in the list and carry
        // their flag.
        if (org) joined.push_back({org->id, org->name, member.role, org->isDisabled});
    }
    return joined;
}

}  // namespace tolvo
