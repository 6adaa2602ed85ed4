#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace tolvo {

// The backend id of the signed-in user, or nothing; readers that need a number take 0.
class UserSessionManager {
public:
    static UserSessionManager& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(UserSessionManager* object);

    std::optional<std::int64_t> currentUserId() const;
    void setCurrentUserId(std::optional<std::int64_t> id);
    void clear() { setCurrentUserId(std::nullopt); }

private:
    mutable std::mutex mutex_;
    std::optional<std::int64_t> currentUserId_;
};

}  // namespace tolvo
