/*
 * Turns the results of pre-request and post-response scripts into JSON objects, so that
 * table-driven tests can state an expected outcome as a JSON fragment. A test calls the summary
 * overload that fits its result and hands the output to expectSubset, which reports a mismatch
 * together with the script. Parts of a result that were not set show up as null, apart from parts
 * that were set but are empty.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "features/scripts/data/models/script_results.h"
#include "model/json_read.h"

namespace tolvo::testing {

// Gives null when there is no auth change, but an empty object for a change whose type and data
// are both unset.
inline Json authJson(const std::optional<ModifiedAuth>& a) {
    if (!a) return nullptr;
    Json out = Json::object();
    if (a->authType) out["type"] = *a->authType;
    if (a->authData) out["data"] = a->authData->toJson();
    return out;
}

inline Json consoleJson(const std::vector<ConsoleEntry>& entries) {
    Json out = Json::array();
    for (const auto& e : entries) out.push_back(std::string(consoleLevelName(e.level)) + ": " + e.message);
    return out;
}

inline Json persistedJson(const PersistedVariables& persisted) {
    Json out = Json::object();
    for (const auto& [scope, vars] : persisted) out[scope.toString()] = vars.toJson();
    return out;
}

// A pre-request result as one JSON object, so that a table row can name what it expects.
inline Json summary(const PreScriptResult& r) {
    Json out{{"vars", r.modifiedVariables.toJson()},    {"persisted", persistedJson(r.persistedVariables)},
             {"console", consoleJson(r.consoleOutput)}, {"error", r.error ? Json(r.error->message) : Json(nullptr)},
             {"auth", authJson(r.modifiedAuth)},        {"collectionAuth", authJson(r.collectionAuth)},
             {"folderAuth", authJson(r.folderAuth)}};
    // A key appears under request when the result carries that field, so a new url alone gives an
    // object with just "url".
    if (r.modifiedRequest) {
        const auto& m = *r.modifiedRequest;
        Json req = Json::object();
        if (m.url) req["url"] = *m.url;
        if (m.method) req["method"] = *m.method;
        if (m.body) req["body"] = *m.body;
        if (m.headers) req["headers"] = m.headers->toJson();
        if (m.queryParams) req["params"] = m.queryParams->toJson();
        out["request"] = req;
    } else {
        out["request"] = nullptr;
    }
    // Both arms of the conditional have to be Json, hence the wrapped nullptr.
    out["body"] = r.modifiedBody ? Json{{"type", r.modifiedBody->bodyType.value_or("")},
                                        {"contentType", r.modifiedBody->contentType.value_or("")}}
                                 : Json(nullptr);
    return out;
}

inline Json summary(const PostScriptResult& r) {
    Json tests = Json::array();
    for (const auto& t : r.testResults) tests.push_back(t.toString());
    return Json{{"vars", r.modifiedVariables.toJson()},
                {"persisted", persistedJson(r.persistedVariables)},
                {"console", consoleJson(r.consoleOutput)},
                {"error", r.error ? Json(r.error->message) : Json(nullptr)},
                {"tests", tests}};
}

// Every key of `expected` holds the same value in `actual`.
inline void expectSubset(const Json& expected, const Json& actual, const std::string& script) {
    for (const auto& [key, value] : expected.items()) {
        // A key missing from actual reads as null, so an expected null matches it too. The
        // comparison is partial at the top level alone: a nested object such as request must match
        // whole.
        EXPECT_EQ(actual.value(key, Json()), value) << "key " << key << " of script:\n"
                                                    << script << "\nall: " << actual.dump();
    }
}

}  // namespace tolvo::testing
