#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/run/request_outcome.h"
#include "internal/records/api_records.h"

// The records of a run: one result per executed request and the run summary.
// Their JSON forms are the "result" and "summary" run events.
namespace tolvo::cli::runner {

using TestResult = lumo::TestResult;

struct RequestResult {
    std::string Type = "result";
    int Index = 0;
    std::string ID;
    std::string Name;
    std::string Method;
    std::string URL;
    std::optional<int> StatusCode;
    long long ResponseTime = 0;  // whole milliseconds
    long long ResponseSize = 0;  // bytes of the body as read
    // The body was cut at the client's size limit; ResponseSize counts what was kept.
    bool BodyTruncated = false;
    std::optional<std::string> Error;
    // With Error: what kind of failure it was, named as the desktop application names it
    // ("Incomplete Response"), and whether the request never left (refused before any connection).
    std::optional<std::string> ErrorName;
    bool NotSent = false;
    std::vector<TestResult> Tests;
    std::optional<std::map<std::string, std::string>> Variables;
    // What the request's own scripts asked to keep, by scope ("environment", "collection",
    // "folder", "request"): the desktop application stores them where its setting says.
    std::optional<std::map<std::string, std::map<std::string, std::string>>> ScopedVariables;
    std::optional<std::string> ScriptError;
    std::string Timestamp;  // UTC, RFC 3339, whole seconds

    bool operator==(const RequestResult&) const = default;
};

// True when the result has a status from 200 to 399.
inline bool IsSuccess(const RequestResult& r) {
    return r.StatusCode && common::isSuccessStatus(*r.StatusCode);
}

// Passed, failed or not sent (it never left): a request with tests is judged by them and by its
// scripts' errors, one without tests by its status (200 to 399) too; one that left and got no
// response failed. The rule the desktop application's run view counts by.
inline common::RequestOutcome OutcomeOf(const RequestResult& r) {
    return common::requestOutcome(
        r.StatusCode,
        {.hasTests = !r.Tests.empty(),
         .anyTestFailed = std::any_of(r.Tests.begin(), r.Tests.end(), [](const TestResult& t) { return !t.Passed; }),
         .scriptFailed = r.ScriptError.has_value()},
        r.NotSent);
}

// True when the request fails the run; a run with any such request exits 1.
inline bool FailsRun(const RequestResult& r) {
    return OutcomeOf(r) != common::RequestOutcome::passed;
}

struct TestSummary {
    int Passed = 0;
    int Failed = 0;
    int Total = 0;
    bool operator==(const TestSummary&) const = default;
};

struct Summary {
    std::string Type = "summary";
    int Success = 0;  // requests that passed every check (OutcomeOf)
    int Failure = 0;  // all the others, those not sent included
    int Total = 0;
    int NotSent = 0;      // of the failures, the requests that never left
    double Duration = 0;  // seconds
    TestSummary Tests;
    int ScriptErrors = 0;  // requests whose scripts threw; shown by the terminal forms only
    std::string Timestamp;
    bool operator==(const Summary&) const = default;
};

// The result of a request that failed before it had one of its own.
RequestResult NewErrorResult(int index, std::string id, std::string name, std::string method, std::string url,
                             std::string timestamp, std::string error);

}  // namespace tolvo::cli::runner
