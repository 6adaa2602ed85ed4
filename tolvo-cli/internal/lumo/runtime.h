#pragma once

#include <chrono>
#include <expected>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/jsc/engine.h"
#include "internal/logger/logger.h"
#include "internal/lumo/script_api.h"
#include "internal/lumo/variable_store.h"
#include "internal/records/api_records.h"

namespace tolvo::cli::lumo {

class Runtime;
// Installs what the lumo API needs of the program on a new runtime's engine.
std::expected<std::unique_ptr<Runtime>, std::string> InjectAll(std::unique_ptr<Runtime> runtime);

inline constexpr std::chrono::seconds kScriptTimeLimit{30};

struct RuntimeOptions {
    // How long one script text may run before it is interrupted.
    std::chrono::duration<double> timeLimit = kScriptTimeLimit;
    // The engine VM of the thread that makes the runtime, shared by the runtimes it makes one
    // after another (each still has globals of its own); nullptr: a VM of the runtime's own.
    const jsc::ContextGroup* group = nullptr;
};

// One script sandbox: a JavaScriptCore context in which each script of a request finds the
// lumo object the desktop application gives its scripts (the same prelude), made once for the
// runtime and begun for each script with the request, the response and the variables as they
// stand (a request object and a response object of the script's own). Each script runs as in a
// fresh engine of its own, as Send runs it: its top-level `let`, `const` and `class` live in a
// block of its own, and after a script that may leave anything else behind (a `var` or a
// function declared at its top, an assignment to a global, a change of a shared object: what
// LeavesRuntimeUnchanged cannot rule out, or a time-out) the next script gets a new context of
// the same VM, with the lumo object made again. What scripts share goes through the variables.
// Owned by one runner thread at a time.
class Runtime {
public:
    Runtime(VariableMap variables, std::ostream* writer, RuntimeOptions options);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The error text ("pre-script error: ..." / "post-script error: ...") on failure. What the
    // script did before it failed stays.
    std::optional<std::string> ExecutePreScript(std::string_view script);
    std::optional<std::string> ExecutePostScript(std::string_view script, const ResponseData& response);
    // The request the next pre-request scripts see and change; their changes go into `modifier`
    // and into what the scripts after them see.
    void RegisterRequest(std::shared_ptr<RequestModifier> modifier, ScriptRequest request);
    // The request as it was sent, which post-response scripts see.
    void RequestSent(ScriptRequest request) { sent_ = std::move(request); }

    void ResetTests() { tests_.clear(); }
    // A new request on a runtime that a whole run shares: its tests and kept variables start
    // empty, and the console lines of the requests before, echoed as they came, are not kept for
    // the rest of the run.
    void BeginRequest() {
        tests_.clear();
        console_.clear();
        variables_.BeginRequest();
    }
    // Puts a runtime that served a request back as a fresh one starts: the given variables and
    // nothing modified, no tests or console lines, and the last match of regular expressions
    // empty (the context itself is made anew before the next script when a script may have left
    // anything in it).
    void StartOver(VariableMap variables);
    // The variables of the next request of a run that shares the runtime: `variables` (the scopes
    // that request lies in) with what the run's scripts set and removed so far laid over them.
    void UseVariables(VariableMap variables);
    // A script ran into the time limit since the runtime was made or last started over.
    bool TimedOut() const { return timedOut_; }
    VariableMap GetAllVariables() const { return variables_.GetAllVariables(); }
    VariableMap GetModifiedVariables() const { return variables_.GetModifiedVariables(); }
    std::map<std::string, VariableMap> GetScopedVariables() const { return variables_.GetScopedVariables(); }
    std::vector<TestResult> GetTestResults() const { return tests_; }
    // The console lines of the current request, as echoed: "[LEVEL] message", a log line as its
    // message alone.
    const std::vector<std::string>& GetConsoleOutput() const { return console_; }

    // Evaluates one script text under the time limit.
    std::optional<std::string> runWithTimeout(std::string_view script);
    // How many contexts the runtime has made (the first included): a script that may leave
    // something behind makes the next script's context anew.
    int ContextsMade() const { return contextsMade_; }

    // The script as it is evaluated: its top-level `let`, `const` and `class` in a block of its
    // own, a "use strict" that opens it kept ahead of the block, where it makes the script strict.
    static std::string ownScope(std::string_view script);

private:
    friend std::expected<std::unique_ptr<Runtime>, std::string> InjectAll(std::unique_ptr<Runtime> runtime);
    std::optional<std::string> execute(std::string_view script, bool post, const ResponseData* response);
    // Makes the lumo object and the runtime's own engine values in the current engine.
    std::optional<std::string> prepareEngine();
    // A new context of the VM in place of one a script may have left something in.
    std::optional<std::string> renewEngine();
    void releaseEngineValues();
    // Whether running `script` can leave nothing behind (LeavesRuntimeUnchanged, its last
    // answer kept: a run's requests often share a script).
    bool leavesNothing(std::string_view script);
    void takeState(const std::string& stateJson, bool post);
    void writeConsole(const std::string& level, const std::string& message);

    void makeVariablesObject();

    RuntimeOptions options_;
    std::string timeoutText_;
    // The VM of the runtime's contexts when the options give none.
    std::unique_ptr<jsc::ContextGroup> ownGroup_;
    std::unique_ptr<jsc::Engine> engine_;
    int contextsMade_ = 1;
    bool spoiled_ = false;  // the last script may have left something in the context
    std::string checkedScript_;
    bool checkedLeavesNothing_ = false;
    // The live variables as the scripts' object (`__ctx.variables`): the prelude changes it as
    // scripts set and unset, as the store does from their state, so no script has to be handed
    // every variable of a long run again.
    JSObjectRef variablesObject_ = nullptr;
    JSObjectRef clearLastMatch_ = nullptr;  // made at the first StartOver, kept alive
    // The functions the lumo prelude made once for the runtime, called around each script (see
    // common/lumo/prelude.h).
    JSObjectRef begin_ = nullptr;
    JSObjectRef beginWithValues_ = nullptr;
    JSObjectRef taken_ = nullptr;
    // The texts the context of later scripts will hold again, made engine values once.
    std::unique_ptr<KeptValues> kept_;
    bool timedOut_ = false;
    std::ostream* writer_;
    VariableStore variables_;
    std::vector<TestResult> tests_;
    std::vector<std::string> console_;
    ScriptRequest current_;
    std::optional<ScriptRequest> sent_;
    std::shared_ptr<RequestModifier> modifier_ = std::make_shared<RequestModifier>();
    std::shared_ptr<logger::Logger> log_ = logger::Nop();
};

// A fresh runtime with its own copy of the variables; console lines are echoed
// to `writer` when given.
std::expected<std::unique_ptr<Runtime>, std::string> NewRuntime(const VariableMap& variables, std::ostream* writer,
                                                                RuntimeOptions options = {});

}  // namespace tolvo::cli::lumo
