/*
 * Holds the result of each script together with where it came from, and the merged outcome for a
 * whole chain of scripts. The static combine functions build the merged structs from a list of
 * sourced results in run order; an empty list gives a default-constructed value.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "features/scripts/data/models/script_results.h"

namespace tolvo {

struct PreScriptResultWithSource {
    ScriptSource source = ScriptSource::request;
    std::int64_t nodeId = 0;
    PreScriptResult result{};
    bool operator==(const PreScriptResultWithSource&) const = default;
};

struct PostScriptResultWithSource {
    ScriptSource source = ScriptSource::request;
    std::int64_t nodeId = 0;
    PostScriptResult result{};
    bool operator==(const PostScriptResultWithSource&) const = default;
};

// The pre-request scripts of one hierarchy, merged in run order.
struct CombinedPreScriptResult {
    std::vector<PreScriptResultWithSource> results{};
    // A later script's value replaces an earlier one, but the name keeps the place where it was
    // first set.
    OrderedTextMap modifiedVariables{};
    std::optional<ModifiedRequest> modifiedRequest{};
    std::optional<ModifiedAuth> modifiedAuth{};
    std::optional<ModifiedBody> modifiedBody{};
    std::vector<ConsoleEntry> consoleOutput{};
    std::optional<ScriptError> error{};
    ScriptDuration totalDuration{0};

    // Compares console entries with their timestamps and also the durations, so two runs with the
    // same effect can still be unequal.
    bool operator==(const CombinedPreScriptResult&) const = default;
    // Output and errors do not count: a script that only logs or throws leaves this false.
    bool hasModifications() const {
        return !modifiedVariables.empty() || modifiedRequest || modifiedAuth || modifiedBody;
    }
    static CombinedPreScriptResult combine(const std::vector<PreScriptResultWithSource>& results);
};

// The post-response scripts of one hierarchy, merged in run order (request first).
struct CombinedPostScriptResult {
    std::vector<PostScriptResultWithSource> results{};
    OrderedTextMap modifiedVariables{};
    // In run order and without dropping repeats, so two scripts may both contribute a test of the
    // same name.
    std::vector<TestResult> testResults{};
    std::vector<ConsoleEntry> consoleOutput{};
    std::optional<ScriptError> error{};
    ScriptDuration totalDuration{0};

    bool operator==(const CombinedPostScriptResult&) const = default;
    static CombinedPostScriptResult combine(const std::vector<PostScriptResultWithSource>& results);
};

}  // namespace tolvo
