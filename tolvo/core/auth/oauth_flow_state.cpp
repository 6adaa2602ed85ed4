#include "core/auth/oauth_flow_state.h"

namespace tolvo {

OAuthFlowState OAuthFlowState::create(std::string state, std::string provider, const Clock& clock) {
    return OAuthFlowState{std::move(state), std::move(provider), kRedirectUri, clock.now()};
}

bool OAuthFlowState::isExpired(const Clock& clock) const {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(clock.now() - createdAt).count();
    return minutes > 4;
}

std::string OAuthFlowState::toString(const Clock& clock) const {
    return "OAuthFlowState(provider: " + provider + ", state: " + state.substr(0, 8) +
           "..., isExpired: " + (isExpired(clock) ? "true" : "false") + ")";
}

}  // namespace tolvo

std::size_t std::hash<tolvo::OAuthFlowState>::operator()(const tolvo::OAuthFlowState& flow) const noexcept {
    std::size_t seed = std::hash<std::string>{}(flow.state);
    for (const std::string* part : {&flow.provider, &flow.redirectUri})
        seed ^= std::hash<std::string>{}(*part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
