/*
 * Builds the result of a request run for the different ways it can end, and sums it up as text.
 * The factories copy console lines and the script error out of the combined script results into
 * the top-level fields, then move those results in whole. Readers can therefore use the top-level
 * fields without looking into the pre or post part.
 */
#include "features/scripts/data/models/script_aware_execution_result.h"

namespace tolvo {

// Success means that a response arrived: its status code is not checked here, and a script error
// may still be set.
ScriptAwareExecutionResult ScriptAwareExecutionResult::success(std::optional<CombinedPostScriptResult> post,
                                                               std::optional<CombinedPreScriptResult> pre,
                                                               ResponseWithMetrics response, ScriptDuration duration) {
    ScriptAwareExecutionResult r;
    r.response = std::move(response);
    if (pre) r.consoleOutput = pre->consoleOutput;
    if (post) {
        // Appended after the pre-request lines, so the console reads in the order things ran.
        r.consoleOutput.insert(r.consoleOutput.end(), post->consoleOutput.begin(), post->consoleOutput.end());
        r.testResults = post->testResults;
    }
    // Both errors are copied out before `pre` and `post` are moved from below.
    const auto preError = pre ? pre->error : std::nullopt;
    const auto postError = post ? post->error : std::nullopt;
    r.hasScriptError = preError || postError;
    // If both sides failed, the pre-request error is the one reported, as it came first; the other
    // stays in postScriptResult.
    r.scriptError = preError ? preError : postError;
    r.preScriptResult = std::move(pre);
    r.postScriptResult = std::move(post);
    r.duration = duration;
    return r;
}

// The request's own failure goes into `error`, apart from scriptError, so a run can report both.
// The response stays unset.
ScriptAwareExecutionResult ScriptAwareExecutionResult::requestFailed(std::string error,
                                                                     std::optional<CombinedPreScriptResult> pre,
                                                                     ScriptDuration duration) {
    ScriptAwareExecutionResult r;
    if (pre) {
        r.consoleOutput = pre->consoleOutput;
        r.hasScriptError = pre->error.has_value();
        r.scriptError = pre->error;
    }
    r.preScriptResult = std::move(pre);
    r.error = std::move(error);
    r.phase = RequestExecutionPhase::sendingRequest;
    r.duration = duration;
    return r;
}

ScriptAwareExecutionResult ScriptAwareExecutionResult::preScriptFailed(CombinedPreScriptResult pre,
                                                                       ScriptDuration duration) {
    ScriptAwareExecutionResult r;
    r.consoleOutput = pre.consoleOutput;
    // Set without looking at pre.error, so the result counts as a script failure even if no error
    // object came along.
    r.hasScriptError = true;
    r.scriptError = pre.error;
    r.preScriptResult = std::move(pre);
    r.phase = RequestExecutionPhase::executingPreScript;
    r.duration = duration;
    return r;
}

// Carries no script results or console lines; the caller names the phase that was reached.
ScriptAwareExecutionResult ScriptAwareExecutionResult::unexpected(std::string error, ScriptDuration duration,
                                                                  RequestExecutionPhase phase) {
    ScriptAwareExecutionResult r;
    r.error = std::move(error);
    r.phase = phase;
    r.duration = duration;
    return r;
}

int ScriptAwareExecutionResult::passedTestCount() const {
    int n = 0;
    for (const auto& t : testResults) n += t.passed ? 1 : 0;
    return n;
}

std::string ScriptAwareExecutionResult::toString() const {
    // Only a status from 200 to 299 counts as success, so a 302 or a missing response prints
    // "failed".
    const bool ok = response && response->statusCode >= 200 && response->statusCode <= 299;
    std::string out = std::string("ScriptAwareExecutionResult(status: ") + (ok ? "success" : "failed") +
                      ", duration: " + std::to_string(wholeMilliseconds(duration)) + "ms";
    // With 2 of 3 tests passed in 120 ms on a 200 response, the text is
    // "ScriptAwareExecutionResult(status: success, duration: 120ms, tests: 2/3)".
    if (hasTests()) out += ", tests: " + std::to_string(passedTestCount()) + "/" + std::to_string(testResults.size());
    // Independent of the status: a 200 whose script threw prints both "success" and "hasErrors:
    // true".
    if (hasScriptError || error) out += ", hasErrors: true";
    return out + ")";
}

}  // namespace tolvo
