// The readiness ring and histogram animate on screen only: the ring fills in once shown, a new
// score moves on from what is drawn, and hiding either settles it at its value.
#include <gtest/gtest.h>

#include <QTest>

#include "core/event_loop.h"
#include "presentation/mcp/readiness_charts.h"
#include "testing/event_loop_wait.h"

namespace tolvo {
namespace {

TEST(ReadinessScoreRingTest, FillsInWhenShownMovesOnFromWhatIsDrawnAndSettlesWhenHidden) {
    QWidget host;
    host.resize(200, 200);
    // The host is the ring's parent and deletes it, so the test never does. The score is 80 of
    // 100, a fraction of 0.8.
    auto* ring = new ReadinessScoreRing(80, 100, 140, 10, &host);
    EXPECT_FALSE(ring->isAnimating()) << "nothing moves before the ring is on screen";
    EXPECT_EQ(ring->shownFraction(), 0.0);

    host.show();
    // No event loop has run since show(), so the animation has to start within that call.
    EXPECT_TRUE(ring->isAnimating());
    ASSERT_TRUE(runEventLoopUntil([&] { return !ring->isAnimating(); }, 5000));
    EXPECT_DOUBLE_EQ(ring->shownFraction(), 0.8);

    ring->setScore(20, 100);
    EXPECT_TRUE(ring->isAnimating());
    ASSERT_TRUE(runEventLoopUntil([&] { return ring->shownFraction() < 0.8; }, 5000));
    // A fill restarting from 0 would climb towards 0.2 and stay at or below it. Leaving from 0.8,
    // the first changed frame is still above it.
    EXPECT_GT(ring->shownFraction(), 0.2) << "it leaves from the drawn fraction, not from 0";
    host.hide();
    EXPECT_FALSE(ring->isAnimating());
    EXPECT_DOUBLE_EQ(ring->shownFraction(), 0.2);

    ring->setScore(50, 100);
    EXPECT_FALSE(ring->isAnimating()) << "a hidden ring takes its new score at once";
    EXPECT_DOUBLE_EQ(ring->shownFraction(), 0.5);
    host.show();
    EXPECT_FALSE(ring->isAnimating()) << "shown again, it does not fill in a second time";
}

TEST(ReadinessScoreHistogramTest, BarsStandAtTheirHeightsFirstAndMoveToNewCounts) {
    QWidget host;
    host.resize(300, 150);
    auto* histogram = new ReadinessScoreHistogram({0, 1, 0, 0, 4}, 120, &host);
    histogram->resize(260, 120);
    host.show();
    // Read after the resize and reused to the end, because the widget's size does not change
    // again.
    const double column = histogram->columnHeight();
    EXPECT_FALSE(histogram->isAnimating());
    EXPECT_DOUBLE_EQ(histogram->shownBarHeight(4), column - ReadinessScoreHistogram::kCountSlot);
    // Bars scale to the fullest bin. With counts 1 and 4, the 4 takes the column less the count
    // slot and the 1 takes a quarter of that.
    EXPECT_DOUBLE_EQ(histogram->shownBarHeight(1), (column - ReadinessScoreHistogram::kCountSlot) / 4);
    EXPECT_EQ(histogram->shownBarHeight(0), 0.0);

    histogram->setBins({4, 1, 0, 0, 2});
    EXPECT_TRUE(histogram->isAnimating());
    ASSERT_TRUE(runEventLoopUntil([&] { return histogram->shownBarHeight(0) > 0; }, 5000));
    // The wait ends at the first frame above zero, so the bar is caught on its way to the full
    // height.
    EXPECT_LT(histogram->shownBarHeight(0), histogram->barHeight(0, column)) << "the bar grows over time";
    ASSERT_TRUE(runEventLoopUntil([&] { return !histogram->isAnimating(); }, 5000));
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(histogram->shownBarHeight(i), histogram->barHeight(i, column)) << i;

    // A lone count of 1 is now the fullest bin, so the last bar grows from half height (2 of 4) to
    // full height.
    histogram->setBins({0, 0, 0, 0, 1});
    EXPECT_TRUE(histogram->isAnimating());
    host.hide();
    EXPECT_FALSE(histogram->isAnimating());
    EXPECT_DOUBLE_EQ(histogram->shownBarHeight(4), column - ReadinessScoreHistogram::kCountSlot);
}

}  // namespace
}  // namespace tolvo
