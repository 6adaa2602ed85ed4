/*
 * Guards the signed-in user's id with a mutex, so that threads can read and replace it at the same
 * time.
 */
#include "core/auth/user_session_manager.h"

#include "core/installed_instance.h"

namespace tolvo {

UserSessionManager& UserSessionManager::instance() {
    // Looked up on each call, so an object installed after the static one was built still takes
    // over.
    if (auto* installed = InstalledInstance<UserSessionManager>::installed()) return *installed;
    static UserSessionManager manager;
    return manager;
}

void UserSessionManager::install(UserSessionManager* object) {
    InstalledInstance<UserSessionManager>::install(object);
}

std::optional<std::int64_t> UserSessionManager::currentUserId() const {
    std::lock_guard lock(mutex_);
    return currentUserId_;
}

void UserSessionManager::setCurrentUserId(std::optional<std::int64_t> id) {
    std::lock_guard lock(mutex_);
    currentUserId_ = id;
}

}  // namespace tolvo
