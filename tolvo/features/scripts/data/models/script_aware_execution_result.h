/*
 * Carries the outcome of one scripted send as a single value. The factories differ in what they
 * demand: success needs a response, preScriptFailed needs a pre-script result, and requestFailed
 * accepts a run that has none.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "features/scripts/data/models/combined_script_results.h"
#include "features/scripts/data/models/request_execution_phase.h"
#include "network/response_with_metrics.h"

namespace tolvo {

// The outcome of sending one request with the scripts of its hierarchy.
struct ScriptAwareExecutionResult {
    // Empty until set, so test it before reading; requestFailed, preScriptFailed and unexpected
    // take no response argument.
    std::optional<ResponseWithMetrics> response{};
    std::optional<CombinedPreScriptResult> preScriptResult{};
    std::optional<CombinedPostScriptResult> postScriptResult{};
    std::vector<ConsoleEntry> consoleOutput{};
    std::vector<TestResult> testResults{};
    // Counted in microseconds; wholeMilliseconds turns 1999 into 1.
    ScriptDuration duration{0};
    bool hasScriptError = false;
    std::optional<ScriptError> scriptError{};
    // Plain text, kept apart from the ScriptError above; requestFailed and unexpected take such a
    // text.
    std::optional<std::string> error{};
    std::optional<RequestExecutionPhase> phase{};

    static ScriptAwareExecutionResult success(std::optional<CombinedPostScriptResult> post,
                                              std::optional<CombinedPreScriptResult> pre, ResponseWithMetrics response,
                                              ScriptDuration duration);
    static ScriptAwareExecutionResult requestFailed(std::string error, std::optional<CombinedPreScriptResult> pre,
                                                    ScriptDuration duration);
    static ScriptAwareExecutionResult preScriptFailed(CombinedPreScriptResult pre, ScriptDuration duration);
    // A run that failed outside the scripts and the send.
    static ScriptAwareExecutionResult unexpected(std::string error, ScriptDuration duration,
                                                 RequestExecutionPhase phase = RequestExecutionPhase::error);

    // Looks only at the count, so a run whose tests all failed still gives true.
    bool hasTests() const { return !testResults.empty(); }
    int passedTestCount() const;
    std::string toString() const;
};

}  // namespace tolvo
