/*
 * Takes one stored request from its pre-scripts to a finished RequestResult. The pre-scripts go
 * first because they may change the variables and, through a shared RequestModifier, the request;
 * after them the variable map is fixed, the changes go into a copy, and the copy is sent unless a
 * reference has no value. Post-scripts run only when there is a response. Script errors gather in
 * one list and do not hold back the sending, while tests and changed variables are read from the
 * runtime at the end, whether or not the request succeeded.
 */
#include "internal/runner/request_pipeline.h"

#include <algorithm>
#include <cctype>

#include "common/http/failure_names.h"
#include "common/http/unresolved_references.h"
#include "common/text/ascii_case.h"
#include "internal/http/client.h"
#include "internal/output/time_stamp.h"
#include "internal/runner/script_request.h"

namespace tolvo::cli::runner {
namespace {

using logger::Duration;
using logger::Int;
using logger::String;
using Clock = std::chrono::steady_clock;

std::string joined(const std::vector<std::string>& items, const char* sep) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : sep) + i;
    return out;
}

// Runs one script level and records its failure; false when it failed.
struct ScriptStep {
    // Logged as the script type of a failure, for instance "folder-pre", so the warning tells both
    // level and phase; successType carries the level alone.
    const char* failureType;
    const char* successType;  // nullptr: log the test count instead
};

// One phase of scripts, run until the first failure: after it the remaining levels are skipped.
// Each phase has its own chain, so a failed pre-script does not keep the post-scripts from
// running, yet both chains add to the same error list. The chain keeps references, so env and the
// list must outlive it.
class ScriptChain {
public:
    ScriptChain(const PipelineEnv& env, std::vector<std::string>& errors) : env_(env), errors_(errors) {}

    void pre(const std::string& script, ScriptStep step) {
        // The runtime is used unchecked below, so a script may be passed in only when env.runtime
        // is set.
        if (failed_ || script.empty()) return;
        const auto start = Clock::now();
        record(env_.runtime->ExecutePreScript(script), step, start, false);
    }

    void post(const std::string& script, ScriptStep step, const lumo::ResponseData& response) {
        if (failed_ || script.empty()) return;
        const auto start = Clock::now();
        record(env_.runtime->ExecutePostScript(script, response), step, start, true);
    }

private:
    void record(const std::optional<std::string>& error, ScriptStep step, Clock::time_point start, bool post) {
        if (error) {
            failed_ = true;
            errors_.push_back(*error);
            env_.log->Warn("Script error", {String("scriptType", step.failureType), logger::Err(*error)});
            return;
        }
        // Parallel runs leave out these debug lines, but the warning about a failure above is
        // logged in both modes.
        if (env_.parallel || !env_.log->wants(logger::kDebug)) return;
        const char* message = post ? "Post-script executed" : "Pre-script executed";
        if (step.successType)
            env_.log->Debug(message,
                            {Duration("duration", Clock::now() - start), String("scriptType", step.successType)});
        else
            env_.log->Debug(message,
                            {Duration("duration", Clock::now() - start),
                             Int("testCount", static_cast<std::int64_t>(env_.runtime->GetTestResults().size()))});
    }

    const PipelineEnv& env_;
    std::vector<std::string>& errors_;
    bool failed_ = false;
};

templating::Variables resolutionMap(const PipelineEnv& env) {
    // Works on a copy, so the run's own variables stay as they are. Where both hold a name, the
    // runtime's value overwrites the run's, which lets a script replace a configured value for
    // this request.
    templating::Variables map = *env.runVariables;
    if (env.runtime)
        for (const auto& [k, v] : env.runtime->GetAllVariables()) map[k] = v;
    return map;
}

// Only logs, and looks at the URL and body as stored, before any script's changes. Whether the
// request may go out is decided later in executeRequest, on the changed request.
void warnUnresolved(const config::Request& stored, const templating::Variables& map, logger::Logger& log) {
    auto names = templating::FindUnresolved(stored.url, map);
    if (stored.body) {
        const auto inBody = templating::FindUnresolved(stored.body->content, map);
        names.insert(names.end(), inBody.begin(), inBody.end());
    }
    if (!names.empty())
        log.Warn("Unresolved variables", {String("variables", joined(names, ", ")), String("request", stored.name)});
}

// Which variables have no value, and how the run's user gives them one.
std::string unresolvedText(const std::vector<std::string>& names, VariableHelp help) {
    const bool one = names.size() == 1;
    // A payload run points to the environment and the collection, so its text names no
    // command-line options.
    if (help == VariableHelp::payload)
        return http_wire::unresolvedReferencesText(names, true) + " in the run's variables (define " +
               (one ? "it" : "them") + " in the active environment or the collection's variables)";
    // A single name goes straight into the hint, as in --var host=VALUE; for several names the
    // word NAME stands for each of them.
    const std::string name = one ? names.front() : std::string("NAME");
    std::string out = http_wire::unresolvedReferencesText(names) + ": give " + (one ? "it" : "each") +
                      " a value with --var " + name + "=VALUE";
    if (help == VariableHelp::varFlag) return out + " or in the --env file";
    return out + ", the environment variable TOLVO_VAR_" + name + "=VALUE, or a line " + name + "=VALUE in .env";
}

lumo::ResponseData responseData(const http::Response& r) {
    // The values are given by position and must follow the field order of ResponseData. The cast
    // drops fractions, so 1999 microseconds become 1 millisecond.
    return {r.StatusCode,
            r.Headers,
            r.Body,
            std::chrono::duration_cast<std::chrono::milliseconds>(r.ResponseTime).count(),
            static_cast<std::int64_t>(r.Size),
            r.StatusText};
}

// The request as sent, as post-response scripts see it: its texts with the variables put in.
lumo::ScriptRequest sentView(const config::Request& request, const std::string& url, const templating::Variables& map) {
    // Expects the request with the scripts' changes applied and a URL that is already resolved.
    // Only the values of headers and parameters are resolved here; their names stay as written.
    lumo::ScriptRequest view = scriptView(request);
    view.Url = url;
    for (auto& [name, value] : view.Headers) value = templating::Resolve(value, map);
    for (auto& [name, value] : view.QueryParams) value = templating::Resolve(value, map);
    if (view.Body) view.Body = templating::Resolve(*view.Body, map);
    return view;
}

}  // namespace

// env.log and env.runVariables must be set, while runtime and settings may be null. stored is not
// changed, so the changes scripts make to the request do not carry over into it.
RequestResult executeRequest(int index, const config::Request& stored, const PipelineEnv& env) {
    lumo::Runtime* rt = env.runtime;
    logger::Logger& log = *env.log;
    std::vector<std::string> scriptErrors;
    ScriptChain preChain(env, scriptErrors);
    ScriptChain postChain(env, scriptErrors);

    if (!rt && env.scriptsUnavailable) {
        // The scripts cannot run: the request fails with why, as when its first script fails.
        const bool hierarchy = !env.parallel && !stored.skipParentScripts;
        // The member pointer lets one loop answer for prescripts and postscripts alike.
        const auto anyFolder = [&](std::string config::FolderScript::*script) {
            return std::any_of(env.folderScripts.begin(), env.folderScripts.end(),
                               [&](const config::FolderScript* f) { return !(f->*script).empty(); });
        };
        const bool pre = !stored.prescript.empty() ||
                         (hierarchy && env.collectionScripts && !env.collectionScripts->prescript.empty()) ||
                         (hierarchy && anyFolder(&config::FolderScript::prescript));
        const bool post = !stored.postscript.empty() ||
                          (hierarchy && env.collectionScripts && !env.collectionScripts->postscript.empty()) ||
                          (hierarchy && anyFolder(&config::FolderScript::postscript));
        // A request for which no script would have run is not marked. When both phases have
        // scripts, the pre-script error alone is recorded. The request is still sent, and the text
        // ends up in ScriptError.
        if (pre || post) {
            std::string error = (pre ? "pre-script error: " : "post-script error: ") + *env.scriptsUnavailable;
            log.Warn("Script error", {String("scriptType", pre ? "pre" : "post"), logger::Err(error)});
            scriptErrors.push_back(std::move(error));
        }
    }
    if (rt) rt->BeginRequest();
    // Shared with the runtime, which has to know it before the first pre-script runs. Without a
    // runtime it stays empty, and applyModifications below has nothing to apply.
    auto modifier = std::make_shared<lumo::RequestModifier>();
    if (rt) rt->RegisterRequest(modifier, scriptView(stored));

    if (rt) {
        // A request that skips its parents' scripts runs its own only, as Send runs it.
        const bool parents = !env.parallel && !stored.skipParentScripts;
        // The collection comes first, then the folders, then the request itself, so a failure
        // further out keeps the inner scripts from running.
        if (parents && env.collectionScripts)
            preChain.pre(env.collectionScripts->prescript, {"collection-pre", "collection"});
        // The folders' scripts from the outermost in, as Send runs them.
        if (parents)
            for (const config::FolderScript* f : env.folderScripts)
                preChain.pre(f->prescript, {"folder-pre", "folder"});
        preChain.pre(stored.prescript, {"request-pre", "request"});
    }

    // Must come after the pre-scripts, because it copies the runtime's variables as they are now.
    // What a post-script sets later does not reach this map.
    const templating::Variables map = resolutionMap(env);
    if (!env.parallel && log.wants(logger::kDebug))
        log.Debug("Variables resolved", {Int("count", static_cast<std::int64_t>(map.size()))});
    warnUnresolved(stored, map, log);

    config::Request request = stored;
    applyModifications(request, *modifier);
    const std::string url = http::RunUrl(request.url, map);

    http::ClientOptions options;
    options.timeoutSeconds = request.timeout;
    options.receiveTimeoutSeconds = request.receiveTimeout;
    options.followRedirects = request.followRedirects;
    options.verifyPeer = request.verifySsl;
    options.transport = request.transport;
    options.jar = env.jar;
    options.connection = env.connection;
    options.maxBodyBytes = env.settings ? env.settings->maxResponseBytes : http::kDefaultMaxBodyBytes;
    // The empty deleter leaves the logger with its owner; an ordinary shared_ptr would delete it
    // when options goes away.
    options.log = std::shared_ptr<logger::Logger>(env.log, [](logger::Logger*) {});
    options.filesRoot = env.filesRoot;
    options.cancelled = env.cancelled;
    http::ExchangeReport report;
    // Filled in during the exchange and read afterwards for the URL and the kind of failure, so it
    // has to live longer than the client.
    options.report = &report;
    // A reference without a value is not sent, wherever it stands: it would go out with its
    // braces (a credential named, not given), or as nothing.
    const VariableHelp help = env.settings ? env.settings->variableHelp : VariableHelp::payload;
    // Looks at the changed request, so a reference added by a script counts, and one that a script
    // replaced no longer does.
    const auto missing = http::UnresolvedReferences(request, map, help != VariableHelp::payload);
    const auto sentAt = Clock::now();
    // With a reference missing, no client is created, and the explanation takes the same error
    // path as a failed exchange.
    const auto response =
        missing.empty() ? http::Client(options).Execute(map, request)
                        : std::expected<http::Response, std::string>(std::unexpect, unresolvedText(missing, help));
    const auto took = Clock::now() - sentAt;
    const std::string timestamp = utcTimestamp();
    // What went out: the URL with the parameter list in its query.
    const std::string& sentUrl = report.url.empty() ? url : report.url;

    RequestResult result;
    if (!response) {
        log.Error("Request failed", {String("name", request.name), logger::Err(response.error())});
        result = NewErrorResult(index, request.id, request.name, request.method, sentUrl, timestamp, response.error());
        if (!missing.empty()) {
            result.ErrorName = std::string(http_failure::name(http_failure::Failure::unresolvedVariable));
            result.NotSent = true;
        } else {
            result.ErrorName = http::FailureName(report.failure);
            // These three kinds count as never having left, which keeps them apart from requests
            // that went out and got no response.
            result.NotSent = report.failure == http::FailureKind::refused ||
                             report.failure == http::FailureKind::clientCertificate ||
                             report.failure == http::FailureKind::accessToken;
            // A request that left failed after this long; the time of one that never left is 0.
            if (!result.NotSent)
                result.ResponseTime = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        }
    } else {
        if (log.wants(logger::kInfo))
            log.Info("Request completed", {String("name", request.name), Int("statusCode", response->StatusCode),
                                           String("responseTime", logger::millisText(response->ResponseTime))});
        if (rt) {
            // Has to precede the first post-script, so that the scripts see the request with its
            // values filled in.
            rt->RequestSent(sentView(request, url, map));
            const auto data = responseData(*response);
            // The reverse of the pre-script order: with folders A and B inside it, the pre-scripts
            // run A, B, request and the post-scripts request, B, A, then the collection.
            postChain.post(stored.postscript, {"request-post", nullptr}, data);
            const bool parents = !env.parallel && !stored.skipParentScripts;
            if (parents)
                for (auto f = env.folderScripts.rbegin(); f != env.folderScripts.rend(); ++f)
                    postChain.post((*f)->postscript, {"folder-post", "folder"}, data);
            if (parents && env.collectionScripts)
                postChain.post(env.collectionScripts->postscript, {"collection-post", "collection"}, data);
        }
        result.Index = index;
        result.ID = request.id;
        result.Name = request.name;
        result.Method = request.method;
        result.URL = sentUrl;
        result.StatusCode = response->StatusCode;
        result.ResponseTime = std::chrono::duration_cast<std::chrono::milliseconds>(response->ResponseTime).count();
        result.ResponseSize = static_cast<long long>(response->Size);
        result.BodyTruncated = response->Truncated;
        result.Timestamp = timestamp;
    }

    if (rt) {
        // Read after a failure too, so tests made by the pre-scripts are kept when no response
        // came.
        result.Tests = rt->GetTestResults();
        // With nothing to keep, the optional stays unset and does not become an empty map;
        // Variables below follows the same rule.
        if (const auto scoped = rt->GetScopedVariables(); !scoped.empty()) {
            result.ScopedVariables.emplace();
            for (const auto& [scope, vars] : scoped)
                (*result.ScopedVariables)[scope] = std::map<std::string, std::string>(vars.begin(), vars.end());
        }
        const auto modified = rt->GetModifiedVariables();
        if (!modified.empty()) {
            result.Variables = std::map<std::string, std::string>(modified.begin(), modified.end());
            if (!env.parallel && log.wants(logger::kDebug)) {
                std::vector<std::string> keys;
                for (const auto& [k, v] : modified) keys.push_back(k);
                log.Debug("Variables modified", {String("keys", joined(keys, ","))});
            }
        }
    }
    // Holds at most one error from each phase, since a chain stops at its first: a failure in both
    // gives "first; second".
    if (!scriptErrors.empty()) result.ScriptError = joined(scriptErrors, "; ");
    return result;
}

}  // namespace tolvo::cli::runner
