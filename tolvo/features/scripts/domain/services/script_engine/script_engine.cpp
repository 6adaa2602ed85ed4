/*
 * Runs a script through a worker and reads the JSON state it leaves behind into a typed result.
 * Control goes from the execute methods to run, which generates the prelude, calls the runner,
 * sorts its reply into timeout, script error or success, and hands any usable state to the
 * matching parse method. The extract and parse helpers signal a wrong shape by throwing
 * std::runtime_error; the parse methods catch that and return a failure result, so one malformed
 * required part discards the rest of the state. Console output is the exception: it is read
 * separately and cannot fail the result.
 */
#include "features/scripts/domain/services/script_engine/script_engine.h"

#include <array>
#include <stdexcept>

#include "common/json/bounded_json.h"
#include "model/date_time.h"
#include "model/text_case.h"

namespace tolvo {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system's wall clock during a run cannot distort
// the duration.
ScriptDuration elapsedSince(SteadyClock::time_point start) {
    return std::chrono::duration_cast<ScriptDuration>(SteadyClock::now() - start);
}

// Flattens a JSON value to the text a variable or header holds: "a" gives a without quotes, null
// gives an empty text, 5 gives 5, and an array or object gives its compact JSON.
std::string textForm(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return "";
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    return v.dump();
}

// The pointer refers into `object` and is valid only while that lives unchanged. nullptr means the
// key is missing; a key holding null still gives a pointer, which is why callers test for both.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Hands back the same reference it checked, so callers can check and use a value in one
// expression. The result must not outlive `v`.
const Json& requireObject(const Json& v, const char* what) {
    if (!v.is_object()) throw std::runtime_error(std::string(what) + " is not an object");
    return v;
}

// An object member as a text map; a missing (or null) member gives an empty map.
OrderedTextMap textMap(const Json& object, const char* key) {
    OrderedTextMap out;
    const Json* v = member(object, key);
    if (!v || v->is_null()) return out;
    // Values of mixed types are accepted: {"n": 5, "b": true, "x": null} becomes n=5, b=true and x
    // with an empty text. Only a container that is not an object throws, with the key named in the
    // message.
    for (const auto& [k, value] : requireObject(*v, key).items()) out.set(k, textForm(value));
    return out;
}

// An array member as texts; a missing (or null) member gives an empty list.
std::vector<std::string> textList(const Json& object, const char* key) {
    std::vector<std::string> out;
    const Json* v = member(object, key);
    if (!v || v->is_null()) return out;
    if (!v->is_array()) throw std::runtime_error(std::string(key) + " is not a list");
    for (const Json& e : *v) out.push_back(textForm(e));
    return out;
}

// Keeps "not set" apart from "set to an empty text": missing or null gives nullopt, while "" comes
// back as a present, empty string. Unlike textForm it converts nothing, so a number here throws.
std::optional<std::string> optionalText(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_string()) throw std::runtime_error(std::string(key) + " is not a text");
    return v->get<std::string>();
}

// nullopt means the script left the auth alone. Missing, null and {} all count as that, and so
// does an object in which none of the three known fields is set.
std::optional<ModifiedAuth> extractModifiedAuth(const Json* value) {
    if (!value || value->is_null()) return std::nullopt;
    const Json& object = requireObject(*value, "auth");
    if (object.empty()) return std::nullopt;
    ModifiedAuth auth;
    auth.authType = optionalText(object, "authType");
    // Checked before calling textMap because textMap returns an empty map for a missing member
    // too. Here an absent authData must stay unset, while {} is kept as a present, empty map.
    if (const Json* data = member(object, "authData"); data && !data->is_null())
        auth.authData = textMap(object, "authData");
    if (const Json* flag = member(object, "disableInherit"); flag && !flag->is_null()) {
        if (!flag->is_boolean()) throw std::runtime_error("disableInherit is not a boolean");
        auth.disableInherit = flag->get<bool>();
    }
    if (!auth.authType && !auth.authData && !auth.disableInherit) return std::nullopt;
    return auth;
}

std::optional<ModifiedRequest> extractModifiedRequest(const Json& state) {
    const Json* v = member(state, "modifiedRequest");
    // A value that is not an object is treated as no modification, in contrast to the auth, where
    // it throws. Once inside the object, fields of the wrong type do throw.
    if (!v || !v->is_object()) return std::nullopt;
    ModifiedRequest r;
    r.url = optionalText(*v, "url");
    r.method = optionalText(*v, "method");
    r.body = optionalText(*v, "body");
    // headers and queryParams stay unset unless the script supplied them, so a reader can tell
    // "unchanged" from "now empty". The two removed lists need no such distinction and are simply
    // empty when missing.
    if (const Json* h = member(*v, "headers"); h && !h->is_null()) r.headers = textMap(*v, "headers");
    if (const Json* q = member(*v, "queryParams"); q && !q->is_null()) r.queryParams = textMap(*v, "queryParams");
    r.removedHeaders = textList(*v, "removedHeaders");
    r.removedParams = textList(*v, "removedParams");
    return r;
}

std::optional<ModifiedBody> extractModifiedBody(const Json& state) {
    const Json* v = member(state, "modifiedBodyConfig");
    if (!v || !v->is_object()) return std::nullopt;
    return ModifiedBody{optionalText(*v, "bodyType"), optionalText(*v, "contentType")};
}

// Handles its own exceptions, so console trouble never costs the caller the variables or test
// results. Anything thrown while reading empties the whole list, not just the entry concerned.
std::vector<ConsoleEntry> parseConsole(const std::string& stateJson) {
    std::vector<ConsoleEntry> out;
    try {
        const Json state = common::parseJson<Json>(stateJson);
        const Json* list = member(state, "consoleOutput");
        if (!list || list->is_null()) return out;
        for (const Json& e : *list) {
            const auto level = e.contains("level") ? textForm(e.at("level")) : std::string("log");
            const auto message = e.contains("message") ? textForm(e.at("message")) : std::string();
            // An entry without a readable timestamp gets the time of this parsing, which is after
            // the script has ended.
            auto time = std::chrono::system_clock::now();
            if (const Json* t = member(e, "timestamp"); t && t->is_string())
                time = parseIsoTimestamp(t->get<std::string>()).value_or(time);
            out.emplace_back(parseConsoleLevel(level), message, ConsoleSource::unknown, time);
        }
    } catch (const std::exception&) {
        out.clear();
    }
    return out;
}

// Strict about shape: a list entry that is not an object, a `passed` that is not a boolean or an
// `error` that is not a text throws, and parsePostScriptResult then reports a failure instead of
// partial test results. A missing name or `passed` keeps the default of TestResult.
std::vector<TestResult> parseTests(const Json& state) {
    std::vector<TestResult> out;
    const Json* list = member(state, "testResults");
    if (!list || list->is_null()) return out;
    if (!list->is_array()) throw std::runtime_error("testResults is not a list");
    for (const Json& e : *list) {
        requireObject(e, "test result");
        TestResult t;
        if (const Json* n = member(e, "name"); n && !n->is_null()) t.name = textForm(*n);
        if (const Json* p = member(e, "passed"); p && !p->is_null()) {
            if (!p->is_boolean()) throw std::runtime_error("passed is not a boolean");
            t.passed = p->get<bool>();
        }
        t.error = optionalText(e, "error");
        // A duration that is not a number is ignored instead of throwing. A fractional one loses
        // its fraction, so 12.7 becomes 12 ms.
        if (const Json* d = member(e, "durationMs"); d && d->is_number())
            t.duration = std::chrono::milliseconds(d->get<std::int64_t>());
        out.push_back(std::move(t));
    }
    return out;
}

// The wording used when a script sets variables in a scope that has no target for this request:
// `key` goes to the log metadata, `operation` and `reason` into the message.
struct ScopeRule {
    const char* key;
    const char* operation;
    const char* reason;
};

// Names at most five variables and counts the others, which keeps the message short. With seven
// names the list ends in ", +2 more", while the count before the bracket is still 7.
std::string droppedMessage(const ScopeRule& rule, const std::vector<std::string>& names) {
    std::string list;
    const std::size_t shown = names.size() > 5 ? 5 : names.size();
    for (std::size_t i = 0; i < shown; ++i) list += (i ? ", " : "") + names[i];
    if (names.size() > 5) list += ", +" + std::to_string(names.size() - 5) + " more";
    return std::string(rule.operation) + " ignored for " + std::to_string(names.size()) + " variable(s) [" + list +
           "] \u2014 " + rule.reason +
           ". Enable \"Persist to database\" alone is not enough: the target scope must exist. See "
           "docs/LUMO_SCRIPT_GUIDE.md for variable scoping rules.";
}

// The parts of the state that pre-request and post-response scripts share and that are read the
// same way for both.
struct ParsedCommon {
    OrderedTextMap modifiedVariables;
    PersistedVariables persisted;
    std::vector<ConsoleEntry> console;
};

}  // namespace

bool isBlankScript(const std::string& script) {
    return isBlank(script);
}

QuickJSScriptEngine::QuickJSScriptEngine(LumoAPIGenerator generator, Runner runner)
    : generator_(generator), runner_(std::move(runner)) {}

namespace {

// Sorts the variables a script persisted by scope, pairing each group with the id from the
// context. A group whose scope has no id is left out of the result and is instead logged and added
// to `warnings`, so the user sees why the values were not stored.
PersistedVariables extractPersistedVariables(const Json& state, const ScriptExecutionContext& context,
                                             std::vector<ConsoleEntry>& warnings, const AppLogger& log) {
    PersistedVariables out;
    const Json* all = member(state, "persistedVariables");
    if (!all || all->is_null()) return out;
    requireObject(*all, "persistedVariables");
    // Without a `scope`, `dropped` is dereferenced, so a caller may pass nullptr for it only when
    // the scope is certain, as runtime and request do. Empty groups return first, so a script that
    // never touched a scope causes no warning. Three variables set for a missing folder give one
    // warning that names all three.
    const auto take = [&](const char* key, std::optional<VariablePersistenceScope> scope, const ScopeRule* dropped) {
        OrderedTextMap vars = textMap(*all, key);
        if (vars.empty()) return;
        if (scope) {
            out.emplace_back(*scope, std::move(vars));
            return;
        }
        std::vector<std::string> names;
        Json keys = Json::array();
        for (const auto& [k, v] : vars) {
            names.push_back(k);
            keys.push_back(k);
        }
        const std::string message = droppedMessage(*dropped, names);
        log.warning(message, {.function = "_extractPersistedVariables",
                              .metadata = LogMetadata{{"scope", dropped->key}, {"droppedKeys", keys}}});
        warnings.push_back(ConsoleEntry::warn(message));
    };
    static const ScopeRule kEnvironment{"environment", "lumo.environment.set",
                                        "no environment is selected for this request"};
    static const ScopeRule kCollection{"collection", "lumo.collection.set",
                                       "request is not inside a collection (unsaved tab or orphaned request)"};
    static const ScopeRule kFolder{"folder", "lumo.folder.set",
                                   "request is not inside a folder (it lives directly under the collection)"};
    take("runtime", VariablePersistenceScope::runtime(), nullptr);
    take("environment", context.environmentId ? std::optional(VariablePersistenceScope::environment()) : std::nullopt,
         &kEnvironment);
    take("collection",
         context.collectionId ? std::optional(VariablePersistenceScope::collection(*context.collectionId))
                              : std::nullopt,
         &kCollection);
    take("folder", context.folderId ? std::optional(VariablePersistenceScope::folder(*context.folderId)) : std::nullopt,
         &kFolder);
    take("request", VariablePersistenceScope::request(context.requestId), nullptr);
    return out;
}

ParsedCommon parseCommon(const std::string& stateJson, const Json& state, const ScriptExecutionContext& context,
                         const AppLogger& log) {
    ParsedCommon common;
    common.modifiedVariables = textMap(state, "modifiedVariables");
    // Warnings are gathered apart from the console and appended last. They therefore follow the
    // script's own lines and survive even when parseConsole returns nothing.
    std::vector<ConsoleEntry> warnings;
    common.persisted = extractPersistedVariables(state, context, warnings, log);
    common.console = parseConsole(stateJson);
    common.console.insert(common.console.end(), warnings.begin(), warnings.end());
    return common;
}

}  // namespace

PreScriptResult QuickJSScriptEngine::parsePreScriptResult(const std::string& stateJson,
                                                          const ScriptExecutionContext& context,
                                                          ScriptDuration duration) const {
    try {
        // `state` has to be a copy: requireObject returns a reference to the parsed temporary,
        // which is gone at the end of this statement, while the lines below keep reading from it.
        const Json state = requireObject(common::parseJson<Json>(stateJson), "script state");
        ParsedCommon common = parseCommon(stateJson, state, context, log_);
        PreScriptResult r;
        r.modifiedVariables = std::move(common.modifiedVariables);
        r.persistedVariables = std::move(common.persisted);
        r.modifiedRequest = extractModifiedRequest(state);
        r.modifiedAuth = extractModifiedAuth(member(state, "modifiedAuth"));
        const Json* parents = member(state, "parentAuthModifications");
        // Changes to inherited auth are optional as a whole and per parent, so a script may touch
        // the collection's auth and leave the folder's unset.
        if (parents && !parents->is_null()) {
            requireObject(*parents, "parentAuthModifications");
            r.collectionAuth = extractModifiedAuth(member(*parents, "collectionAuth"));
            r.folderAuth = extractModifiedAuth(member(*parents, "folderAuth"));
        }
        r.modifiedBody = extractModifiedBody(state);
        r.consoleOutput = std::move(common.console);
        r.duration = duration;
        return r;
    } catch (const std::exception& e) {
        return PreScriptResult::failure({std::string("Failed to parse script result: ") + e.what()}, duration);
    }
}

PostScriptResult QuickJSScriptEngine::parsePostScriptResult(const std::string& stateJson,
                                                            const ScriptExecutionContext& context,
                                                            ScriptDuration duration) const {
    try {
        const Json state = requireObject(common::parseJson<Json>(stateJson), "script state");
        ParsedCommon common = parseCommon(stateJson, state, context, log_);
        PostScriptResult r;
        r.modifiedVariables = std::move(common.modifiedVariables);
        r.persistedVariables = std::move(common.persisted);
        r.testResults = parseTests(state);
        r.consoleOutput = std::move(common.console);
        r.duration = duration;
        return r;
    } catch (const std::exception& e) {
        // Everything read so far is dropped here, including the console; only the error text and
        // the duration reach the caller.
        return PostScriptResult::failure({std::string("Failed to parse script result: ") + e.what()}, duration);
    }
}

// `Result` selects the parser and `mode` the prelude, and nothing checks that they agree, so
// callers must pass a matching pair, as the two execute methods do.
template <class Result>
Result QuickJSScriptEngine::run(const std::string& script, const ScriptExecutionContext& context,
                                std::chrono::milliseconds timeout, ScriptExecutionMode mode) const {
    // A blank script yields a default result without generating a prelude or starting a worker.
    if (isBlankScript(script)) return Result{};
    const auto start = SteadyClock::now();
    try {
        const LumoPrelude prelude = mode == ScriptExecutionMode::preRequest ? generator_.generatePreScriptAPI(context)
                                                                            : generator_.generatePostScriptAPI(context);
        const ScriptWorkerResult reply =
            runner_(ScriptWorkerRequest{script, prelude.text, prelude.contextJson, timeout.count()});
        // Taken before parsing, so the reported duration covers prelude generation and the worker
        // but not the reading of the state.
        const ScriptDuration duration = elapsedSince(start);
        const auto parse = [&](const std::string& state) {
            if constexpr (std::is_same_v<Result, PreScriptResult>) {
                return parsePreScriptResult(state, context, duration);
            } else {
                return parsePostScriptResult(state, context, duration);
            }
        };
        // Comes before the other cases, so a timeout is reported as such whatever error or state
        // accompanies it, and any state is not read.
        if (reply.timedOut) return Result::failure(ScriptError::timeout(timeout), duration);
        // Success needs both signs absent. A reply flagged as a script error without a message
        // still takes the error path below and gets "Unknown script error".
        if (!reply.isScriptError && !reply.errorMessage) {
            if (!reply.stateJson) return Result::failure({"No result from script execution"}, duration);
            return parse(*reply.stateJson);
        }
        ScriptError error{reply.errorMessage.value_or("Unknown script error")};
        if (!reply.stateJson) return Result::failure(std::move(error), duration);
        // A script that threw may still have left state, for example variables set and lines
        // logged before the throw. That state is parsed as usual and the error attached to it, so
        // the earlier work is kept.
        return parse(*reply.stateJson).copyWith(std::move(error));
    } catch (const std::exception& e) {
        // Also covers exceptions from the generator and from the runner, including the
        // std::bad_function_call of an empty Runner.
        return Result::failure({std::string("Unexpected error: ") + e.what()}, elapsedSince(start));
    }
}

PreScriptResult QuickJSScriptEngine::executePreScript(const std::string& script, const ScriptExecutionContext& context,
                                                      std::chrono::milliseconds timeout) const {
    return run<PreScriptResult>(script, context, timeout, ScriptExecutionMode::preRequest);
}

PostScriptResult QuickJSScriptEngine::executePostScript(const std::string& script,
                                                        const ScriptExecutionContext& context,
                                                        std::chrono::milliseconds timeout) const {
    return run<PostScriptResult>(script, context, timeout, ScriptExecutionMode::postResponse);
}

PreScriptResult ExecutePreScriptUseCase::call(const ExecutePreScriptParams& params) const {
    if (isBlankScript(params.script)) return PreScriptResult::empty();
    return engine_->executePreScript(params.script, params.context, kRunScriptButtonTimeout);
}

PostScriptResult ExecutePostScriptUseCase::call(const ExecutePostScriptParams& params) const {
    // The blank check precedes the response check, so an empty script without a response gives an
    // empty result, not an error.
    if (isBlankScript(params.script)) return PostScriptResult{};
    if (!params.context.response)
        return PostScriptResult::failure({"Response data is required for post-response scripts"});
    return engine_->executePostScript(params.script, params.context, kRunScriptButtonTimeout);
}

}  // namespace tolvo
