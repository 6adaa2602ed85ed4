/*
 * Turns single test outcomes into JSON and readable text, and folds a list of them into the counts
 * and total duration that a summary prints.
 */
#include "features/scripts/data/models/test_result.h"

#include <cstdio>

namespace tolvo {

Json TestResult::toJson() const {
    Json out{{"name", name}, {"passed", passed}};
    if (error) out["error"] = *error;
    out["durationMs"] = durationMs();
    return out;
}

std::string TestResult::toString() const {
    std::string out = (passed ? "[PASS] " : "[FAIL] ") + name;
    if (error) out += ": " + *error;
    return out;
}

TestSummary TestSummary::fromResults(const std::vector<TestResult>& results) {
    TestSummary s;
    s.total = static_cast<int>(results.size());
    for (const auto& r : results) {
        if (r.passed) ++s.passed;
        s.totalDuration += r.duration;
    }
    // Derived rather than counted, so passed plus failed equals total.
    s.failed = s.total - s.passed;
    return s;
}

std::string TestSummary::toString() const {
    if (total == 0) return "No tests";
    char percentage[32];
    // The 100.0 forces floating-point division: 2 of 3 gives 66.666..., printed as 66.7. The check
    // above keeps total from being zero here.
    std::snprintf(percentage, sizeof percentage, "%.1f", passed * 100.0 / total);
    return std::to_string(passed) + "/" + std::to_string(total) + " tests passed (" + percentage + "%)";
}

}  // namespace tolvo
