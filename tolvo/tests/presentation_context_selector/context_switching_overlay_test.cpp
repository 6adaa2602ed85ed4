#include "presentation/context_selector/context_switching_overlay.h"

#include <gtest/gtest.h>

#include <QTest>

#include "core/event_loop.h"
#include "presentation/widgets/common_views.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using Phase = ContextSwitchingPhase;

struct ContextSwitchingOverlayTest : ::testing::Test {
    FakeClock clock;
    SessionExpirationEventBus sessions{clock};
    BroadcastChannel<ContextSwitchingState> progress;
    std::vector<std::string> events;
    std::unique_ptr<ContextSwitchingOverlay> overlay =
        std::make_unique<ContextSwitchingOverlay>(ContextSwitchingOverlayOptions{
            .type = ContextSwitchType::betweenWorkspaces,
            .progress = &progress,
            .sessions = &sessions,
            .timers = &clock,
            .onComplete = [this] { events.push_back(overlay->isVisible() ? "complete, shown" : "complete"); },
            .onError = [this](const std::string& e) { events.push_back("error " + e); }});

    void SetUp() override { overlay->show(); }
    void publish(const ContextSwitchingState& state) {
        progress.publish(state);
        drainEvents();
    }
    QString text(const char* name) const { return overlay->findChild<TextLabel*>(QString::fromLatin1(name))->text(); }
};

TEST_F(ContextSwitchingOverlayTest, ARecordShowsItsStepNameMessageAndPercentage) {
    EXPECT_EQ(text("switchTitle"), QStringLiteral("Switching Workspace"));
    EXPECT_EQ(text("switchStep"), QStringLiteral("1 of  8"));
    EXPECT_EQ(text("switchPhase"), QStringLiteral("Preparing"));
    EXPECT_EQ(text("switchMessage"), QStringLiteral("Validating context switch..."));
    publish(ContextSwitchingState::progressOf(Phase::loadingCollections, "Loading collections for first time..."));
    EXPECT_EQ(text("switchStep"), QStringLiteral("6 of  8"));
    EXPECT_EQ(text("switchPhase"), QStringLiteral("Loading Collections"));
    EXPECT_EQ(text("switchMessage"), QStringLiteral("Loading collections for first time..."));
    EXPECT_EQ(text("switchPercent"), QStringLiteral("75%"));
    for (const auto& [phase, percent] : std::vector<std::pair<Phase, int>>{
             {Phase::preparing, 13}, {Phase::clearingOldData, 38}, {Phase::finalizing, 100}})
        EXPECT_EQ(ContextSwitchingOverlay::percentOf(phase), percent);
}

TEST_F(ContextSwitchingOverlayTest, CompletionClosesAfterTheDelayAndTheFadeAndOnlyThenReports) {
    publish(ContextSwitchingState::completed());
    clock.advance(std::chrono::milliseconds(699));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(events.empty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(events, std::vector<std::string>{"complete"});
}

TEST_F(ContextSwitchingOverlayTest, AnErrorShowsAtOnceAndClosesTwoSecondsLaterWithoutCompleting) {
    publish(ContextSwitchingState::failed("Workspace not found"));
    EXPECT_EQ(events, std::vector<std::string>{"error Workspace not found"});
    EXPECT_TRUE(overlay->findChild<QWidget*>(QStringLiteral("switchErrorBox"))->isVisibleTo(overlay.get()));
    EXPECT_EQ(text("switchError"), QStringLiteral("Workspace not found"));
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(overlay->isVisible());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(ContextSwitchingOverlayTest, AnExpiredSessionClosesItAtOnceAndNoOtherDialog) {
    QDialog other;
    other.show();
    sessions.emitEvent(SessionExpiredEvent::refreshExhausted("expired", clock));
    drainEvents();
    EXPECT_FALSE(overlay->isVisible());
    sessions.emitEvent(SessionExpiredEvent::refreshExhausted("expired", clock));
    drainEvents();
    EXPECT_TRUE(other.isVisible());
    publish(ContextSwitchingState::completed());  // after closing: nothing more
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(other.isVisible());
}

}  // namespace
}  // namespace tolvo
