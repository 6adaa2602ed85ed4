#include "core/auth/user_session_manager.h"

namespace tolvo {

UserSessionManager& UserSessionManager::instance() {
    static UserSessionManager manager;
    return manager;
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
