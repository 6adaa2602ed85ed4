#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/jsc/engine.h"
#include "internal/lumo/api_records.h"

namespace tolvo::cli::lumo {

// lumo.test and lumo.expect, and the results the tests recorded.
class TestCollector {
public:
    // `timeoutText` is the error a test gets when the time limit ends it.
    explicit TestCollector(std::string timeoutText) : timeoutText_(std::move(timeoutText)) {}

    // Installs lumo.test, then evaluates the prelude that defines lumo.expect.
    // Returns the prelude's error text when it fails.
    std::optional<std::string> Register(jsc::Engine& engine, JSObjectRef lumo);

    std::vector<TestResult> GetResults() const { return results_; }
    void Reset() {
        results_.clear();
        ++generation_;
    }

    // The error of an async test whose promise never settled.
    static constexpr const char* kUnsettledText = "the test's promise did not settle";

private:
    void awaitOutcome(jsc::Engine& engine, JSValueRef returned, std::size_t index,
                      std::chrono::steady_clock::time_point start);

    std::string timeoutText_;
    std::vector<TestResult> results_;
    std::uint64_t generation_ = 0;  // a promise of an earlier script's test settles nothing
};

// The JavaScript text that defines lumo.expect.
extern const char* const kExpectPrelude;

}  // namespace tolvo::cli::lumo
