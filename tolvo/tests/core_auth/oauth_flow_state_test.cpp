/*
 * Follows OAuthFlowState values on a fake clock moved by hand, so that expiry is tested to the
 * second. Identity is tested apart from time: state and provider decide equality and hash, while
 * the creation time does not.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "core/auth/oauth_flow_state.h"
#include "testing/fake_clock.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

TEST(OAuthFlowState, ExpiresAfterFourWholeMinutesAndIsKnownByStateAndProvider) {
    FakeClock clock;
    const auto flow = OAuthFlowState::create("abcdefghijklmnop", "GitHubOAuth", clock);
    EXPECT_EQ(flow.redirectUri, "tolvo:///auth/callback");
    EXPECT_EQ(flow.createdAt, clock.now());
    EXPECT_EQ(flow.toString(clock), "OAuthFlowState(provider: GitHubOAuth, state: abcdefgh..., isExpired: false)");

    clock.advance(4min + 59s);  // still four whole minutes
    EXPECT_FALSE(flow.isExpired(clock));
    // 4 min 59 s and 1 s make five whole minutes, the first count above four.
    clock.advance(1s);
    EXPECT_TRUE(flow.isExpired(clock));
    EXPECT_EQ(flow.toString(clock), "OAuthFlowState(provider: GitHubOAuth, state: abcdefgh..., isExpired: true)");

    // Equal whatever the time it was made; a short state is shown whole.
    auto later = OAuthFlowState::create("abcdefghijklmnop", "GitHubOAuth", clock);
    EXPECT_EQ(later, flow);
    // Equal flows must hash alike, or the set below could hold both of them and count 3.
    EXPECT_EQ(std::hash<OAuthFlowState>{}(later), std::hash<OAuthFlowState>{}(flow));
    EXPECT_NE(OAuthFlowState::create("abcdefghijklmnop", "GoogleOAuth", clock), flow);
    const std::unordered_set<OAuthFlowState> flows{flow, later, OAuthFlowState::create("xyz", "GitHubOAuth", clock)};
    EXPECT_EQ(flows.size(), 2u);
    // The dots are appended even when nothing was cut off.
    EXPECT_EQ(OAuthFlowState::create("xyz", "p", clock).toString(clock),
              "OAuthFlowState(provider: p, state: xyz..., isExpired: false)");
}

}  // namespace
}  // namespace tolvo::testing
