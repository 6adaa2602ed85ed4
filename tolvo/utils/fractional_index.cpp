#include "utils/fractional_index.h"

#include <algorithm>
#include <cmath>

#include "core/auth/user_session_manager.h"

namespace tolvo {
namespace {

constexpr double kMinimumGap = 1e-10;
constexpr double kSmallestPosition = 0.1;
constexpr std::uint64_t kOffsetModulus = 100000;

bool anyNotFinite(const std::vector<double>& positions) {
    return std::ranges::any_of(positions, [](double p) { return !std::isfinite(p); });
}

}  // namespace

double FractionalIndex::userOffset(std::int64_t userId) {
    std::uint64_t magnitude =
        userId < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(userId) : static_cast<std::uint64_t>(userId);
    std::uint64_t remainder = magnitude % kOffsetModulus;
    if (remainder == 0) remainder = 1;
    return static_cast<double>(remainder) / static_cast<double>(kOffsetModulus);
}

double FractionalIndex::appendPosition(std::optional<double> lastPosition, std::int64_t userId) {
    return lastPosition.value_or(0) + 1 + userOffset(userId);
}

double FractionalIndex::prependPosition(double firstPosition, std::int64_t userId) {
    double offset = userOffset(userId);
    if (firstPosition > 0 || std::isnan(firstPosition)) return firstPosition / 2 + offset;
    return firstPosition - 1 + offset;
}

double FractionalIndex::between(double previous, double next, std::int64_t userId) {
    double base = (previous < next || std::isnan(previous) || std::isnan(next)) ? (previous + next) / 2
                                                                                : std::max(previous, next) + 1;
    return base + userOffset(userId) / static_cast<double>(kOffsetModulus);
}

bool FractionalIndex::needsSanitization(const std::vector<double>& positions) {
    return std::ranges::any_of(positions, [](double p) { return p < kSmallestPosition; });
}

bool FractionalIndex::needsRebalancingInList(const std::vector<double>& positions) {
    if (positions.size() < 2) return false;
    std::vector<double> sorted = positions;
    std::ranges::stable_sort(sorted, [](double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); });
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (std::fabs(sorted[i] - sorted[i - 1]) < kMinimumGap) return true;
    return false;
}

PositionResult FractionalIndex::atIndexWithRebalance(std::ptrdiff_t index, const std::vector<double>& positions,
                                                     std::int64_t userId) {
    double offset = userOffset(userId);
    if (positions.empty()) return {1 + offset, false, std::nullopt};

    PositionResult result;
    std::vector<double> working = positions;
    // A position that is not finite would make every neighbour computed from
    // it unusable, so it is renumbered like a position that is too small.
    if (needsSanitization(positions) || needsRebalancingInList(positions) || anyNotFinite(positions)) {
        std::map<std::size_t, double> renumbered;
        for (std::size_t i = 0; i < working.size(); ++i)
            renumbered[i] = working[i] = static_cast<double>(i + 1) + offset;
        result.rebalanced = true;
        result.rebalancedPositions = std::move(renumbered);
    }

    auto count = static_cast<std::ptrdiff_t>(working.size());
    std::ptrdiff_t at = std::clamp<std::ptrdiff_t>(index, 0, count);
    if (at == 0)
        result.position = prependPosition(working.front(), userId);
    else if (at == count)
        result.position = appendPosition(working.back(), userId);
    else
        result.position =
            between(working[static_cast<std::size_t>(at - 1)], working[static_cast<std::size_t>(at)], userId);
    return result;
}

double FractionalIndex::atIndex(std::ptrdiff_t index, const std::vector<double>& positions, std::int64_t userId) {
    return atIndexWithRebalance(index, positions, userId).position;
}

std::int64_t FractionalIndex::currentUserId() {
    return UserSessionManager::instance().currentUserId().value_or(0);
}

}  // namespace tolvo
