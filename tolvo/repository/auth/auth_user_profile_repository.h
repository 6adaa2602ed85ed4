#pragma once

#include <memory>
#include <optional>

#include "data/auth_database.h"
#include "model/auth/auth_records.h"

namespace tolvo {

// The signed-in user's profile: the `users` row of the account database.
// Database failures are thrown to the caller. Blocking: call from a worker.
class AuthUserProfileRepository {
public:
    explicit AuthUserProfileRepository(std::shared_ptr<AuthDatabase> db) : db_(std::move(db)) {}

    // Insert-or-replace from the backend's record; columns it does not name return to their defaults.
    std::int64_t saveProfile(const User& user);
    std::optional<db::auth::User> getProfile();
    bool updateProfile(std::int64_t userId, std::optional<std::string> fullName = std::nullopt,
                       std::optional<bool> emailVerified = std::nullopt);
    std::int64_t deleteProfile();

private:
    std::shared_ptr<AuthDatabase> db_;
};

}  // namespace tolvo
