/*
 * Checks when the two session-related buses let an event out and when they hold it back. The
 * session bus drops repeats that come too soon and stays silent during a logout until it is reset;
 * the organization bus compares each event with the context set last. Both deliver through a
 * stream once drainEvents runs, so tests drain before they count.
 */
#include <gtest/gtest.h>

#include "core/event_loop.h"
#include "core/events/org_access_event_bus.h"
#include "core/events/session_expiration_event_bus.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

class SessionExpirationEventBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        subscription = bus.stream().subscribe([this](const SessionExpiredEvent& e) { received.push_back(e); });
    }
    // Draining at once means that received is up to date after each call.
    void emitNow(SessionExpirationReason reason = SessionExpirationReason::tokenRevoked) {
        bus.emitEvent(SessionExpiredEvent("m", reason, clock));
        drainEvents();
    }
    // Members are built in this order and destroyed in reverse: the clock must exist before the
    // bus that takes it, and the subscription goes first, while the list its listener writes to is
    // still there.
    FakeClock clock;
    SessionExpirationEventBus bus{clock};
    std::vector<SessionExpiredEvent> received;
    Subscription subscription;
};

// Emitted at 0 ms, dropped at 200, emitted at 600. Were the dropped attempt to restart the window,
// the last would be only 400 ms after it and be dropped too.
TEST_F(SessionExpirationEventBusTest, RepeatsWithin500MsAreDroppedCountingFromTheLastEmitted) {
    emitNow();
    clock.advance(200ms);
    emitNow();
    clock.advance(400ms);  // 600 ms after the first
    emitNow();
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(SessionExpirationEventBusTest, NothingGoesOutWhileLoggingOutAndResetOpensAtOnce) {
    emitNow();
    bus.markLogoutInProgress();
    // Far beyond the repeat window, so only the logout can be what holds the next event back.
    clock.advance(5000ms);
    emitNow();
    EXPECT_EQ(received.size(), 1u);
    bus.reset();
    emitNow();
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(SessionExpirationEventBusTest, OnlyEventsThatNeedASignOutAreEmitted) {
    EXPECT_FALSE(bus.emitIfRequiresLogout(SessionExpiredEvent("x", SessionExpirationReason::tokenRefreshed, clock)));
    // Same reading of the clock as the refused event above: an event that needs no logout does not
    // open the repeat window.
    EXPECT_TRUE(bus.emitIfRequiresLogout(SessionExpiredEvent("x", SessionExpirationReason::refreshFailed, clock)));
    drainEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].toString(), "SessionExpiredEvent(reason: SessionExpirationReason.refreshFailed, message: x)");
    // The argument does not reach the user; this reason has a fixed message.
    EXPECT_EQ(SessionExpiredEvent::refreshExhausted("whatever").message,
              "Unable to restore your session. Please sign in again.");
    EXPECT_EQ(SessionExpiredEvent("", SessionExpirationReason::accountDeactivated).getDialogTitle(),
              "Account Suspended");
}

TEST_F(SessionExpirationEventBusTest, ALateListenerGetsNothingEarlier) {
    emitNow();
    std::vector<SessionExpiredEvent> late;
    auto s = bus.stream().subscribe([&](const SessionExpiredEvent& e) { late.push_back(e); });
    // Without this, an earlier event replayed through the queue would go unnoticed.
    drainEvents();
    EXPECT_TRUE(late.empty());
}

TEST(OrgAccessEventBus, EmitsOnlyForTheCurrentOrganization) {
    OrgAccessEventBus bus;
    std::vector<OrgAccessRevokedEvent> got;
    auto s = bus.stream().subscribe([&](const OrgAccessRevokedEvent& e) { got.push_back(e); });
    bus.setCurrentContext("organization", 8);
    EXPECT_FALSE(bus.emitIfCurrentOrg(OrgAccessRevokedEvent(7, OrgAccessRevokedReason::removed)));
    bus.setCurrentContext("personal", std::nullopt);
    EXPECT_FALSE(bus.emitIfCurrentOrg(OrgAccessRevokedEvent(7, OrgAccessRevokedReason::removed)));
    bus.setCurrentContext("organization", 7);
    EXPECT_TRUE(bus.emitIfCurrentOrg(OrgAccessRevokedEvent(7, OrgAccessRevokedReason::removed)));
    // Cleared before the loop has run, yet the accepted event still arrives: the context is
    // checked on emitting, not on delivery.
    bus.clearContext();
    EXPECT_FALSE(bus.isInOrganizationContext());
    drainEvents();
    EXPECT_EQ(got.size(), 1u);
}

}  // namespace
}  // namespace tolvo
