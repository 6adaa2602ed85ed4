#pragma once

// Real-number sort positions among siblings (tree nodes, variable rows). Each
// new position is shifted by a small per-user offset, so that two users who
// insert at the same place at the same time get different positions.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tolvo {

struct PositionResult {
    double position = 0;
    bool rebalanced = false;
    // Present only when rebalanced: the new position of every item of the
    // given list, keyed by its index in that list.
    std::optional<std::map<std::size_t, double>> rebalancedPositions{};
};

class FractionalIndex {
public:
    // (|user id| mod 100000, 1 in place of 0) / 100000.
    static double userOffset(std::int64_t userId);
    static double appendPosition(std::optional<double> lastPosition, std::int64_t userId);
    static double prependPosition(double firstPosition, std::int64_t userId);
    static double between(double previous, double next, std::int64_t userId);

    // The position for an item inserted at `index` among `positions` (display
    // order), renumbering the siblings first when they are too close, too
    // small or not finite.
    static PositionResult atIndexWithRebalance(std::ptrdiff_t index, const std::vector<double>& positions,
                                               std::int64_t userId);
    static double atIndex(std::ptrdiff_t index, const std::vector<double>& positions, std::int64_t userId);

    // Two sorted neighbours closer than 1e-10.
    static bool needsRebalancingInList(const std::vector<double>& positions);
    // A position below 0.1.
    static bool needsSanitization(const std::vector<double>& positions);

    // The signed-in user's id as the process-wide session holds it, 0 when nobody is signed in.
    static std::int64_t currentUserId();
};

}  // namespace tolvo
