/*
 * Feeds hand-made request results and summaries to the terminal, progress, NDJSON, JSON and JUnit
 * writers and compares the text they put on a string stream, often byte for byte. The helpers ok,
 * failed and summaryOf use fixed times and timestamps, so the expected text can be a literal; no
 * request is sent. The JSON and JUnit writers are driven in two ways that must agree: WriteResults
 * with the whole list, or Add for each result followed by one Write with the summary. Their write
 * calls, like those of the NDJSON writer, return an empty optional on success and a value on
 * failure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "internal/output/json_text.h"
#include "internal/output/report_writers.h"
#include "internal/output/run_event_json.h"
#include "internal/runner/runner.h"

namespace {

using namespace tolvo::cli;
using runner::RequestResult;
using runner::Summary;
using runner::TestResult;

// The marks are UTF-8 text wrapped in a colour and a reset. Expected strings below spell the
// escape byte as \033 or \33; before a "[" both are the same single byte.
const std::string kPass = "\033[32m\u2713\033[0m";
const std::string kFail = "\033[31m\u2717\033[0m";

// "ok" means that an answer arrived, whatever its status: a 404 or 500 made here has no Error and
// still counts as failed in the reports. The ID matters to JUnit, which takes "auth" from
// "auth/login" as the class name.
RequestResult ok(const std::string& name, int status, const std::string& method = "GET") {
    RequestResult r;
    r.Index = 0;
    r.ID = "auth/login";
    r.Name = name;
    r.Method = method;
    r.URL = "https://h/x";
    r.StatusCode = status;
    r.ResponseTime = 12;
    r.ResponseSize = 3;
    r.Timestamp = "2025-03-01T09:05:07Z";
    return r;
}

// A result without an answer: index 1, empty ID, no status and zero time. The method stays in
// lower case on purpose of the checks: the text writers show POST, while JSON keeps "post".
RequestResult failed(const std::string& name) {
    RequestResult r = runner::NewErrorResult(1, "", name, "post", "http://127.0.0.1:1/x", "2025-03-01T09:05:07Z",
                                             "request failed: connection refused");
    return r;
}

// Requests not sent are part of failure and are not added to the total: (1, 3, 0, 0, 2) gives a
// total of 4, of which 2 were not sent. The duration has enough digits to show each format's
// rounding: 1.23s in text, 1.235 in JUnit and 1.23456 in JSON.
Summary summaryOf(int success, int failure, int passed = 0, int failedTests = 0, int notSent = 0) {
    Summary s;
    s.Success = success;
    s.Failure = failure;
    s.Total = success + failure;
    s.NotSent = notSent;
    s.Duration = 1.23456;
    s.Tests = {passed, failedTests, passed + failedTests};
    s.Timestamp = "2025-03-01T09:05:08Z";
    return s;
}

// Methods are upper-cased and padded to six columns inside the colour codes, so the columns line
// up; OPTIONS has seven letters and is neither padded nor cut. HEAD and OPTIONS get no colour.
// Statuses are coloured by class: 204 green, 302 and 404 yellow, 503 red, and 199 plain.
TEST(Colorize, MethodsAndStatuses) {
    EXPECT_EQ(colorizeMethod("get"), "\033[32mGET   \033[0m");
    EXPECT_EQ(colorizeMethod("options"), "OPTIONS");
    EXPECT_EQ(colorizeMethod("head"), "HEAD  ");
    EXPECT_EQ(colorizeMethod("POST"), "\33[33mPOST  \033[0m");
    EXPECT_EQ(colorizeMethod("delete"), "\033[31mDELETE\033[0m");
    EXPECT_EQ(colorizeStatus(199), "199");
    EXPECT_EQ(colorizeStatus(204), "\033[32m204\033[0m");
    EXPECT_EQ(colorizeStatus(302), "\33[33m302\033[0m");
    EXPECT_EQ(colorizeStatus(404), "\33[33m404\033[0m");
    EXPECT_EQ(colorizeStatus(503), "\033[31m503\033[0m");
}

TEST(TerminalWriter, ResultLinesWithTestsAndErrors) {
    std::ostringstream out;
    TerminalWriter w(out);
    auto r = ok("Login", 404, "put");
    // The fields are name, passed, error and duration in seconds. One test without an error text
    // and one with it show that the error gets a further indented line of its own.
    r.Tests = {TestResult{"has body", true, std::nullopt, 0.001}, TestResult{"is 200", false, "Error: nope", 0.002}};
    w.WriteResult(r);
    // With an empty name the line shows the URL in its place.
    auto unnamed = ok("", 200);
    w.WriteResult(unnamed);
    w.WriteResult(failed("Down"));
    EXPECT_EQ(out.str(), " " + kFail + " \033[34mPUT   \033[0m Login \33[33m404\033[0m \033[90m12ms\033[0m\n" + "   " +
                             kPass + " has body\n" + "   " + kFail + " is 200\n" + "     \033[31mError: nope\033[0m\n" +
                             " " + kPass +
                             " \033[32mGET   \033[0m https://h/x \033[32m200\033[0m \033[90m12ms\033[0m\n" + " " +
                             kFail + " \33[33mPOST  \033[0m Down \33[31mERR\33[0m \033[90m0ms\033[0m\n" +
                             "   \033[31mrequest failed: connection refused\033[0m\n");

    // Without colours the words stay apart: the status, then the time.
    std::ostringstream plain;
    // The false turns colours off. The same result r is written again, so the two forms can be
    // compared line by line.
    TerminalWriter p(plain, false);
    p.WriteResult(r);
    p.WriteResult(failed("Down"));
    p.WriteSummary(summaryOf(1, 1, 1, 1));
    // The search covers results and summary alike, so one colour code left in any of them fails
    // the test.
    EXPECT_EQ(plain.str().find('\033'), std::string::npos) << plain.str();
    EXPECT_THAT(plain.str(), testing::StartsWith(" \u2717 PUT    Login 404 12ms\n   \u2713 has body\n"));
    EXPECT_THAT(plain.str(), testing::HasSubstr(" \u2717 POST   Down ERR 0ms\n"));
    EXPECT_THAT(plain.str(), testing::HasSubstr(" Requests:  1 passed, 1 failed, 2 total\n"));
}

TEST(TerminalWriter, SummaryPrintsTestsOnlyWhenAnyRan) {
    // The line character takes three bytes in UTF-8, so the rule is built by appending a string 40
    // times; the std::string fill constructor repeats a single char and could not do it.
    const std::string rule = "\033[90m" + std::string() + [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "\u2500";
        return s;
    }() + "\033[0m\n";
    std::ostringstream out;
    TerminalWriter(out).WriteSummary(summaryOf(2, 1));
    // Comparing the whole text also proves that neither a Tests line nor a Scripts line appears
    // when their counts are zero.
    EXPECT_EQ(out.str(), "\n\033[1m\033[36mRun Summary\033[0m\n" + rule +
                             " Requests:  \033[32m2 passed\033[0m, \033[31m1 failed\033[0m, 3 total\n"
                             " Duration:  1.23s\n");
    std::ostringstream withTests;
    TerminalWriter(withTests).WriteSummary(summaryOf(1, 0, 3, 1));
    EXPECT_THAT(withTests.str(),
                testing::HasSubstr(" Tests:     \033[32m3 passed\033[0m, \033[31m1 failed\033[0m, 4 total\n"));
    std::ostringstream notSent;
    // The bracket with the unsent count stands between the failed count and the total, and is left
    // out when the count is zero, as the first summary shows.
    TerminalWriter(notSent).WriteSummary(summaryOf(1, 3, 0, 0, 2));
    EXPECT_THAT(
        notSent.str(),
        testing::HasSubstr(" Requests:  \033[32m1 passed\033[0m, \033[31m3 failed\033[0m (2 not sent), 4 total\n"));
}

// Name and dots together fill 30 columns: 25 + 5, 10 + 20. A name of 25 stays whole, while one of
// 36 is cut to 22 characters plus "...", which makes 25 again and so leaves 5 dots.
TEST(ProgressWriter, LinesPadNamesWithDots) {
    struct Case {
        std::string name;
        std::string shown;
        std::size_t dots;
    } cases[] = {
        {std::string(36, 'n'), std::string(22, 'n') + "...", 5},
        {std::string(25, 'n'), std::string(25, 'n'), 5},
        {std::string(10, 'n'), std::string(10, 'n'), 20},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        // Position and total are printed as passed in; the result's own Index, 0 here, plays no
        // part in "[2/7]". A success ends after the time, with no mark, whereas failures end with
        // a cross.
        ProgressWriter(out).WriteRequestProgress(2, 7, ok(c.name, 200, "get"));
        EXPECT_EQ(out.str(), "[tolvo]   [2/7] GET    " + c.shown + " " + std::string(c.dots, '.') + " 200 OK (12ms)\n");
    }
    std::ostringstream out;
    ProgressWriter w(out);
    w.WriteRequestProgress(1, 2, ok("Missing", 404));
    // A status without a known reason phrase is shown as Unknown. Name and URL are both empty, so
    // the name column holds nothing and the dots take all 30 places.
    auto blank = ok("", 799);
    blank.URL = "";
    w.WriteRequestProgress(2, 2, blank);
    w.WriteRequestProgress(3, 3, failed("Down"));
    EXPECT_EQ(out.str(),
              "[tolvo]   [1/2] GET    Missing ....................... 404 Not Found (12ms) \u2717\n"
              "[tolvo]   [2/2] GET     .............................. 799 Unknown (12ms) \u2717\n"
              "[tolvo]   [3/3] POST   Down .......................... ERR (0ms) \u2717\n");
}

// Each line carries the "[tolvo]" prefix, the rules too, so the output can be told apart in a
// mixed log. The rule here is 46 characters long, not 40 as on the terminal.
TEST(ProgressWriter, Summary) {
    std::string rule;
    for (int i = 0; i < 46; ++i) rule += "\u2500";
    std::ostringstream out;
    ProgressWriter(out).WriteSummary(summaryOf(3, 1, 2, 0));
    EXPECT_EQ(out.str(),
              "[tolvo] " + rule +
                  "\n[tolvo] Summary: 3 passed, 1 failed (1.23s)\n[tolvo]   Tests: 2 passed, 0 failed\n[tolvo] " +
                  rule + "\n");
    std::ostringstream notSent;
    // No test ran in this summary, yet two requests failed, one of them unsent.
    ProgressWriter(notSent).WriteSummary(summaryOf(0, 2, 0, 0, 1));
    EXPECT_THAT(notSent.str(), testing::HasSubstr("\n[tolvo] Summary: 0 passed, 2 failed (1 not sent) (1.23s)\n"));
}

TEST(JsonWriters, RunEventsAndTheDocument) {
    auto r = ok("<a&b>", 200);
    r.Tests = {TestResult{"t", false, "bad", 0.5}};
    // The map sorts its keys, so "a" is written before "z" although it was added later. An empty
    // value is kept as "".
    r.Variables = std::map<std::string, std::string>{{"z", "1"}, {"a", ""}};
    r.ScriptError = "pre-script error: x";
    std::ostringstream lines;
    NDJSONWriter nd(lines);
    EXPECT_EQ(nd.Write(r), std::nullopt);
    EXPECT_EQ(nd.Write(failed("Down")), std::nullopt);
    EXPECT_EQ(nd.Write(summaryOf(0, 2, 0, 1, 1)), std::nullopt);
    EXPECT_EQ(
        lines.str(),
        R"({"type":"result","index":0,"id":"auth/login","name":"\u003ca\u0026b\u003e","method":"GET","url":"https://h/x","statusCode":200,"responseTime":12,"responseSize":3,"error":null,"tests":[{"name":"t","passed":false,"error":"bad","duration":0.5}],"variables":{"a":"","z":"1"},"scriptError":"pre-script error: x","timestamp":"2025-03-01T09:05:07Z"})"
        "\n"
        R"({"type":"result","index":1,"id":"","name":"Down","method":"post","url":"http://127.0.0.1:1/x","statusCode":null,"responseTime":0,"responseSize":0,"error":"request failed: connection refused","tests":[],"timestamp":"2025-03-01T09:05:07Z"})"
        "\n"
        R"({"type":"summary","success":0,"failure":2,"total":2,"notSent":1,"duration":1.23456,"tests":{"passed":0,"failed":1,"total":1},"timestamp":"2025-03-01T09:05:08Z"})"
        "\n");

    std::ostringstream doc;
    // A run without results still gives a full document, with an empty array and the summary,
    // indented by two spaces and ended by a line break.
    EXPECT_EQ(JSONWriter().WriteResults(doc, {}, summaryOf(0, 0)), std::nullopt);
    EXPECT_EQ(
        doc.str(),
        "{\n  \"results\": [],\n  \"summary\": {\n    \"type\": \"summary\",\n    \"success\": 0,\n"
        "    \"failure\": 0,\n    \"total\": 0,\n    \"notSent\": 0,\n    \"duration\": 1.23456,\n    \"tests\": {\n"
        "      \"passed\": 0,\n      \"failed\": 0,\n      \"total\": 0\n    },\n"
        "    \"timestamp\": \"2025-03-01T09:05:08Z\"\n  }\n}\n");
    auto cut = ok("big", 200);
    cut.BodyTruncated = true;
    std::ostringstream cutLine;
    NDJSONWriter(cutLine).Write(cut);
    // The flag has a fixed place between responseSize and error, so the neighbours are part of the
    // expected text.
    EXPECT_THAT(cutLine.str(), testing::HasSubstr(R"("responseSize":3,"bodyTruncated":true,"error":null)"));
}

// The document keeps each result aside as it finishes, in any order, and writes the run's document:
// the same text as the whole document written from the results in request order.
TEST(JsonWriters, TheDocumentOfResultsAddedInAnyOrderIsTheRunsDocument) {
    std::vector<RequestResult> results;
    for (int i = 0; i < 3; ++i) {
        // The middle result has no answer, so the document holds null statuses and error texts as
        // well as normal values.
        auto r = i == 1 ? failed("Down " + std::to_string(i)) : ok("R" + std::to_string(i), 200);
        // This overwrites the 0 or 1 set by the helpers. Add gets no position besides Index, so
        // the indices must be distinct and follow the request order.
        r.Index = i;
        // The line breaks in the names, and in the variable below, must come out as escapes and
        // not be mixed up with the line breaks of the indented layout.
        r.Tests = {TestResult{"t\n" + std::to_string(i), i != 2,
                              i == 2 ? std::optional<std::string>("bad") : std::nullopt, 0.001}};
        if (i == 0) r.Variables = std::map<std::string, std::string>{{"k", "v\n"}};
        results.push_back(r);
    }
    // The reference document is built as one JSON value, with results set before summary because
    // the members are written in that order.
    tolvo::common::OrderedJson doc;
    doc["results"] = tolvo::common::OrderedJson::array();
    for (const auto& r : results) doc["results"].push_back(toJson(r));
    doc["summary"] = toJson(summaryOf(1, 2, 1, 1));
    JSONWriter streamed;
    // The order 2, 0, 1 is neither the request order nor its reverse, so a writer that keeps or
    // simply flips the order of arrival fails.
    for (const int i : {2, 0, 1}) streamed.Add(results[static_cast<std::size_t>(i)]);
    std::ostringstream out;
    EXPECT_EQ(streamed.Write(out, summaryOf(1, 2, 1, 1)), std::nullopt);
    EXPECT_EQ(out.str(), jsonDocument(doc));
    std::ostringstream whole;
    EXPECT_EQ(JSONWriter().WriteResults(whole, results, summaryOf(1, 2, 1, 1)), std::nullopt);
    EXPECT_EQ(whole.str(), out.str());
}

TEST(JsonWriters, ReportTheStreamsFailure) {
    std::ostringstream closed;
    // A stream already marked bad drops what is written to it, so a writer has to look at the
    // stream's state to notice the failure.
    closed.setstate(std::ios::badbit);
    EXPECT_TRUE(JSONWriter().WriteResults(closed, {}, summaryOf(0, 0)).has_value());
    EXPECT_TRUE(JUnitWriter().WriteResults(closed, {}, summaryOf(0, 0)).has_value());
    EXPECT_TRUE(NDJSONWriter(closed).Write(summaryOf(0, 0)).has_value());
}

TEST(JUnitWriter, CasesFailuresAndErrors) {
    auto login = ok("Login", 200);
    // The second test failed without an error text, so the failure message falls back to the
    // test's name. Quote and line break in it must become &#34; and &#xA;. The times are rounded
    // to milliseconds: 0.0123 gives 0.012 and 0.0004 gives 0.000.
    login.Tests = {TestResult{"status", true, std::nullopt, 0.0123},
                   TestResult{"has \"token\"\n", false, std::nullopt, 0.0004}};
    auto missing = ok("Missing", 404);
    // The class name is the part of the ID before the slash. "/login" has nothing there, "login"
    // has no slash and the failed result has no ID, so all three fall under "root".
    missing.ID = "/login";
    // A request with tests is judged by them: one that expects its 500 passes.
    auto expectedError = ok("Broken", 500);
    expectedError.ID = "login";
    expectedError.Tests = {TestResult{"is 500", true, std::nullopt, 0.001}};
    auto down = failed("Down & out");
    std::ostringstream out;
    EXPECT_EQ(JUnitWriter().WriteResults(out, {login, missing, expectedError, down}, summaryOf(1, 3)), std::nullopt);
    // The counts come from the cases, not from the summary, which says 1 and 3: two tests of Login
    // plus one case for each of the other three requests make 5. The failures are the token test
    // and the HTTP 404, the error is the refused connection. The summary gives the suite its time.
    // No line break follows the last tag.
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites>\n"
              "  <testsuite name=\"tolvo-cli\" tests=\"5\" failures=\"2\" errors=\"1\" time=\"1.235\">\n"
              "    <testcase name=\"Login: status\" classname=\"auth\" time=\"0.012\"></testcase>\n"
              "    <testcase name=\"Login: has &#34;token&#34;&#xA;\" classname=\"auth\" time=\"0.000\">\n"
              "      <failure message=\"has &#34;token&#34;&#xA;\" type=\"AssertionError\"></failure>\n"
              "    </testcase>\n"
              "    <testcase name=\"Missing\" classname=\"root\" time=\"0.012\">\n"
              "      <failure message=\"HTTP 404\" type=\"HTTPError\"></failure>\n"
              "    </testcase>\n"
              "    <testcase name=\"Broken: is 500\" classname=\"root\" time=\"0.001\"></testcase>\n"
              "    <testcase name=\"Down &amp; out\" classname=\"root\" time=\"0.000\">\n"
              "      <error message=\"request failed: connection refused\" type=\"NetworkError\"></error>\n"
              "    </testcase>\n"
              "  </testsuite>\n"
              "</testsuites>");

    std::ostringstream empty;
    JUnitWriter().WriteResults(empty, {}, summaryOf(0, 0));
    // Without cases the suite is opened and closed on one line, and the time is still written.
    EXPECT_EQ(empty.str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n"
              "  <testsuite name=\"tolvo-cli\" tests=\"0\" failures=\"0\" errors=\"0\" time=\"1.235\"></testsuite>\n"
              "</testsuites>");
}

// Results added as parallel requests finish make the same document as the run's results in order.
TEST(JUnitWriter, ResultsAddedInAnyOrderAreWrittenInRequestOrder) {
    std::vector<RequestResult> results;
    for (int i = 0; i < 3; ++i) {
        // Status and tests disagree on purpose of the count: request 1 answers 500 but its test
        // passes, request 2 answers 200 but its test fails. Judged by tests, that is the one
        // failure expected at the end.
        auto r = ok("R" + std::to_string(i), i == 1 ? 500 : 200);
        r.Index = i;
        r.Tests = {TestResult{"t" + std::to_string(i), i != 2, std::nullopt, 0.001}};
        results.push_back(r);
    }
    std::ostringstream whole;
    JUnitWriter().WriteResults(whole, results, summaryOf(2, 1, 2, 1));
    JUnitWriter streamed;
    for (const int i : {2, 0, 1}) streamed.Add(results[static_cast<std::size_t>(i)]);
    std::ostringstream out;
    EXPECT_EQ(streamed.Write(out, summaryOf(2, 1, 2, 1)), std::nullopt);
    // Equality alone would also hold if both ways were wrong alike, so the counts are checked
    // against fixed text too.
    EXPECT_EQ(out.str(), whole.str());
    EXPECT_THAT(out.str(), testing::HasSubstr("tests=\"3\" failures=\"1\" errors=\"0\""));
}

// A script that threw fails the request in every report, as it fails the run's exit code.
TEST(ReportWriters, AScriptErrorIsAFailureInEveryForm) {
    // Status 200 and no tests: without the script error this result would pass, so the cross can
    // come from nothing else.
    auto r = ok("Login", 200);
    r.ScriptError = "pre-script error: TypeError: pm is not defined";
    auto s = summaryOf(0, 1);
    // The helper does not set this count; the Scripts line of both summaries depends on it.
    s.ScriptErrors = 1;

    std::ostringstream terminal;
    TerminalWriter(terminal).WriteResult(r);
    TerminalWriter(terminal).WriteSummary(s);
    EXPECT_THAT(terminal.str(), testing::StartsWith(" " + kFail + " \033[32mGET   \033[0m Login "));
    EXPECT_THAT(terminal.str(), testing::HasSubstr("   " + kFail +
                                                   " \033[31mScript error: pre-script error: TypeError: pm is not "
                                                   "defined\033[0m\n"));
    EXPECT_THAT(terminal.str(), testing::HasSubstr(" Scripts:   \033[31m1 failed\033[0m\n"));

    std::ostringstream progress;
    // Each call makes a new writer on the same stream, so the text of both calls gathers in
    // progress.
    ProgressWriter(progress).WriteRequestProgress(1, 1, r);
    ProgressWriter(progress).WriteSummary(s);
    EXPECT_THAT(progress.str(),
                testing::HasSubstr(" 200 OK (12ms) \u2717\n[tolvo]     script error: pre-script error: "));
    EXPECT_THAT(progress.str(), testing::HasSubstr("[tolvo]   Scripts: 1 failed\n"));

    // Here even the test passed, and the error comes from the script after the response.
    auto withTests = ok("List", 200);
    withTests.Tests = {TestResult{"ran", true, std::nullopt, 0.001}};
    withTests.ScriptError = "post-script error: boom";
    std::ostringstream junit;
    JUnitWriter().WriteResults(junit, {r, withTests}, s);
    // Each request gives two cases: Login its plain case and "Login: scripts", List its test and a
    // scripts case. That makes 4, with the 2 script errors counted as errors and not as failures.
    EXPECT_THAT(junit.str(), testing::HasSubstr("tests=\"4\" failures=\"0\" errors=\"2\""));
    EXPECT_THAT(junit.str(),
                testing::HasSubstr("    <testcase name=\"Login: scripts\" classname=\"auth\" time=\"0.000\">\n"
                                   "      <error message=\"pre-script error: TypeError: pm is not defined\" "
                                   "type=\"ScriptError\"></error>\n"));
    EXPECT_THAT(junit.str(), testing::HasSubstr("<error message=\"post-script error: boom\" type=\"ScriptError\">"));
}

// Names come from scripts and files; characters XML cannot carry are replaced, never cut the rest.
TEST(JUnitWriter, ANulOrALoneSurrogateInANameIsReplacedNotCut) {
    // The length is passed because a string made from the literal alone would end at the NUL:
    // "Lo", the NUL and "gin" are 6 bytes, and "bad", the NUL and "tail" are 8.
    auto r = ok(std::string("Lo\0gin", 6), 200);
    r.Tests = {TestResult{std::string("a\0b", 3), false, std::string("bad\0tail", 8), 0},
               TestResult{"x\xED\xA0\x80y", true, std::nullopt, 0}};
    std::ostringstream out;
    JUnitWriter().WriteResults(out, {r}, summaryOf(1, 0));
    EXPECT_THAT(out.str(), testing::HasSubstr("name=\"Lo\uFFFDgin: a\uFFFDb\""));
    EXPECT_THAT(out.str(), testing::HasSubstr("message=\"bad\uFFFDtail\""));
    // ED A0 80 is how the lone surrogate U+D800 would look in UTF-8, which does not allow it. Each
    // of the three invalid bytes is replaced by itself, hence three replacement characters, while
    // the NUL above gives one.
    EXPECT_THAT(out.str(), testing::HasSubstr("name=\"Lo\uFFFDgin: x\uFFFD\uFFFD\uFFFDy\""));
}

}  // namespace
