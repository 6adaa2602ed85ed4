#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"

namespace tolvo {

// The tokens of one session as a sign-in answer gave them.
struct AuthTokenModel {
    std::string accessToken;
    std::string refreshToken;
    Clock::TimePoint expiresAt;
    bool isActive = true;
    std::int64_t userId = 0;

    static AuthTokenModel fromApiResponse(std::string accessToken, std::string refreshToken, std::int64_t expiresIn,
                                          std::int64_t userId, const Clock& clock = Clock::system());

    bool isExpired(const Clock& clock = Clock::system()) const { return clock.now() > expiresAt; }
    // Never shows a token.
    std::string toString(const Clock& clock = Clock::system()) const;
    // isActive takes no part.
    bool operator==(const AuthTokenModel& o) const {
        return accessToken == o.accessToken && refreshToken == o.refreshToken && expiresAt == o.expiresAt &&
               userId == o.userId;
    }
};

// "2025-03-01T14:05:09.123", six fraction digits when the microseconds are not zero; local time.
std::string localExpiryText(Clock::TimePoint time);
std::optional<Clock::TimePoint> parseLocalExpiryText(const std::string& text);

}  // namespace tolvo
