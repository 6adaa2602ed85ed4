#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/lumo/api_records.h"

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
    std::vector<TestResult> Tests;
    std::optional<std::map<std::string, std::string>> Variables;
    std::optional<std::string> ScriptError;
    std::string Timestamp;  // UTC, RFC 3339, whole seconds

    bool operator==(const RequestResult&) const = default;
};

// True when the result has a status from 200 to 399.
inline bool IsSuccess(const RequestResult& r) {
    return r.StatusCode && *r.StatusCode >= 200 && *r.StatusCode < 400;
}

// True when the request fails the run: no status from 200 to 399, a test
// that failed, or a script that threw. A run with any such request exits 1.
inline bool FailsRun(const RequestResult& r) {
    return !IsSuccess(r) || r.ScriptError ||
           std::any_of(r.Tests.begin(), r.Tests.end(), [](const TestResult& t) { return !t.Passed; });
}

struct TestSummary {
    int Passed = 0;
    int Failed = 0;
    int Total = 0;
    bool operator==(const TestSummary&) const = default;
};

struct Summary {
    std::string Type = "summary";
    int Success = 0;
    int Failure = 0;
    int Total = 0;
    double Duration = 0;  // seconds
    TestSummary Tests;
    int ScriptErrors = 0;  // requests whose scripts threw; shown by the terminal forms only
    std::string Timestamp;
    bool operator==(const Summary&) const = default;
};

}  // namespace tolvo::cli::runner
