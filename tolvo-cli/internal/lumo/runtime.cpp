#include "internal/lumo/runtime.h"

#include <algorithm>
#include <ostream>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "common/lumo/prelude.h"
#include "common/text/ascii_case.h"
#include "internal/lumo/script_api.h"
#include "internal/lumo/state_text.h"
#include "internal/output/duration_text.h"

namespace tolvo::cli::lumo {
namespace {

using Json = tolvo::common::OrderedJson;
using Clock = jsc::Clock;

// The evaluation that reads a script's state gets this long more, also after its script ran
// out of time.
constexpr auto kStateReadLimit = std::chrono::seconds(2);

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// The preludes as functions, made once per runtime under a name scripts cannot change: each script
// then only calls one, with the run's values as they stand.
const jsc::JsString& preludeDefinitions() {
    using common::lumo::ScriptKind;
    static const jsc::JsString& text =
        *new jsc::JsString("Object.defineProperty(globalThis, '__lumoPrelude', { value: Object.freeze({ pre: " +
                           common::lumo::preludeFunctionText(ScriptKind::preRequest) +
                           ", post: " + common::lumo::preludeFunctionText(ScriptKind::postResponse) + " }) });");
    return text;
}

std::string textForm(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return "";
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

TextPairs pairsOf(const Json* object) {
    TextPairs out;
    if (object && object->is_object())
        for (const auto& [k, v] : object->items()) out.emplace_back(k, textForm(v));
    return out;
}

std::vector<std::string> textsOf(const Json* list) {
    std::vector<std::string> out;
    if (list && list->is_array())
        for (const auto& v : *list) out.push_back(textForm(v));
    return out;
}

std::optional<ScriptAuth> authOf(const Json* value) {
    if (!value || !value->is_object() || value->empty()) return std::nullopt;
    const Json* type = member(*value, "authType");
    if (!type) return std::nullopt;
    return ScriptAuth{textForm(*type), pairsOf(member(*value, "authData"))};
}

using SameName = bool (*)(const std::string&, const std::string&);

bool sameHeader(const std::string& a, const std::string& b) {
    return common::equalsIgnoringAsciiCase(a, b);
}

bool sameParam(const std::string& a, const std::string& b) {
    return a == b;
}

void upsert(TextPairs& pairs, const std::string& name, const std::string& value) {
    const auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; });
    if (it != pairs.end())
        it->second = value;
    else
        pairs.emplace_back(name, value);
}

// A script's rows merged into those of the scripts before it: what it set takes back an
// earlier removal of the name, what it removed takes out what they set.
void mergeRows(TextPairs& set, std::vector<std::string>& removed, const TextPairs& scriptSet,
               const std::vector<std::string>& scriptRemoved, SameName same) {
    for (const auto& [name, value] : scriptSet) {
        std::erase_if(removed, [&](const std::string& n) { return same(n, name); });
        upsert(set, name, value);
    }
    for (const auto& name : scriptRemoved) {
        std::erase_if(set, [&](const auto& p) { return same(p.first, name); });
        if (std::none_of(removed.begin(), removed.end(), [&](const std::string& n) { return same(n, name); }))
            removed.push_back(name);
    }
}

}  // namespace

Runtime::Runtime(VariableMap variables, std::ostream* writer, RuntimeOptions options)
    : options_(options),
      timeoutText_("script execution timed out (exceeded " +
                   durationText(std::chrono::duration_cast<std::chrono::nanoseconds>(options.timeLimit)) + ")"),
      engine_(options.group),
      writer_(writer),
      variables_(std::move(variables)) {}

// A protected value would keep the whole global object alive after the engine let it go: on a
// VM a thread keeps, every request's global would stay.
Runtime::~Runtime() {
    for (JSObjectRef kept : {clearLastMatch_, variablesObject_, preludes_, prePrelude_, postPrelude_, reportUnsettled_})
        if (kept) JSValueUnprotect(engine_.context(), kept);
}

void Runtime::makeVariablesObject() {
    if (variablesObject_) JSValueUnprotect(engine_.context(), variablesObject_);
    variablesObject_ = engine_.newObject();
    JSValueProtect(engine_.context(), variablesObject_);
    for (const auto& [name, value] : variables_.live()) engine_.set(variablesObject_, name, engine_.text(value));
}

std::expected<std::unique_ptr<Runtime>, std::string> InjectAll(std::unique_ptr<Runtime> rt) {
    jsc::Engine& engine = rt->engine_;
    injectHostFunctions(engine);
    // Defined under the scripts' own time limit: a runtime that cannot be made fails the scripts
    // that would have run in it.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(rt->options_.timeLimit);
    if (auto made = engine.evaluate(preludeDefinitions(), deadline); !made)
        return std::unexpected("failed to inject lumo: " +
                               (made.error().timedOut ? rt->timeoutText_ : made.error().message));
    const JSContextRef context = engine.context();
    const auto objectOf = [&](JSValueRef value) -> JSObjectRef {
        if (!value || !JSValueIsObject(context, value)) return nullptr;
        const JSObjectRef object = JSValueToObject(context, value, nullptr);
        JSValueProtect(context, object);
        return object;
    };
    rt->preludes_ = objectOf(engine.get(engine.global(), "__lumoPrelude"));
    if (!rt->preludes_) return std::unexpected(std::string("failed to inject lumo: no prelude"));
    rt->prePrelude_ = objectOf(engine.get(rt->preludes_, "pre"));
    rt->postPrelude_ = objectOf(engine.get(rt->preludes_, "post"));
    // A global function: it finds the report the post-response prelude defines, or none, as a
    // script at the top level would.
    static const jsc::JsString& report = *new jsc::JsString(
        "(function () { if (typeof __reportUnsettledTests === 'function') __reportUnsettledTests(); })");
    if (auto made = engine.evaluate(report, deadline)) rt->reportUnsettled_ = objectOf(*made);
    if (!rt->prePrelude_ || !rt->postPrelude_ || !rt->reportUnsettled_)
        return std::unexpected(std::string("failed to inject lumo: no prelude"));
    rt->makeVariablesObject();
    Runtime* self = rt.get();
    engine.set(engine.global(), "__consoleSink",
               engine.newFunction([self, &engine](const jsc::Engine::Args& a, JSValueRef*) {
                   self->writeConsole(engine.toText(engine.arg(a, 0)), engine.toText(engine.arg(a, 1)));
                   return engine.undefined();
               }));
    return rt;
}

std::expected<std::unique_ptr<Runtime>, std::string> NewRuntime(const VariableMap& variables, std::ostream* writer,
                                                                RuntimeOptions options) {
    return InjectAll(std::make_unique<Runtime>(variables, writer, options));
}

void Runtime::writeConsole(const std::string& level, const std::string& message) {
    std::string line = level == "log" ? message : "[" + common::asciiUpper(level) + "] " + message;
    if (writer_) {
        *writer_ << line << '\n';
        writer_->flush();
    }
    console_.push_back(std::move(line));
}

void Runtime::RegisterRequest(std::shared_ptr<RequestModifier> modifier, ScriptRequest request) {
    modifier_ = modifier ? std::move(modifier) : std::make_shared<RequestModifier>();
    current_ = std::move(request);
    sent_.reset();
}

void Runtime::UseVariables(VariableMap variables) {
    variables_.Rebase(std::move(variables));
    makeVariablesObject();
}

void Runtime::StartOver(VariableMap variables) {
    tests_.clear();
    console_.clear();
    variables_.Reset(std::move(variables));
    makeVariablesObject();
    timedOut_ = false;
    current_ = {};
    sent_.reset();
    modifier_ = std::make_shared<RequestModifier>();
    // RegExp.lastMatch, RegExp.$1 and the like hold the last match of any regular expression;
    // an empty match of an empty text leaves them as in a fresh runtime.
    if (!clearLastMatch_) {
        static const jsc::JsString& text = *new jsc::JsString(
            "(function () { var exec = RegExp.prototype.exec, empty = /(?:)/;"
            " return function () { exec.call(empty, ''); }; })()");
        const auto made = engine_.evaluate(text, Clock::time_point::max());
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

void Runtime::takeState(const std::string& stateJson, bool post) {
    if (common::isJsonTooDeep(stateJson)) return;
    const auto read = readStateMembers(stateJson, post);
    if (!read) return;
    const Json& state = *read;
    for (const auto& name : textsOf(member(state, "unsetVariables"))) variables_.unset(name);
    for (const auto& [name, value] : pairsOf(member(state, "modifiedVariables"))) variables_.set(name, value);
    if (const Json* kept = member(state, "persistedVariables"))
        for (const char* scope : {"environment", "collection", "folder", "request"})
            for (const auto& [name, value] : pairsOf(member(*kept, scope))) variables_.keep(scope, name, value);
    if (post) {
        if (const Json* tests = member(state, "testResults"); tests && tests->is_array())
            for (const Json& t : *tests) {
                TestResult r;
                if (const Json* n = member(t, "name")) r.Name = textForm(*n);
                if (const Json* p = member(t, "passed"); p && p->is_boolean()) r.Passed = p->get<bool>();
                if (const Json* e = member(t, "error")) r.Error = textForm(*e);
                if (const Json* d = member(t, "durationMs"); d && d->is_number()) r.Duration = d->get<double>() / 1000;
                tests_.push_back(std::move(r));
            }
        return;
    }
    RequestModifier& mod = *modifier_;
    if (const Json* changed = member(state, "modifiedRequest")) {
        if (const Json* v = member(*changed, "url")) mod.URL = current_.Url = textForm(*v);
        if (const Json* v = member(*changed, "method")) mod.Method = current_.Method = textForm(*v);
        if (const Json* v = member(*changed, "body")) mod.Body = current_.Body = textForm(*v);
        const Json* headers = member(*changed, "headers");
        if (headers) current_.Headers = pairsOf(headers);
        mergeRows(mod.SetHeaders, mod.RemoveHeaders, pairsOf(headers), textsOf(member(*changed, "removedHeaders")),
                  &sameHeader);
        const Json* params = member(*changed, "queryParams");
        if (params) current_.QueryParams = pairsOf(params);
        mergeRows(mod.SetParams, mod.RemoveParams, pairsOf(params), textsOf(member(*changed, "removedParams")),
                  &sameParam);
    }
    if (const Json* body = member(state, "modifiedBodyConfig")) {
        const Json* kind = member(*body, "bodyType");
        const Json* type = member(*body, "contentType");
        mod.BodyType = kind ? textForm(*kind) : std::string("raw");
        mod.BodyContentType = type ? textForm(*type) : std::string();
        current_.BodyType = common::lumo::shownBodyType(*mod.BodyType);
        current_.BodyContentType = common::lumo::shownContentType(*mod.BodyType, *mod.BodyContentType);
    }
    if (auto auth = authOf(member(state, "modifiedAuth"))) {
        current_.Auth = *auth;
        current_.IsAuthInherited = false;
        mod.Auth = std::move(auth);
    }
    if (const Json* parents = member(state, "parentAuthModifications")) {
        if (auto a = authOf(member(*parents, "collectionAuth"))) mod.CollectionAuth = std::move(a);
        if (auto a = authOf(member(*parents, "folderAuth"))) mod.FolderAuth = std::move(a);
    }
}

std::optional<std::string> Runtime::execute(std::string_view script, bool post, const ResponseData* response) {
    const char* prefix = post ? "post-script error: " : "pre-script error: ";
    const ScriptRequest& request = post && sent_ ? *sent_ : current_;
    // The names every script's values go by, made engine strings once (never destroyed: engines may
    // still run while the program ends).
    static const jsc::JsString& variablesName = *new jsc::JsString("variables");
    static const jsc::JsString& contextName = *new jsc::JsString("__ctx");
    static const jsc::JsString& stateName = *new jsc::JsString("__state");
    const std::string context = scriptContextJson(request, response);
    const JSValueRef ctx = engine_.fromJson(context);
    if (ctx && JSValueIsObject(engine_.context(), ctx))
        engine_.set(JSValueToObject(engine_.context(), ctx, nullptr), variablesName, variablesObject_);
    engine_.set(engine_.global(), contextName, ctx ? ctx : engine_.null());
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(options_.timeLimit);
    const auto start = Clock::now();

    std::optional<std::string> failed;
    const jsc::Engine::Args preludeArgs{ctx ? ctx : engine_.null()};
    if (auto prelude = engine_.call(post ? postPrelude_ : prePrelude_, preludes_, preludeArgs, deadline); !prelude) {
        if (prelude.error().timedOut) timedOut_ = true;
        return std::string(prefix) +
               (prelude.error().timedOut ? timeoutText_ : "Failed to initialize Lumo API: " + prelude.error().message);
    }
    if (auto ran = engine_.evaluate(script, deadline); !ran) {
        if (ran.error().timedOut) timedOut_ = true;
        failed = ran.error().timedOut          ? timeoutText_
                 : ran.error().message.empty() ? std::string("script evaluation failed")
                                               : ran.error().message;
    }
    // What the script did, also when it failed: the changes before the failure stay.
    engine_.call(reportUnsettled_, nullptr, {}, Clock::now() + kStateReadLimit);
    const JSValueRef state = engine_.get(engine_.global(), stateName);
    if (JSStringRef text = JSValueCreateJSONString(engine_.context(), state, 0, nullptr)) {
        takeState(common::lumo::withPairedSurrogates(jsc::fromJsString(text)), post);
        JSStringRelease(text);
    }

    if (failed) {
        log_->Warn("Script error", {logger::Err(*failed)});
        return std::string(prefix) + *failed;
    }
    if (log_->wants(logger::kDebug))
        log_->Debug("Script completed",
                    {logger::Duration("duration", Clock::now() - start),
                     logger::Int("variablesModified", static_cast<std::int64_t>(GetModifiedVariables().size()))});
    return std::nullopt;
}

std::optional<std::string> Runtime::ExecutePreScript(std::string_view script) {
    if (isBlank(script)) return std::nullopt;
    if (log_->wants(logger::kDebug))
        log_->Debug("Executing script", {logger::String("scriptType", "pre"),
                                         logger::Int("scriptLength", static_cast<std::int64_t>(script.size()))});
    return execute(script, false, nullptr);
}

std::optional<std::string> Runtime::ExecutePostScript(std::string_view script, const ResponseData& response) {
    if (isBlank(script)) return std::nullopt;
    if (log_->wants(logger::kDebug))
        log_->Debug("Executing script", {logger::String("scriptType", "post"),
                                         logger::Int("scriptLength", static_cast<std::int64_t>(script.size()))});
    auto failed = execute(script, true, &response);
    if (!failed && log_->wants(logger::kDebug))
        for (const auto& t : tests_)
            log_->Debug("Test executed", {logger::String("testName", t.Name), logger::Bool("passed", t.Passed)});
    return failed;
}

}  // namespace tolvo::cli::lumo
