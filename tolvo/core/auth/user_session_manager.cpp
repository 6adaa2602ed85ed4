#include "core/auth/user_session_manager.h"

#include "core/installed_instance.h"
#include "utils/fractional_index.h"

namespace tolvo {

namespace {

// New sort positions carry the offset of the signed-in user, whoever signs in and whenever:
// FractionalIndex asks the process-wide session for every position. Set while the program
// starts, before any thread exists, so no sign-in can come before it.
[[maybe_unused]] const bool kSortPositionsFollowTheSession = [] {
    FractionalIndex::setCurrentUserIdSource([] { return UserSessionManager::instance().currentUserId(); });
    return true;
}();

}  // namespace

UserSessionManager& UserSessionManager::instance() {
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
