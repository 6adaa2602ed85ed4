#pragma once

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
    std::string Timestamp;
    bool operator==(const Summary&) const = default;
};

}  // namespace tolvo::cli::runner
