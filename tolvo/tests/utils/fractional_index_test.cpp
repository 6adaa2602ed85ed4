/*
 * Pins down the arithmetic that gives list items fractional sort positions, using tables of inputs
 * and expected numbers. The tests move from the per-user offset, through placing before, after and
 * between neighbours, to placing at an index, which combines those steps and first renumbers a
 * list whose positions are unusable. Expected positions include the user's offset, so changing its
 * formula breaks the placement tests as well. The last test changes the process-wide session and
 * puts it back to no user.
 */
#include "utils/fractional_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/auth/user_session_manager.h"

namespace tolvo {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FractionalIndexTest, UserOffset) {
    struct Case {
        std::int64_t user;
        double offset;
    };
    // The offset is the last five decimal digits of the id's magnitude over 100000, with 0
    // replaced by 1 so that it is not zero: 123456 gives 0.23456, and 100000 gives 0.00001 just as
    // 0 does. The smallest int64 ends in 75808 and has no positive counterpart in its type, so it
    // covers the overflow case.
    const Case cases[] = {{0, 0.00001},      {123456, 0.23456}, {-7, 0.00007},
                          {100000, 0.00001}, {99999, 0.99999},  {std::numeric_limits<std::int64_t>::min(), 0.75808}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(FractionalIndex::userOffset(c.user), c.offset) << c.user;
}

TEST(FractionalIndexTest, AppendPrependBetween) {
    EXPECT_DOUBLE_EQ(FractionalIndex::appendPosition(std::nullopt, 0), 1.00001);
    EXPECT_DOUBLE_EQ(FractionalIndex::appendPosition(3.0, 42), 4.00042);
    // A positive first position is halved, 1.0 / 2 + 0.00001, while zero or a negative one moves
    // down a whole step: -2.0 - 1 + 0.00001 = -2.99999.
    EXPECT_DOUBLE_EQ(FractionalIndex::prependPosition(1.0, 0), 0.50001);
    EXPECT_DOUBLE_EQ(FractionalIndex::prependPosition(0.0, 0), -0.99999);
    EXPECT_DOUBLE_EQ(FractionalIndex::prependPosition(-2.0, 0), -2.99999);
    // The midpoint takes the offset scaled down by another 100000, 1.5 + 1e-10, so it barely
    // shifts within a narrow gap. Equal or reversed neighbours leave no room between them, so the
    // result is left + 1 plus the same tiny amount.
    EXPECT_DOUBLE_EQ(FractionalIndex::between(1.0, 2.0, 0), 1.5000000001);
    EXPECT_DOUBLE_EQ(FractionalIndex::between(2.0, 2.0, 0), 3.0000000001);
    EXPECT_DOUBLE_EQ(FractionalIndex::between(3.0, 2.0, 0), 4.0000000001);
}

TEST(FractionalIndexTest, RebalancingAndSanitizationChecks) {
    struct Case {
        std::vector<double> positions;
        bool rebalance;
        bool sanitize;
    };
    // The two checks answer separately, and lists holding NaN pass both as false, so neither check
    // alone tells that a list is usable.
    const Case cases[] = {
        {{1.0, 1.0}, true, false},
        {{1.0, 1.0 + 5e-11}, true, false},
        {{2.0, 1.0, 2.0}, true, false},  // compared after sorting
        {{1.0, 2.0, 3.0}, false, false},
        {{1.0}, false, false},
        {{}, false, false},
        {{0.05, 2.0}, false, true},
        {{-kInf, 2.0}, false, true},
        {{kNan, 2.0}, false, false},
        {{kNan, kNan}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FractionalIndex::needsRebalancingInList(c.positions), c.rebalance);
        EXPECT_EQ(FractionalIndex::needsSanitization(c.positions), c.sanitize);
    }
}

TEST(FractionalIndexTest, AtIndexPlacesAndClamps) {
    const std::vector<double> positions{1.0, 2.0, 3.0};
    struct Case {
        std::ptrdiff_t index;
        double expected;
    };
    // Index 0 and below prepend to 1.0, indexes 1 and 2 fall between neighbours, and the list size
    // or anything beyond appends to 3.0.
    const Case cases[] = {{0, 0.50001},      {-3, 0.50001}, {1, 1.5000000001},
                          {2, 2.5000000001}, {3, 4.00001},  {10, 4.00001}};
    for (const Case& c : cases) {
        PositionResult result = FractionalIndex::atIndexWithRebalance(c.index, positions, 0);
        EXPECT_DOUBLE_EQ(result.position, c.expected) << c.index;
        EXPECT_FALSE(result.rebalanced);
        EXPECT_FALSE(result.rebalancedPositions);
        EXPECT_EQ(FractionalIndex::atIndex(c.index, positions, 0), result.position);
    }
    PositionResult empty = FractionalIndex::atIndexWithRebalance(0, {}, 42);
    EXPECT_DOUBLE_EQ(empty.position, 1.00042);
    EXPECT_FALSE(empty.rebalanced);
}

TEST(FractionalIndexTest, RenumbersInListOrderBeforePlacing) {
    struct Case {
        std::vector<double> positions;
        std::ptrdiff_t index;
    };
    // Too small, too close, and not finite: all renumber 1 + o, 2 + o, ... in the given order.
    const Case cases[] = {{{0.05, 2.0}, 1}, {{3.0, 3.0}, 1}, {{kNan, 2.0}, 1}, {{1.0, kInf}, 1}};
    // User 7 gives 0.00007, so each list becomes 1.00007 and 2.00007, and index 1 lands at 1.50007
    // + 7e-10.
    const double o = FractionalIndex::userOffset(7);
    for (const Case& c : cases) {
        PositionResult result = FractionalIndex::atIndexWithRebalance(c.index, c.positions, 7);
        ASSERT_TRUE(result.rebalanced);
        ASSERT_TRUE(result.rebalancedPositions);
        EXPECT_EQ(*result.rebalancedPositions, (std::map<std::size_t, double>{{0, 1 + o}, {1, 2 + o}}));
        EXPECT_DOUBLE_EQ(result.position, FractionalIndex::between(1 + o, 2 + o, 7));
        EXPECT_TRUE(std::isfinite(result.position));
    }
    // Renumbering follows the given order, not the sorted one.
    PositionResult unsorted = FractionalIndex::atIndexWithRebalance(3, {5.0, 0.01, 5.0}, 0);
    EXPECT_EQ(unsorted.rebalancedPositions->at(0), 1.00001);
    EXPECT_EQ(unsorted.rebalancedPositions->at(2), 3.00001);
    // Index 3 is the end of the list, so the result is the renumbered last position plus a step
    // and the offset: 3.00001 + 1.00001.
    EXPECT_DOUBLE_EQ(unsorted.position, 4.00002);
}

TEST(FractionalIndexTest, CurrentUserIdComesFromTheSession) {
    UserSessionManager& session = UserSessionManager::instance();
    session.clear();
    EXPECT_EQ(FractionalIndex::currentUserId(), 0);
    session.setCurrentUserId(77);
    EXPECT_EQ(FractionalIndex::currentUserId(), 77);
    session.setCurrentUserId(0);
    EXPECT_EQ(FractionalIndex::currentUserId(), 0);
    session.clear();
    EXPECT_EQ(FractionalIndex::currentUserId(), 0);

    // The one the composition root installs is the one asked.
    UserSessionManager installed;
    installed.setCurrentUserId(-123456);
    UserSessionManager::install(&installed);
    EXPECT_EQ(FractionalIndex::currentUserId(), -123456);
    // The installed session is a local object, so it must be uninstalled before it goes out of
    // scope.
    UserSessionManager::install(nullptr);
    EXPECT_EQ(FractionalIndex::currentUserId(), 0);
}

}  // namespace
}  // namespace tolvo
