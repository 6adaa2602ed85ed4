#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/clock.h"

namespace tolvo {

// One browser sign-in under way: the state value sent with it and the provider it goes to. The
// answer comes back through the app's own link scheme, so the redirect is always that link.
struct OAuthFlowState {
    static constexpr const char* kRedirectUri = "tolvo:///auth/callback";

    std::string state;
    std::string provider;
    std::string redirectUri = kRedirectUri;
    Clock::TimePoint createdAt{};

    static OAuthFlowState create(std::string state, std::string provider, const Clock& clock = Clock::system());

    // More than four whole minutes have passed since it was made.
    bool isExpired(const Clock& clock = Clock::system()) const;
    // Two flows are one when they carry the same state to the same provider.
    bool operator==(const OAuthFlowState& other) const { return state == other.state && provider == other.provider; }
    // For logs: only the start of the state.
    std::string toString(const Clock& clock = Clock::system()) const;
};

}  // namespace tolvo

template <>
struct std::hash<tolvo::OAuthFlowState> {
    std::size_t operator()(const tolvo::OAuthFlowState& flow) const noexcept;
};
