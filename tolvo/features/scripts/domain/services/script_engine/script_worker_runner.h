#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvo {

// What the engine hands to the runner: the user's script, the prelude that builds `lumo`,
// the values the prelude reads (a JSON object text, put into the global `__ctx` as a value,
// never pasted into source text) and the time limit of the whole run.
struct ScriptWorkerRequest {
    std::string script;
    std::string apiText;
    std::string contextJson = "{}";
    std::int64_t timeoutMs = 30000;
};

struct ScriptWorkerResult {
    std::optional<std::string> stateJson;
    bool isScriptError = false;
    std::optional<std::string> errorMessage;
    bool timedOut = false;
};

// Runs one script on a worker thread ("script-executor") in a fresh engine instance: sandbox,
// host bridges, prelude, script, then the run state as JSON text. Workers are kept from one
// script to the next with their engine VM, which keeps most of an engine's start-up (and the
// prelude's compiled code); every script still gets a global object of its own, so none sees
// another's globals, prototypes or variables. Blocks the caller until the reply or the time
// limit; never throws.
ScriptWorkerResult runScriptInWorker(const ScriptWorkerRequest& request);

inline constexpr const char* kWorkerErrorPrefix = "Script worker error: ";

}  // namespace tolvo
