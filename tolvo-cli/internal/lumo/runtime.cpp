#include "internal/lumo/runtime.h"

#include <algorithm>
#include <ostream>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "common/lumo/prelude.h"
#include "common/text/ascii_case.h"
#include "internal/lumo/script_api.h"
#include "internal/lumo/script_effects.h"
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

// The function that makes the lumo objects, made an engine string once (never destroyed: engines
// may still be made while the program ends).
const jsc::JsString& lumoMaker() {
    static const jsc::JsString& text = *new jsc::JsString(common::lumo::lumoMakerText());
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
      ownGroup_(options.group ? nullptr
                              : std::make_unique<jsc::ContextGroup>(jsc::CompiledTexts::kOwnTextsBeforeRelease)),
      engine_(std::make_unique<jsc::Engine>(options.group ? options.group : ownGroup_.get())),
      writer_(writer),
      variables_(std::move(variables)) {}

// A protected value would keep the whole global object alive after the engine let it go: on a
// VM a thread keeps, every request's global would stay.
Runtime::~Runtime() {
    releaseEngineValues();
}

void Runtime::releaseEngineValues() {
    kept_.reset();
    for (JSObjectRef* kept : {&clearLastMatch_, &variablesObject_, &begin_, &beginWithValues_, &taken_}) {
        if (*kept) JSValueUnprotect(engine_->context(), *kept);
        *kept = nullptr;
    }
}

void Runtime::makeVariablesObject() {
    jsc::Engine& engine = *engine_;
    if (variablesObject_) JSValueUnprotect(engine.context(), variablesObject_);
    variablesObject_ = engine.newObject();
    JSValueProtect(engine.context(), variablesObject_);
    for (const auto& [name, value] : variables_.live()) engine.set(variablesObject_, name, engine.text(value));
}

std::optional<std::string> Runtime::prepareEngine() {
    jsc::Engine& engine = *engine_;
    injectHostFunctions(engine);
    // Defined under the scripts' own time limit: a runtime that cannot be made fails the scripts
    // that would have run in it.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(options_.timeLimit);
    const auto failed = [&](const jsc::ScriptFailure& f) {
        return "failed to inject lumo: " + (f.timedOut ? timeoutText_ : f.message);
    };
    const auto maker = engine.evaluate(lumoMaker(), deadline);
    if (!maker) return failed(maker.error());
    const JSContextRef context = engine.context();
    const auto objectOf = [&](JSValueRef value) -> JSObjectRef {
        if (!value || !JSValueIsObject(context, value)) return nullptr;
        return JSValueToObject(context, value, nullptr);
    };
    const JSObjectRef makerFunction = objectOf(*maker);
    if (!makerFunction) return std::string("failed to inject lumo: no prelude");
    // The run's console lines are echoed as they come (__consoleSink) and read from nowhere else.
    const auto made = engine.call(makerFunction, nullptr, {engine.fromJson(R"({"consoleEntries":false})")}, deadline);
    if (!made) return failed(made.error());
    const JSObjectRef api = objectOf(*made);
    const auto functionOf = [&](const char* name) -> JSObjectRef {
        const JSObjectRef f = api ? objectOf(engine.get(api, name)) : nullptr;
        if (f) JSValueProtect(context, f);
        return f;
    };
    begin_ = functionOf("begin");
    beginWithValues_ = functionOf("beginWithValues");
    taken_ = functionOf("taken");
    if (!begin_ || !beginWithValues_ || !taken_) return std::string("failed to inject lumo: no prelude");
    kept_ = std::make_unique<KeptValues>(engine);
    makeVariablesObject();
    engine.set(engine.global(), "__consoleSink",
               engine.newFunction([this, &engine](const jsc::Engine::Args& a, JSValueRef*) {
                   writeConsole(engine.toText(engine.arg(a, 0)), engine.toText(engine.arg(a, 1)));
                   return engine.undefined();
               }));
    return std::nullopt;
}

std::optional<std::string> Runtime::renewEngine() {
    releaseEngineValues();
    engine_.reset();
    engine_ = std::make_unique<jsc::Engine>(options_.group ? options_.group : ownGroup_.get());
    ++contextsMade_;
    spoiled_ = false;
    if (auto failed = prepareEngine()) {
        // The next script tries again with a context of its own.
        spoiled_ = true;
        return failed;
    }
    return std::nullopt;
}

bool Runtime::leavesNothing(std::string_view script) {
    if (script != checkedScript_) {
        checkedScript_.assign(script);
        checkedLeavesNothing_ = LeavesRuntimeUnchanged(script);
    }
    return checkedLeavesNothing_;
}

std::expected<std::unique_ptr<Runtime>, std::string> InjectAll(std::unique_ptr<Runtime> rt) {
    if (auto failed = rt->prepareEngine()) return std::unexpected(std::move(*failed));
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
        const auto made = engine_->evaluate(text, Clock::time_point::max());
        if (made && engine_->isFunction(*made)) {
            clearLastMatch_ = JSValueToObject(engine_->context(), *made, nullptr);
            JSValueProtect(engine_->context(), clearLastMatch_);
        }
    }
    if (clearLastMatch_) JSObjectCallAsFunction(engine_->context(), clearLastMatch_, nullptr, 0, nullptr, nullptr);
}

std::optional<std::string> Runtime::runWithTimeout(std::string_view script) {
    auto result = engine_->evaluate(script, options_.timeLimit);
    if (result) return std::nullopt;
    if (result.error().timedOut) {
        timedOut_ = true;
        return timeoutText_;
    }
    return result.error().message.empty() ? std::string("script evaluation failed") : result.error().message;
}

void Runtime::takeState(const std::string& stateJson, bool post) {
    if (common::isJsonTooDeep(stateJson)) return;
    auto read = readTakenState(stateJson, post);
    if (!read) return;
    TakenState& state = *read;
    for (const auto& name : state.unset) variables_.unset(name);
    for (const auto& [name, value] : state.modified) variables_.set(name, value);
    for (const auto& [scope, pairs] : state.kept)
        for (const auto& [name, value] : pairs) variables_.keep(scope, name, value);
    if (post) {
        if (state.tests)
            for (auto& t : *state.tests) tests_.push_back(std::move(t));
        return;
    }
    RequestModifier& mod = *modifier_;
    if (const Json* changed = state.request ? &*state.request : nullptr) {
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
    if (const Json* body = state.bodyConfig ? &*state.bodyConfig : nullptr) {
        const Json* kind = member(*body, "bodyType");
        const Json* type = member(*body, "contentType");
        mod.BodyType = kind ? textForm(*kind) : std::string("raw");
        mod.BodyContentType = type ? textForm(*type) : std::string();
        current_.BodyType = common::lumo::shownBodyType(*mod.BodyType);
        current_.BodyContentType = common::lumo::shownContentType(*mod.BodyType, *mod.BodyContentType);
    }
    if (auto auth = authOf(state.auth ? &*state.auth : nullptr)) {
        current_.Auth = *auth;
        current_.IsAuthInherited = false;
        mod.Auth = std::move(auth);
    }
    if (const Json* parents = state.parents ? &*state.parents : nullptr) {
        if (auto a = authOf(member(*parents, "collectionAuth"))) mod.CollectionAuth = std::move(a);
        if (auto a = authOf(member(*parents, "folderAuth"))) mod.FolderAuth = std::move(a);
    }
}

namespace {

// Where a "use strict" directive that opens the script ends (after its ";" when it has one), or
// 0 when the script opens with none. Spaces and comments may stand before it.
std::size_t strictDirectiveEnd(std::string_view script) {
    std::size_t at = 0;
    while (at < script.size()) {
        const char c = script[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            ++at;
        } else if (script.substr(at, 2) == "//") {
            at = script.find('\n', at);
            if (at == std::string_view::npos) return 0;
        } else if (script.substr(at, 2) == "/*") {
            at = script.find("*/", at + 2);
            if (at == std::string_view::npos) return 0;
            at += 2;
        } else {
            break;
        }
    }
    for (std::string_view directive : {"\"use strict\"", "'use strict'"}) {
        if (script.substr(at, directive.size()) != directive) continue;
        std::size_t end = at + directive.size();
        // What follows the literal must end the statement; "use strict".length is no directive.
        std::size_t next = end;
        while (next < script.size() && (script[next] == ' ' || script[next] == '\t')) ++next;
        if (next < script.size() && script[next] == ';') return next + 1;
        if (next == script.size() || script[next] == '\n' || script[next] == '\r' || script[next] == '}') return end;
        return 0;
    }
    return 0;
}

}  // namespace

// Each script's top-level `const`, `let` and `class` live in a block of its own, so two scripts
// may declare the same name. The opening brace stays on the first line, so error lines keep
// their numbers.
std::string Runtime::ownScope(std::string_view script) {
    const std::size_t strict = strictDirectiveEnd(script);
    std::string wrapped;
    wrapped.reserve(script.size() + 4);
    wrapped.append(script.substr(0, strict));
    if (strict > 0 && script[strict - 1] != ';') wrapped += ';';
    wrapped += '{';
    wrapped.append(script.substr(strict));
    wrapped += "\n}";
    return wrapped;
}

std::optional<std::string> Runtime::execute(std::string_view script, bool post, const ResponseData* response) {
    const char* prefix = post ? "post-script error: " : "pre-script error: ";
    // A script before this one may have left something in the context: this one gets a new one.
    if (spoiled_)
        if (auto failed = renewEngine()) return std::string(prefix) + *failed;
    jsc::Engine& engine = *engine_;
    const ScriptRequest& request = post && sent_ ? *sent_ : current_;
    // The context as the list of its values, or as JSON when a text is not UTF-8 (each bad byte
    // replaced) or there are more values than room for them.
    ContextValues values;
    JSValueRef context = nullptr;
    if (fillContextValues(values, *kept_, engine, request, response))
        context = JSObjectMakeArray(engine.context(), values.count, values.values.data(), nullptr);
    const bool listed = context != nullptr;
    if (!listed) context = engine.text(scriptContextJson(request, response));
    const JSValueRef kind = kept_->boolean(post);
    // The lumo objects are begun for the script and what it did is taken back in the script's
    // own entry into the engine, under its deadline.
    const JSValueRef beginArgs[] = {kind, context, variablesObject_, kept_->boolean(response != nullptr)};
    const JSValueRef takenArgs[] = {kind};
    const jsc::Engine::Around around{
        .before = listed ? beginWithValues_ : begin_, .beforeArgs = beginArgs, .after = taken_, .afterArgs = takenArgs};
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(options_.timeLimit);
    auto ran = engine.evaluateAround(around, ownScope(script), deadline);
    const bool timedOut = !ran.script && ran.script.error().timedOut;
    spoiled_ = timedOut || !leavesNothing(script);
    if (ran.beforeFailed) return std::string(prefix) + "Failed to initialize Lumo API: " + *ran.beforeFailed;
    std::optional<std::string> failed;
    if (!ran.script) {
        if (timedOut) timedOut_ = true;
        failed = timedOut                             ? timeoutText_
                 : ran.script.error().message.empty() ? std::string("script evaluation failed")
                                                      : ran.script.error().message;
    }
    if (!ran.ranBefore) return std::string(prefix) + failed.value_or("script evaluation failed");
    // What the script did, also when it failed: the changes before the failure stay. A script the
    // deadline ended left its state to be read now.
    JSValueRef taken = ran.after;
    if (!taken && timedOut)
        if (auto late = engine.call(taken_, nullptr, {kind}, Clock::now() + kStateReadLimit)) taken = *late;
    if (taken && JSValueIsString(engine.context(), taken))
        takeState(common::lumo::withPairedSurrogates(engine.toText(taken)), post);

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
