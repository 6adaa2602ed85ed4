#pragma once

#include <chrono>

namespace tolvo {

// The switches of one scripted run.
struct ScriptExecutionConfig {
    bool enablePreRequestScripts = true;
    bool enablePostResponseScripts = true;
    bool failOnPreRequestScriptError = false;
    bool failOnPostResponseScriptError = false;
    std::chrono::milliseconds timeout{30000};  // the limit of each single script
    bool skipParentScripts = false;

    bool operator==(const ScriptExecutionConfig&) const = default;
    ScriptExecutionConfig copyWith(bool skipParents) const {
        ScriptExecutionConfig c = *this;
        c.skipParentScripts = skipParents;
        return c;
    }
};

}  // namespace tolvo
