/*
 * Checks the overlay that covers a context switch, from its progress card to the way it closes.
 * Progress records and session events are published on channels the overlay listens to, and
 * drainEvents() lets them arrive before a test looks at the card. Closing depends on a fake clock
 * that moves only when a test advances it, so delays are checked to the millisecond without real
 * waiting. The callbacks append to one list, which shows both what was reported and in what order.
 */
#include "presentation/context_selector/context_switching_overlay.h"

#include <gtest/gtest.h>

#include <QTest>

#include "core/event_loop.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/widgets/common_views.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using Phase = ContextSwitchingPhase;

// Member order matters: the overlay is declared last and so destroyed first, while the clock, the
// channels and the list it points to still exist.
struct ContextSwitchingOverlayTest : ::testing::Test {
    FakeClock clock;
    SessionExpirationEventBus sessions{clock};
    BroadcastChannel<ContextSwitchingState> progress;
    std::vector<std::string> events;
    // The completion callback notes whether the overlay was still on screen when it ran, so a
    // report made too early reads "complete, shown" and fails the comparison. The callbacks use
    // overlay through this, which is fine because they run after it has been set.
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
    // The label must exist under this name, since the result of the search is used directly.
    QString text(const char* name) const { return overlay->findChild<TextLabel*>(QString::fromLatin1(name))->text(); }
    // The step as the card shows it: the number in its accent disc, then "of  8" beside it.
    QString stepShown() const {
        auto* number = overlay->findChild<QWidget*>(QStringLiteral("switchStepNumber"));
        return number->accessibleName() + QLatin1Char(' ') + text("switchStep");
    }
};

// The step number stands in white on a disc of the accent colour, the header's sync glyph on a
// faint disc of it: both drawn, not a bare number and a bare glyph on the card.
TEST_F(ContextSwitchingOverlayTest, TheStepNumberAndTheHeaderGlyphSitOnAccentDiscs) {
    // Read from the theme and not written out as a number, so the test follows whatever accent is
    // set.
    const QColor accent = EnhancedThemeManager::instance().accentColor().normal;
    const QColor card = overlay->palette().color(QPalette::Window);
    for (const char* name : {"switchStepNumber", "switchBadge"}) {
        auto* badge = overlay->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(badge, nullptr) << name;
        const QImage picture = badge->grab().toImage();
        // A point at mid height near the left edge lies within the disc but beside the centred
        // number or glyph. A badge 24 pixels wide and high is sampled at (5, 12).
        const QColor inside = picture.pixelColor(picture.width() / 6 + 1, picture.height() / 2);
        EXPECT_NE(inside.rgb(), card.rgb()) << name << ": no disc";
        // The header's disc is only a faint tint, so it is merely required to lean towards blue;
        // the exact accent is demanded of the number's disc below.
        EXPECT_GT(inside.blue(), inside.red()) << name << ": the disc is not of the accent";
        // A disc leaves the corner of its square uncovered, so the pixel there is either
        // transparent or the card's own colour.
        const QColor corner = picture.pixelColor(0, 0);
        EXPECT_TRUE(corner.alpha() == 0 || corner.rgb() == card.rgb()) << name << ": round, not square";
    }
    auto* number = overlay->findChild<QWidget*>(QStringLiteral("switchStepNumber"));
    const QImage picture = number->grab().toImage();
    EXPECT_EQ(picture.pixelColor(picture.width() / 6 + 1, picture.height() / 2).rgb(), accent.rgb());
}

// Before any record arrives, the card already stands on step 1. The percentage is the step's share
// of 8, with halves rounded up: 1 of 8 is 12.5 and shows as 13, 3 of 8 is 37.5 and shows as 38, 6
// of 8 is 75.
TEST_F(ContextSwitchingOverlayTest, ARecordShowsItsStepNameMessageAndPercentage) {
    EXPECT_EQ(text("switchTitle"), QStringLiteral("Switching Workspace"));
    EXPECT_EQ(stepShown(), QStringLiteral("1 of  8"));
    EXPECT_EQ(text("switchPhase"), QStringLiteral("Preparing"));
    EXPECT_EQ(text("switchMessage"), QStringLiteral("Validating context switch..."));
    publish(ContextSwitchingState::progressOf(Phase::loadingCollections, "Loading collections for first time..."));
    EXPECT_EQ(stepShown(), QStringLiteral("6 of  8"));
    EXPECT_EQ(text("switchPhase"), QStringLiteral("Loading Collections"));
    EXPECT_EQ(text("switchMessage"), QStringLiteral("Loading collections for first time..."));
    EXPECT_EQ(text("switchPercent"), QStringLiteral("75%"));
    for (const auto& [phase, percent] : std::vector<std::pair<Phase, int>>{
             {Phase::preparing, 13}, {Phase::clearingOldData, 38}, {Phase::finalizing, 100}})
        EXPECT_EQ(ContextSwitchingOverlay::percentOf(phase), percent);
}

// Delay and fade together take 700 ms: at 699 the overlay is still up and nothing is reported, and
// the last millisecond brings both the closing and the report.
TEST_F(ContextSwitchingOverlayTest, CompletionClosesAfterTheDelayAndTheFadeAndOnlyThenReports) {
    publish(ContextSwitchingState::completed());
    clock.advance(std::chrono::milliseconds(699));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(events.empty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(events, std::vector<std::string>{"complete"});
}

// The error is reported on arrival, not on closing. The list still holding one entry at the end
// shows that the later closing adds neither a completion nor a second error.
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

// A second dialog stands by to show that the overlay closes itself and not whichever dialog is
// open. The second expiry arrives when the overlay is already closed, the case in which a stray
// close could hit the other dialog.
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
    // One second is longer than the 700 ms a completion needs, so a closing still set off by the
    // late record would have happened by now.
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(other.isVisible());
}

}  // namespace
}  // namespace tolvo
