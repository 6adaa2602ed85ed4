#pragma once

#include <optional>

// How one request of a collection run ended. The console tool's summary, exit code and JUnit
// report and the desktop application's run view count requests by this one rule, so all of
// them give the same figures for the same run.
namespace tolvo::common {

enum class RequestOutcome {
    passed,   // a response, no script threw, and its tests passed (without tests: a 200 to 399 status)
    failed,   // a failed test, a script error, (without tests) another status, or no usable response
    notSent,  // the request never left: it was refused before any connection was tried
};

// What a request's scripts made of it.
struct ScriptVerdict {
    bool hasTests = false;  // at least one test ran
    bool anyTestFailed = false;
    bool scriptFailed = false;  // a script threw or timed out
};

// A request with tests is judged by them: a test that expects a 404 and gets it passes. Only a
// request without tests falls back on its status. Without a status it failed, unless it never left:
// a transport failure (a connection refused, a cut response, a time-out) is a failed request.
RequestOutcome requestOutcome(std::optional<int> statusCode, ScriptVerdict scripts, bool neverLeft);

inline bool isSuccessStatus(int statusCode) {
    return statusCode >= 200 && statusCode <= 399;
}

}  // namespace tolvo::common
