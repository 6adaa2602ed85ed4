/*
 * Tests the script engine from both sides. Some tests inject a function in place of the worker, to
 * count calls or dictate replies, others let real workers run to check the time limit and the
 * separation between scripts, and one feeds result JSON straight to the parser. The last test
 * covers the text and equality of the record types that carry results.
 */
#include <gtest/gtest.h>

#include "features/scripts/domain/services/script_engine/script_engine.h"

namespace tolvo {
namespace {

ScriptExecutionContext context() {
    // Starts with no variables; the post-script calls below use it too.
    return ScriptExecutionContext::forPreScript({}, 1, {});
}

TEST(ScriptEngine, ABlankScriptStartsNoWorker) {
    int runs = 0;
    const QuickJSScriptEngine engine({}, [&](const ScriptWorkerRequest&) {
        ++runs;
        return ScriptWorkerResult{};
    });
    // Whitespace alone counts as blank, and the caller gets the empty result without the runner
    // being called.
    EXPECT_EQ(engine.executePreScript(" \n\t", context(), std::chrono::seconds(1)), PreScriptResult::empty());
    EXPECT_EQ(runs, 0);
}

TEST(ScriptEngine, AnEndlessScriptEndsWithTheTimeoutError) {
    const QuickJSScriptEngine engine;
    const auto r = engine.executePreScript("console.log('lost'); for (;;) {}", context(), std::chrono::seconds(1));
    EXPECT_EQ(r.error, ScriptError{"Script execution timed out (1000ms limit)"});
    // What the script logged before the loop is lost on a timeout.
    EXPECT_TRUE(r.consoleOutput.empty());
}

// Workers keep their engine VM from one script to the next, but every script starts from a fresh
// global object: what one script changed in the built-ins, its globals or the lumo API is gone
// for the next.
TEST(ScriptEngine, AScriptSeesNothingTheOneBeforeItChanged) {
    const QuickJSScriptEngine engine;
    // Changes one thing of each kind: built-in prototypes, a top-level var, a property of the
    // global object and the lumo API. setVar is called before it is replaced, so 'first' shows
    // that the script really ran.
    const auto first = engine.executePreScript(
        "Object.prototype.polluted = 1; Array.prototype.map = null; var leaked = 2; globalThis.shared = 3;"
        " lumo.setVar('first', 'ran'); lumo.setVar = function () {};",
        context(), std::chrono::seconds(5));
    ASSERT_FALSE(first.error) << first.error->message;
    EXPECT_EQ(first.modifiedVariables.get("first"), "ran");
    // typeof gives 'undefined' for an undeclared name instead of throwing, so all four probes fit
    // in one string. That setVar works here shows the API was restored too.
    const auto next = engine.executePreScript(
        "lumo.setVar('seen', [typeof ({}).polluted, typeof [].map, typeof leaked, typeof shared].join());", context(),
        std::chrono::seconds(5));
    ASSERT_FALSE(next.error) << next.error->message;
    EXPECT_EQ(next.modifiedVariables.get("seen"), "undefined,function,undefined,undefined");
}

TEST(ScriptEngine, WorkerRepliesBecomeErrors) {
    struct Reply {
        ScriptWorkerResult worker;
        std::string error;
    };
    // In order: a worker that returns nothing, a failure without a message, a state that is not
    // JSON, and a failure with both a message and a usable state.
    const Reply replies[] = {
        {{std::nullopt, false, std::nullopt, false}, "No result from script execution"},
        {{std::nullopt, true, std::nullopt, false}, "Unknown script error"},
        {{std::string("not json"), false, std::nullopt, false}, "Failed to parse script result: "},
        {{std::string(R"({"consoleOutput":[{"message":"kept"}]})"), true, std::string("ReferenceError: x"), false},
         "ReferenceError: x"},
    };
    for (const auto& reply : replies) {
        const QuickJSScriptEngine engine({}, [&](const ScriptWorkerRequest&) { return reply.worker; });
        const auto r = engine.executePostScript("x", context(), std::chrono::seconds(1));
        ASSERT_TRUE(r.error);
        // Only the beginning is compared, because the parse error may go on with details after its
        // fixed prefix.
        EXPECT_EQ(r.error->message.substr(0, reply.error.size()), reply.error);
    }
    // The fourth reply once more: console output gathered before the failure is kept beside the
    // error.
    const QuickJSScriptEngine engine({}, [&](const ScriptWorkerRequest&) { return replies[3].worker; });
    EXPECT_EQ(engine.executePostScript("x", context(), std::chrono::seconds(1)).consoleOutput.at(0).message, "kept");
}

TEST(ScriptEngine, ParsesConsoleLevelsTimesAndTests) {
    const QuickJSScriptEngine engine;
    // Sparse input shows the defaults: an unknown level becomes log, a test without passed counts
    // as failed with zero duration, and a null variable becomes empty text. Level names are
    // matched whatever their case.
    const auto r = engine.parsePostScriptResult(
        R"({"consoleOutput":[{"level":"WARN","message":"w","timestamp":"2026-01-02T03:04:05.006Z"},{"level":"odd"}],)"
        R"("testResults":[{"name":"t"},{"name":"u","passed":true,"durationMs":7,"error":null}],"modifiedVariables":{"n":null}})",
        context(), std::chrono::milliseconds(2));
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.consoleOutput.size(), 2u);
    EXPECT_EQ(r.consoleOutput[0].level, ConsoleLevel::warn);
    EXPECT_EQ(r.consoleOutput[1].level, ConsoleLevel::log);
    // The start of 2026 is 1767225600 s; one day (86400) and 03:04:05 (11045) make 1767323045 s,
    // and .006 adds the last 6 ms.
    EXPECT_EQ(
        std::chrono::duration_cast<std::chrono::milliseconds>(r.consoleOutput[0].timestamp.time_since_epoch()).count(),
        1767323045006);
    EXPECT_FALSE(r.testResults[0].passed);
    EXPECT_EQ(r.testResults[0].duration, std::chrono::microseconds(0));
    EXPECT_EQ(r.testResults[1].durationMs(), 7);
    EXPECT_EQ(r.modifiedVariables.get("n"), "");
    // A failed test does not turn success to false; here no script error was reported.
    EXPECT_EQ(r.toString(), "PostScriptResult(success: true, tests: 1/2 passed, duration: 2ms)");
}

TEST(ScriptRecords, TextForms) {
    EXPECT_EQ(TestSummary::fromResults({}).toString(), "No tests");
    EXPECT_EQ(TestSummary::fromResults({{"a", true}, {"b", false}, {"c", false}}).toString(),
              "1/3 tests passed (33.3%)");
    const ConsoleEntry tagged(ConsoleLevel::error, "m", ConsoleSource::folderPre);
    // A source that is already set is kept, so tagging again does not move the entry from the
    // folder to the request.
    EXPECT_EQ(tagged.withSource(ConsoleSource::requestPre), tagged);
    EXPECT_EQ(tagged.toString(), "[FLD-PRE] [ERROR] m");
    EXPECT_EQ(ScriptError::timeout(std::chrono::seconds(30)).message, "Script execution timed out (30000ms limit)");
    EXPECT_EQ(VariablePersistenceScope::collection(7), VariablePersistenceScope::collection(7));
    // The kind of scope is part of equality, so equal ids alone do not make two scopes equal.
    EXPECT_NE(VariablePersistenceScope::collection(7), VariablePersistenceScope::folder(7));
    EXPECT_EQ(VariablePersistenceScope::request(0).toString(), "VariablePersistenceScope.request(0)");
    // An empty header map still counts as a change, unlike the fields left unset, which are not
    // listed.
    const ModifiedRequest changed{.url = "u", .headers = OrderedTextMap{}};
    EXPECT_EQ(changed.toString(), "ModifiedRequest(url, headers)");
    TestResult fail{"n", false, "why"};
    EXPECT_EQ(fail.toJson(), Json({{"name", "n"}, {"passed", false}, {"error", "why"}, {"durationMs", 0}}));
}

}  // namespace
}  // namespace tolvo
