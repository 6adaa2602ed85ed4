#include "internal/lumo/runtime.h"

#include "internal/lumo/script_api.h"
#include "internal/output/duration_text.h"

namespace tolvo::cli::lumo {

Runtime::Runtime(VariableMap variables, std::ostream* writer, RuntimeOptions options)
    : options_(options),
      timeoutText_("script execution timed out (exceeded " +
                   durationText(std::chrono::duration_cast<std::chrono::nanoseconds>(options.timeLimit)) + ")"),
      engine_(options.group),
      variables_(std::move(variables)),
      console_(writer),
      tests_(timeoutText_) {}

// The protection would keep the lumo object, and with it the whole global object, alive after
// the engine let it go: on a VM a thread keeps, every request's global would stay.
Runtime::~Runtime() {
    if (lumo_) JSValueUnprotect(engine_.context(), lumo_);
    if (clearLastMatch_) JSValueUnprotect(engine_.context(), clearLastMatch_);
    messages_.Release(engine_);
}

std::expected<std::unique_ptr<Runtime>, std::string> InjectAll(std::unique_ptr<Runtime> rt) {
    jsc::Engine& engine = rt->engine_;
    rt->lumo_ = engine.newObject();
    JSValueProtect(engine.context(), rt->lumo_);
    engine.set(engine.global(), "lumo", rt->lumo_);
    rt->variables_.Register(engine, rt->lumo_);
    rt->console_.Register(engine);
    if (auto failed = rt->tests_.Register(engine, rt->lumo_))
        return std::unexpected("failed to inject lumo.expect: " + *failed);
    RegisterCrypto(engine, rt->lumo_);
    engine.set(rt->lumo_, "log", rt->console_.logFunction(engine, ""));
    injectUtilities(engine, rt->lumo_);
    injectBrowserGlobals(engine);
    if (rt->options_.oneRequest) return rt;
    if (auto failed = rt->messages_.Install(engine, rt->options_.timeLimit))
        return std::unexpected("failed to inject lumo.request: " + *failed);
    return rt;
}

std::expected<std::unique_ptr<Runtime>, std::string> NewRuntime(const VariableMap& variables, std::ostream* writer,
                                                                RuntimeOptions options) {
    return InjectAll(std::make_unique<Runtime>(variables, writer, options));
}

// The global "lumo" as scripts left it; the object made at start when a script
// replaced it with something that is not an object.
JSObjectRef Runtime::lumoObject() {
    const JSValueRef current = engine_.get(engine_.global(), "lumo");
    if (JSValueIsObject(engine_.context(), current)) return JSValueToObject(engine_.context(), current, nullptr);
    return lumo_;
}

void Runtime::RegisterRequest(std::shared_ptr<RequestModifier> modifier, const std::string& url,
                              const std::string& method, const std::string& body) {
    messages_.RegisterRequest(engine_, lumoObject(), std::move(modifier), url, method, body);
}

void Runtime::StartOver(VariableMap variables) {
    tests_.Reset();
    console_.Clear();
    variables_.Reset(std::move(variables));
    timedOut_ = false;
    for (const char* name : {"request", "response"}) {
        const jsc::JsString key(name);
        JSObjectDeleteProperty(engine_.context(), lumo_, key.get(), nullptr);
    }
    // RegExp.lastMatch, RegExp.$1 and the like hold the last match of any regular expression;
    // an empty match of an empty text leaves them as in a fresh runtime.
    if (!clearLastMatch_) {
        static const jsc::JsString& text = *new jsc::JsString(
            "(function () { var exec = RegExp.prototype.exec, empty = /(?:)/;"
            " return function () { exec.call(empty, ''); }; })()");
        const auto made = engine_.evaluate(text, jsc::Clock::time_point::max());
        if (made && engine_.isFunction(*made)) {
            clearLastMatch_ = JSValueToObject(engine_.context(), *made, nullptr);
            JSValueProtect(engine_.context(), clearLastMatch_);
        }
    }
    if (clearLastMatch_) JSObjectCallAsFunction(engine_.context(), clearLastMatch_, nullptr, 0, nullptr, nullptr);
}

std::optional<std::string> Runtime::runWithTimeout(std::string_view script) {
    auto result = engine_.evaluate(script, options_.timeLimit);
    if (result) return std::nullopt;
    if (result.error().timedOut) {
        timedOut_ = true;
        return timeoutText_;
    }
    return result.error().message.empty() ? std::string("script evaluation failed") : result.error().message;
}

std::optional<std::string> Runtime::execute(std::string_view script, const char* prefix) {
    const auto start = std::chrono::steady_clock::now();
    auto failed = runWithTimeout(script);
    if (failed) {
        log_->Warn("Script error", {logger::Err(*failed)});
        return std::string(prefix) + *failed;
    }
    if (log_->wants(logger::kDebug))
        log_->Debug("Script completed",
                    {logger::Duration("duration", std::chrono::steady_clock::now() - start),
                     logger::Int("variablesModified", static_cast<std::int64_t>(GetModifiedVariables().size()))});
    return std::nullopt;
}

std::optional<std::string> Runtime::ExecutePreScript(std::string_view script) {
    if (script.empty()) return std::nullopt;
    if (log_->wants(logger::kDebug))
        log_->Debug("Executing script", {logger::String("scriptType", "pre"),
                                         logger::Int("scriptLength", static_cast<std::int64_t>(script.size()))});
    return execute(script, "pre-script error: ");
}

std::optional<std::string> Runtime::ExecutePostScript(std::string_view script, const ResponseData& response) {
    if (script.empty()) return std::nullopt;
    if (log_->wants(logger::kDebug))
        log_->Debug("Executing script", {logger::String("scriptType", "post"),
                                         logger::Int("scriptLength", static_cast<std::int64_t>(script.size()))});
    messages_.RegisterResponse(engine_, lumoObject(), response);
    auto failed = execute(script, "post-script error: ");
    if (!failed && log_->wants(logger::kDebug))
        for (const auto& t : tests_.GetResults())
            log_->Debug("Test executed", {logger::String("testName", t.Name), logger::Bool("passed", t.Passed)});
    return failed;
}

}  // namespace tolvo::cli::lumo
