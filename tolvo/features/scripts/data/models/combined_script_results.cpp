#include "features/scripts/data/models/combined_script_results.h"

namespace tolvo {
namespace {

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
    out.results = results;
    for (const auto& r : results) {
        out.modifiedVariables.merge(r.result.modifiedVariables);
        for (const auto& e : r.result.consoleOutput) out.consoleOutput.push_back(e.withSource(tag(r.source)));
        if (!out.error && r.result.error) out.error = r.result.error;
        out.totalDuration += r.result.duration;
    }
}

std::optional<ModifiedRequest> mergeRequests(const std::vector<PreScriptResultWithSource>& results) {
    ModifiedRequest merged;
    for (const auto& r : results) {
        if (!r.result.modifiedRequest) continue;
        const auto& m = *r.result.modifiedRequest;
        if (m.url) merged.url = m.url;
        if (m.method) merged.method = m.method;
        if (m.body) merged.body = m.body;
        if (m.headers) {
            if (!merged.headers) merged.headers = OrderedTextMap{};
            merged.headers->merge(*m.headers);
        }
        if (m.queryParams) {
            if (!merged.queryParams) merged.queryParams = OrderedTextMap{};
            merged.queryParams->merge(*m.queryParams);
        }
    }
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
