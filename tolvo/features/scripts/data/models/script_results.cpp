/*
 * Answers summary questions about script results: which parts changed, how many tests passed, and
 * a one-line text for each. Success depends on the error alone, so failed tests do not turn it
 * false.
 */
#include "features/scripts/data/models/script_results.h"

namespace tolvo {

// Lists the present parts in a fixed order and leaves removals out, so a change that only removes
// headers prints "ModifiedRequest()".
std::string ModifiedRequest::toString() const {
    std::vector<std::string> names;
    if (url) names.emplace_back("url");
    if (method) names.emplace_back("method");
    if (headers) names.emplace_back("headers");
    if (body) names.emplace_back("body");
    if (queryParams) names.emplace_back("queryParams");
    std::string out = "ModifiedRequest(";
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out + ")";
}

bool PreScriptResult::hasModifications() const {
    // An optional counts as soon as it is present, even if its own fields are empty. Console
    // output and errors do not count.
    return !modifiedVariables.empty() || !persistedVariables.empty() || modifiedRequest || modifiedAuth ||
           collectionAuth || folderAuth || modifiedBody;
}

std::string PreScriptResult::toString() const {
    return std::string("PreScriptResult(success: ") + (success() ? "true" : "false") +
           ", modifications: " + (hasModifications() ? "true" : "false") +
           ", duration: " + std::to_string(durationMs()) + "ms)";
}

int PostScriptResult::passedTests() const {
    int n = 0;
    for (const auto& t : testResults) n += t.passed ? 1 : 0;
    return n;
}

std::string PostScriptResult::toString() const {
    std::string out = std::string("PostScriptResult(success: ") + (success() ? "true" : "false") + ", ";
    // Avoids printing "0/0 passed"; with three tests and one failure the other branch gives
    // "tests: 2/3 passed".
    if (testResults.empty()) {
        out += "no tests";
    } else {
        out += "tests: " + std::to_string(passedTests()) + "/" + std::to_string(testResults.size()) + " passed";
    }
    return out + ", duration: " + std::to_string(durationMs()) + "ms)";
}

}  // namespace tolvo
