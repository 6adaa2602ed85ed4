/*
 * Folds the results of several scripts, given in run order, into one combined result. Both combine
 * functions first call mergeCommon for variables, console lines, the first error and the total
 * time, passing preSource or postSource to label the lines. The pre-request side then merges
 * request changes through mergeRequests and mergeRows, and takes the last auth and body; the
 * post-response side joins the test results. The order of the input decides which script wins, so
 * callers must not reorder it.
 */
#include "features/scripts/data/models/combined_script_results.h"

#include <algorithm>

#include "common/text/ascii_case.h"

namespace tolvo {
namespace {

// The request case leaves the switch for the final return, which also gives a value outside the
// enum a defined result.
ConsoleSource preSource(ScriptSource s) {
    switch (s) {
        case ScriptSource::collection:
            return ConsoleSource::collectionPre;
        case ScriptSource::folder:
            return ConsoleSource::folderPre;
        case ScriptSource::request:
            break;
    }
    return ConsoleSource::requestPre;
}

ConsoleSource postSource(ScriptSource s) {
    switch (s) {
        case ScriptSource::collection:
            return ConsoleSource::collectionPost;
        case ScriptSource::folder:
            return ConsoleSource::folderPost;
        case ScriptSource::request:
            break;
    }
    return ConsoleSource::requestPost;
}

// Variables, console lines, first error and total time: what both kinds merge alike.
template <class Combined, class WithSource>
void mergeCommon(Combined& out, const std::vector<WithSource>& results, ConsoleSource (*tag)(ScriptSource)) {
    // The separate results are kept beside the merged view, so what each script did can still be
    // told apart.
    out.results = results;
    for (const auto& r : results) {
        out.modifiedVariables.merge(r.result.modifiedVariables);
        // withSource fills in only a missing source, so a line that already carries one keeps it.
        for (const auto& e : r.result.consoleOutput) out.consoleOutput.push_back(e.withSource(tag(r.source)));
        // A script that threw says so where its own lines end, so that the console tells why.
        if (r.result.error)
            out.consoleOutput.emplace_back(ConsoleLevel::error, "Script error: " + r.result.error->message,
                                           tag(r.source));
        // The first error in run order stays; later ones show up only as the console lines added
        // above.
        if (!out.error && r.result.error) out.error = r.result.error;
        out.totalDuration += r.result.duration;
    }
}

// A later script's set of a name takes back an earlier removal of it, and a later removal takes
// out what earlier scripts set.
void mergeRows(std::optional<OrderedTextMap>& merged, std::vector<std::string>& removed,
               const std::optional<OrderedTextMap>& set, const std::vector<std::string>& removes,
               bool (*same)(const std::string&, const std::string&)) {
    // Sets are applied before removals, so a name that one script both sets and removes ends up
    // removed. Example with headers: script 1 removes "X-Id" and script 2 sets "x-id"; the set
    // takes "X-Id" off the removed list, and the merged map holds "x-id".
    if (set) {
        // Stays empty until some script supplies a map, which keeps "no change" apart from "an
        // empty map was given".
        if (!merged) merged = OrderedTextMap{};
        for (const auto& [name, value] : *set)
            std::erase_if(removed, [&](const std::string& n) { return same(n, name); });
        merged->merge(*set);
    }
    for (const auto& name : removes) {
        if (merged) merged->eraseIf([&](const std::string& n) { return same(n, name); });
        // The name is recorded even if no script had set it, but just once: after "X-Id", a
        // removal of "x-id" adds nothing and the first spelling stays.
        if (std::none_of(removed.begin(), removed.end(), [&](const std::string& n) { return same(n, name); }))
            removed.push_back(name);
    }
}

// HTTP header names ignore case, so "Accept" and "accept" are one header.
bool sameHeaderName(const std::string& a, const std::string& b) {
    return common::equalsIgnoringAsciiCase(a, b);
}

// Query parameter names are case-sensitive: "Page" and "page" are two parameters.
bool sameParamName(const std::string& a, const std::string& b) {
    return a == b;
}

std::optional<ModifiedRequest> mergeRequests(const std::vector<PreScriptResultWithSource>& results) {
    ModifiedRequest merged;
    for (const auto& r : results) {
        if (!r.result.modifiedRequest) continue;
        const auto& m = *r.result.modifiedRequest;
        // Merged field by field: if script 1 sets the URL and script 2 only the method, both
        // changes survive.
        if (m.url) merged.url = m.url;
        if (m.method) merged.method = m.method;
        if (m.body) merged.body = m.body;
        mergeRows(merged.headers, merged.removedHeaders, m.headers, m.removedHeaders, &sameHeaderName);
        mergeRows(merged.queryParams, merged.removedParams, m.queryParams, m.removedParams, &sameParamName);
    }
    // With nothing changed the optional must stay empty, since hasModifications tests only its
    // presence.
    if (!merged.anyPresent()) return std::nullopt;
    return merged;
}

}  // namespace

CombinedPreScriptResult CombinedPreScriptResult::combine(const std::vector<PreScriptResultWithSource>& results) {
    CombinedPreScriptResult out;
    if (results.empty()) return out;
    mergeCommon(out, results, &preSource);
    out.modifiedRequest = mergeRequests(results);
    for (const auto& r : results) {
        // Auth and body are replaced whole by the last script that gives one, with no merging of
        // their parts.
        if (r.result.modifiedAuth) out.modifiedAuth = r.result.modifiedAuth;
        if (r.result.modifiedBody) out.modifiedBody = r.result.modifiedBody;
    }
    return out;
}

CombinedPostScriptResult CombinedPostScriptResult::combine(const std::vector<PostScriptResultWithSource>& results) {
    CombinedPostScriptResult out;
    if (results.empty()) return out;
    mergeCommon(out, results, &postSource);
    for (const auto& r : results)
        out.testResults.insert(out.testResults.end(), r.result.testResults.begin(), r.result.testResults.end());
    return out;
}

}  // namespace tolvo
