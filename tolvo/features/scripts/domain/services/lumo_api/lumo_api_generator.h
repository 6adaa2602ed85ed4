#pragma once

#include <string>

#include "features/scripts/data/models/script_context.h"

namespace tolvo {

enum class ScriptExecutionMode { preRequest, postResponse };

inline std::string toString(ScriptExecutionMode mode) {
    return mode == ScriptExecutionMode::preRequest ? "ScriptExecutionMode.preRequest"
                                                   : "ScriptExecutionMode.postResponse";
}

// The prelude of one run: the fixed text that builds `__state`, `console` and `lumo`, and the
// run's values (variables, ids, request, response) as a JSON object that the worker hands
// to the engine as the global `__ctx`.
struct LumoPrelude {
    std::string text;
    std::string contextJson;
};

class LumoAPIGenerator {
public:
    LumoPrelude generatePreScriptAPI(const ScriptExecutionContext& context) const;
    LumoPrelude generatePostScriptAPI(const ScriptExecutionContext& context) const;

    // The values part alone.
    static Json contextValues(const ScriptExecutionContext& context, ScriptExecutionMode mode);

private:
    LumoPrelude generateBaseAPI(const ScriptExecutionContext& context, ScriptExecutionMode mode) const;
};

}  // namespace tolvo
