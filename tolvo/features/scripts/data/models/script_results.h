#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "features/scripts/data/models/console_entry.h"
#include "features/scripts/data/models/ordered_text_map.h"
#include "features/scripts/data/models/script_error.h"
#include "features/scripts/data/models/test_result.h"
#include "features/scripts/data/models/variable_persistence_scope.h"

namespace tolvo {

// The request parts a script changed; each present when the script's state carried it.
struct ModifiedRequest {
    std::optional<std::string> url{};
    std::optional<std::string> method{};
    std::optional<OrderedTextMap> headers{};
    std::optional<std::string> body{};
    std::optional<OrderedTextMap> queryParams{};
    // Names the scripts removed: headers compared without case, parameters exactly. The request's
    // own rows of these names are not sent.
    std::vector<std::string> removedHeaders{};
    std::vector<std::string> removedParams{};

    bool operator==(const ModifiedRequest&) const = default;
    bool anyPresent() const {
        return url || method || headers || body || queryParams || !removedHeaders.empty() || !removedParams.empty();
    }
    // "ModifiedRequest(url, headers)".
    std::string toString() const;
};

// An auth as a script set it: a script-side kind ("bearer", "api-key", ...) and its fields.
struct ModifiedAuth {
    std::optional<std::string> authType{};
    std::optional<OrderedTextMap> authData{};
    std::optional<bool> disableInherit{};

    bool operator==(const ModifiedAuth&) const = default;
};

// The body kind ("raw", "formData", "urlEncoded", "graphql", "none") and content type a script chose.
struct ModifiedBody {
    std::optional<std::string> bodyType{};
    std::optional<std::string> contentType{};

    bool operator==(const ModifiedBody&) const = default;
};

// Variables to keep, by scope, in the order runtime, environment, collection, folder, request.
using PersistedVariables = std::vector<std::pair<VariablePersistenceScope, OrderedTextMap>>;

using ScriptDuration = std::chrono::microseconds;

inline std::int64_t wholeMilliseconds(ScriptDuration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// What one pre-request script did.
struct PreScriptResult {
    OrderedTextMap modifiedVariables{};
    PersistedVariables persistedVariables{};
    std::optional<ModifiedRequest> modifiedRequest{};
    std::optional<ModifiedAuth> modifiedAuth{};
    std::optional<ModifiedAuth> collectionAuth{};
    std::optional<ModifiedAuth> folderAuth{};
    std::optional<ModifiedBody> modifiedBody{};
    std::vector<ConsoleEntry> consoleOutput{};
    std::optional<ScriptError> error{};
    ScriptDuration duration{0};

    bool operator==(const PreScriptResult&) const = default;

    static PreScriptResult empty() { return {}; }
    static PreScriptResult failure(ScriptError error, ScriptDuration duration) {
        PreScriptResult r;
        r.error = std::move(error);
        r.duration = duration;
        return r;
    }
    PreScriptResult copyWith(ScriptError newError) const {
        PreScriptResult r = *this;
        r.error = std::move(newError);
        return r;
    }
    bool success() const { return !error; }
    std::int64_t durationMs() const { return wholeMilliseconds(duration); }
    bool hasModifications() const;
    std::string toString() const;
};

// What one post-response script did.
struct PostScriptResult {
    OrderedTextMap modifiedVariables{};
    PersistedVariables persistedVariables{};
    std::vector<TestResult> testResults{};
    std::vector<ConsoleEntry> consoleOutput{};
    std::optional<ScriptError> error{};
    ScriptDuration duration{0};

    bool operator==(const PostScriptResult&) const = default;

    static PostScriptResult failure(ScriptError error, ScriptDuration duration = ScriptDuration{0}) {
        PostScriptResult r;
        r.error = std::move(error);
        r.duration = duration;
        return r;
    }
    PostScriptResult copyWith(ScriptError newError) const {
        PostScriptResult r = *this;
        r.error = std::move(newError);
        return r;
    }
    bool success() const { return !error; }
    int passedTests() const;
    std::int64_t durationMs() const { return wholeMilliseconds(duration); }
    std::string toString() const;
};

}  // namespace tolvo
