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
#include "internal/lumo/api_records.h"
#include "internal/lumo/console_capture.h"
#include "internal/lumo/script_api.h"
#include "internal/lumo/test_collector.h"
#include "internal/lumo/variable_store.h"

namespace tolvo::cli::lumo {

class Runtime;
// Installs the lumo API on a new runtime's engine.
std::expected<std::unique_ptr<Runtime>, std::string> InjectAll(std::unique_ptr<Runtime> runtime);

inline constexpr std::chrono::seconds kScriptTimeLimit{30};

struct RuntimeOptions {
    // How long one script text may run before it is interrupted.
    std::chrono::duration<double> timeLimit = kScriptTimeLimit;
    // The engine VM of the thread that makes the runtime, shared by the runtimes it makes one
    // after another (each still has globals of its own); nullptr: a VM of the runtime's own.
    const jsc::ContextGroup* group = nullptr;
    // The runtime serves a single request (a parallel worker makes one per request): its request
    // and response objects are then built directly, which costs less than first setting up the
    // script functions a runtime that serves many requests builds them with.
    bool oneRequest = false;
};

// One script sandbox: a fresh JavaScriptCore context with the lumo API.
// Owned by one runner thread at a time.
class Runtime {
public:
    Runtime(VariableMap variables, std::ostream* writer, RuntimeOptions options);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The error text ("pre-script error: ..." / "post-script error: ...") on failure.
    std::optional<std::string> ExecutePreScript(std::string_view script);
    std::optional<std::string> ExecutePostScript(std::string_view script, const ResponseData& response);
    void RegisterRequest(std::shared_ptr<RequestModifier> modifier, const std::string& url, const std::string& method,
                         const std::string& body);

    void ResetTests() { tests_.Reset(); }
    // A new request on a runtime that a whole run shares: its tests start empty, and the console
    // lines of the requests before, echoed as they came, are not kept for the rest of the run.
    void BeginRequest() {
        tests_.Reset();
        console_.Clear();
    }
    // Puts a runtime that served a request back as a fresh one starts: the given variables and
    // nothing modified, no tests, console lines or scratch variables, no request or response
    // object, and the last match of regular expressions empty. What scripts changed beyond that
    // stays, so only a runtime whose scripts all left it unchanged (LeavesRuntimeUnchanged) and
    // none of which timed out may be handed to another request.
    void StartOver(VariableMap variables);
    // A script ran into the time limit since the runtime was made or last started over.
    bool TimedOut() const { return timedOut_; }
    VariableMap GetAllVariables() const { return variables_.GetAllVariables(); }
    VariableMap GetModifiedVariables() const { return variables_.GetModifiedVariables(); }
    std::vector<TestResult> GetTestResults() const { return tests_.GetResults(); }
    const std::vector<std::string>& GetConsoleOutput() const { return console_.GetEntries(); }

    // Evaluates one script text under the time limit.
    std::optional<std::string> runWithTimeout(std::string_view script);

private:
    friend std::expected<std::unique_ptr<Runtime>, std::string> InjectAll(std::unique_ptr<Runtime> runtime);
    std::optional<std::string> execute(std::string_view script, const char* errorPrefix);
    JSObjectRef lumoObject();

    RuntimeOptions options_;
    std::string timeoutText_;
    jsc::Engine engine_;
    JSObjectRef lumo_ = nullptr;            // the object InjectAll made, kept alive
    JSObjectRef clearLastMatch_ = nullptr;  // made at the first StartOver, kept alive
    bool timedOut_ = false;
    MessageObjects messages_;
    VariableStore variables_;
    ConsoleCapture console_;
    TestCollector tests_;
    std::shared_ptr<logger::Logger> log_ = logger::Nop();
};

// A fresh runtime with its own copy of the variables; console lines are echoed
// to `writer` when given.
std::expected<std::unique_ptr<Runtime>, std::string> NewRuntime(const VariableMap& variables, std::ostream* writer,
                                                                RuntimeOptions options = {});

}  // namespace tolvo::cli::lumo
