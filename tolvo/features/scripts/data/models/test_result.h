#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "model/json_read.h"

namespace tolvo {

// The outcome of one lumo.test call.
struct TestResult {
    std::string name{};
    bool passed = false;
    std::optional<std::string> error{};
    std::chrono::microseconds duration{0};

    bool operator==(const TestResult&) const = default;
    std::int64_t durationMs() const { return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count(); }
    Json toJson() const;
    // "[PASS] name" or "[FAIL] name: error".
    std::string toString() const;
};

struct TestSummary {
    int total = 0;
    int passed = 0;
    int failed = 0;
    std::chrono::microseconds totalDuration{0};

    static TestSummary fromResults(const std::vector<TestResult>& results);
    // "No tests", or "2/3 tests passed (66.7%)".
    std::string toString() const;
};

}  // namespace tolvo
