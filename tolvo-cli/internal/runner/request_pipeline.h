#pragma once

// One request of a run, from its stored form to its result: variables resolved, its scripts and
// those above it run, sent, its tests read. The runner (runner.h) runs requests through it one by
// one or several at once; it needs nothing of the runner.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "internal/config/run_payload.h"
#include "internal/http/cookie_jar.h"
#include "internal/http/transfer.h"
#include "internal/logger/logger.h"
#include "internal/lumo/runtime.h"
#include "internal/records/run_records.h"
#include "internal/template/template.h"

namespace tolvo::cli::runner {

// Where the values of a run's variables come from, for the message that names a missing one.
enum class VariableHelp {
    payload,      // the payload's own maps, as the desktop application writes them
    commandLine,  // a directory or preset run: --var, TOLVO_VAR_<NAME>, .env
    varFlag,      // a single request file: --var, or the --env file
};

// Settings the payload does not carry.
struct RunSettings {
    std::size_t maxResponseBytes = http::kDefaultMaxBodyBytes;
    lumo::RuntimeOptions scripts;
    VariableHelp variableHelp = VariableHelp::payload;
};

// What one request's pipeline needs besides the request itself.
struct PipelineEnv {
    // The request's variables (RunScopes::of); a runtime shared by the run is set to them first.
    const templating::Variables* runVariables = nullptr;
    lumo::Runtime* runtime = nullptr;  // nullptr: no scripts run
    // Why no script runtime could be made, when none could: each request whose scripts would
    // run fails with it instead of going out as if it had none.
    const std::string* scriptsUnavailable = nullptr;
    const config::ScriptPair* collectionScripts = nullptr;
    // The scripts of the folders above the request that have any, outermost first.
    std::vector<const config::FolderScript*> folderScripts;
    bool parallel = false;  // only the request's own scripts, fewer debug lines
    http::CookieJar* jar = nullptr;
    http::Connection* connection = nullptr;  // the running thread's
    logger::Logger* log = nullptr;
    const RunSettings* settings = nullptr;
    std::string filesRoot;  // InputPayload::filesRoot
    // The run's stop (RunContext): the request under way ends as cancelled when it is set.
    const std::atomic<bool>* cancelled = nullptr;
};

RequestResult executeRequest(int index, const config::Request& request, const PipelineEnv& env);

}  // namespace tolvo::cli::runner
