/*
 * Stores, reads, changes and removes the user's profile row. Saving replaces the row by id, while
 * an update touches only the values given and the local update time. Reading and deleting name no
 * user, so they suit a table that holds a single profile.
 */
#include "repository/auth/auth_user_profile_repository.h"

namespace tolvo {

std::int64_t AuthUserProfileRepository::saveProfile(const User& user) {
    db::auth::UsersCompanion row;
    row.id = user.id;
    row.email = user.email;
    row.fullName = user.fullName;
    row.isActive = user.isActive;
    row.emailVerified = user.emailVerified;
    row.createdAt = user.createdAt;
    row.localUpdatedAt = db::DateTime::now();
    return db_->users().insert(row, db::InsertMode::insertOrReplace);
}

std::optional<db::auth::User> AuthUserProfileRepository::getProfile() {
    return db_->users().selectFirst();
}

bool AuthUserProfileRepository::updateProfile(std::int64_t userId, std::optional<std::string> fullName,
                                              std::optional<bool> emailVerified) {
    db::auth::UsersCompanion changes;
    if (fullName) changes.fullName = *fullName;
    if (emailVerified) changes.emailVerified = *emailVerified;
    // Set even when both arguments are absent, so the update always has a column to write.
    changes.localUpdatedAt = db::DateTime::now();
    return db_->users().update(changes, "id = ?", {userId}) > 0;
}

std::int64_t AuthUserProfileRepository::deleteProfile() {
    return db_->users().remove();
}

}  // namespace tolvo
