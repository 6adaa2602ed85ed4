/*
 * Scripts run in a fresh runtime, and what they leave behind is compared with exact pass flags,
 * error texts and names. Most tests go through one helper that executes the source as a
 * post-script against an empty status 200 response and hands back the recorded results in call
 * order. A failure inside a test callback becomes a result and the script carries on, while one
 * outside any callback ends the script and comes back as its error.
 */
#include <gtest/gtest.h>

#include "internal/lumo/runtime.h"

namespace {

using namespace tolvo::cli::lumo;

// The script itself must finish without an error, so failures are expected only inside the
// results. The message is dereferenced only when the expectation fails, which is when it holds a
// value. Results are returned by value because the runtime is gone once this returns.
std::vector<TestResult> run(const std::string& script) {
    auto rt = NewRuntime({}, nullptr).value();
    const auto failed = rt->ExecutePostScript(script, ResponseData{200, {}, "", 0, 0});
    EXPECT_FALSE(failed.has_value()) << *failed;
    return rt->GetTestResults();
}

TEST(LumoTest, RecordsPassesFailuresAndBadArguments) {
    const auto results =
        run("lumo.test('ok', function () {}); lumo.test('bad', () => { throw new TypeError('nope'); });"
            "lumo.test('thrown text', () => { throw 'plain'; }); lumo.test('no fn'); lumo.test(42, 'x');");
    // Fatal on purpose: the indexing below would read past the end if a result were missing.
    ASSERT_EQ(results.size(), 5u);
    EXPECT_TRUE(results[0].Passed);
    EXPECT_FALSE(results[0].Error.has_value());
    EXPECT_GE(results[0].Duration, 0.0);
    EXPECT_EQ(results[1].Error, "TypeError: nope");
    EXPECT_EQ(results[2].Error, "plain");
    // Compared as a whole, so the duration must be exactly 0: there was no function to run. A
    // callback that ran is only held to 0 or more.
    EXPECT_EQ(results[3], (TestResult{"no fn", false, "second argument to lumo.test must be a function", 0}));
    EXPECT_EQ(results[4].Name, "42");
}

// The second callback throws only after an await, so pending promise jobs have to run before the
// results are read. A promise that stays pending counts as a failure, and a returned non-promise
// such as 7 passes.
TEST(LumoTest, AnAsyncTestIsJudgedByItsPromise) {
    const auto results =
        run("lumo.test('rejects', async () => { throw new Error('late'); });"
            "lumo.test('fails after await', async () => { await null; lumo.expect(1).toBe(2); });"
            "lumo.test('fulfils', async () => { await Promise.resolve(1); });"
            "lumo.test('never settles', () => new Promise(() => {}));"
            "lumo.test('plain value', () => 7);");
    ASSERT_EQ(results.size(), 5u);
    EXPECT_FALSE(results[0].Passed);
    EXPECT_EQ(results[0].Error, "Error: late");
    EXPECT_FALSE(results[1].Passed);
    EXPECT_EQ(results[1].Error, "Error: Expected 1 to be 2");
    EXPECT_TRUE(results[2].Passed);
    EXPECT_FALSE(results[2].Error.has_value());
    EXPECT_FALSE(results[3].Passed);
    EXPECT_EQ(results[3].Error, "the test's promise did not settle");
    EXPECT_TRUE(results[4].Passed);
}

// Negation toggles, so `.not.not` cancels out and 1 against 2 fails with the plain message. A
// value without a length, such as 5, passes a negated length check.
TEST(LumoExpect, MatchersAndTheirMessages) {
    struct Case {
        const char* assertion;
        const char* error;  // nullptr: passes
    } cases[] = {
        {"lumo.expect(200).toBe(404)", "Error: Expected 200 to be 404"},
        {"lumo.expect('a').not.toBe('a')", "Error: Expected 'a' to not be 'a'"},
        {"lumo.expect({a: 1}).toBe({a: 1})", "Error: Expected {\"a\":1} to be {\"a\":1}"},
        {"lumo.expect({a: 1}).toEqual({a: 1})", nullptr},
        {"lumo.expect({a: [1, {b: 2}]}).toEqual({a: [1, {b: 2}]})", nullptr},
        {"lumo.expect([1]).toEqual({0: 1})", "Error: Expected [1] to equal {\"0\":1}"},
        {"lumo.expect(NaN).toEqual(NaN)", "Error: Expected NaN to equal NaN"},
        {"lumo.expect({a: undefined}).toEqual({b: undefined})", nullptr},
        {"lumo.expect(undefined).toBeDefined()", "Error: Expected value to be defined"},
        {"lumo.expect(1).not.toBeUndefined()", nullptr},
        {"lumo.expect(0).toBeNull()", "Error: Expected value to be null"},
        {"lumo.expect(undefined).toBeNotNull()", nullptr},
        {"lumo.expect(null).toBeNotNull()", "Error: Expected value to not be null"},
        {"lumo.expect(1).not.toBeNotNull()", "Error: Expected value to be null"},
        {"lumo.expect('').toBeTruthy()", "Error: Expected '' to be truthy"},
        {"lumo.expect(null).not.toBeFalsy()", "Error: Expected null to not be falsy"},
        {"lumo.expect('abc').toContain('b')", nullptr},
        {"lumo.expect('a1').toContain(1)", nullptr},
        {"lumo.expect([{}]).toContain({})", "Error: Expected [{}] to contain {}"},
        {"lumo.expect(5).toContain(5)", "Error: Expected 5 to contain 5"},
        {"lumo.expect([1]).toHaveLength(1)", nullptr},
        {"lumo.expect(5).not.toHaveLength(3)", nullptr},
        {"lumo.expect([1, 2, 3]).not.toHaveLength(3)", "Error: Expected length 3 but got 3"},
        {"lumo.expect('ab').toHaveLength(3)", "Error: Expected length 3 but got 2"},
        {"lumo.expect(2).toBeGreaterThan(3)", "Error: Expected 2 to be greater than 3"},
        {"lumo.expect(2).not.toBeLessThan(3)", "Error: Expected 2 to not be less than 3"},
        {"lumo.expect('Hello').toMatch('^H')", nullptr},
        {"lumo.expect('Hello').toMatch(/^h/i)", nullptr},
        {"lumo.expect(123).not.toMatch('2')", "Error: Expected '123' to not match '2'"},
        {"lumo.expect(1).not.not.toBe(2)", "Error: Expected 1 to be 2"},
    };
    for (const auto& c : cases) {
        // A new runtime for each row keeps one assertion from affecting the next.
        const auto results = run(std::string("lumo.test('t', () => { ") + c.assertion + "; });");
        ASSERT_EQ(results.size(), 1u) << c.assertion;
        EXPECT_EQ(results[0].Passed, c.error == nullptr) << c.assertion;
        // A null expectation means the row passes, and a null pointer must not be compared as
        // text.
        if (c.error) {
            EXPECT_EQ(results[0].Error, c.error) << c.assertion;
        }
    }
}

TEST(LumoExpect, FailingOutsideATestEndsTheScript) {
    auto rt = NewRuntime({}, nullptr).value();
    EXPECT_EQ(rt->ExecutePreScript("lumo.expect(1).toBe(2); lumo.variables.set('after', 1)"),
              "pre-script error: Error: Expected 1 to be 2");
    // The variable is missing because the throw stopped the script before its second statement.
    EXPECT_FALSE(rt->GetAllVariables().contains("after"));
    rt->ResetTests();
    EXPECT_TRUE(rt->GetTestResults().empty());
}

// Test names reach the JUnit report: an unpaired surrogate or a NUL in one must not cut it.
TEST(LumoTest, NamesKeepEveryCharacterAfterAnUnpairedSurrogateOrANul) {
    // The doubled backslashes leave the escapes for the script engine to decode, since C++ rejects
    // a lone surrogate in a literal.
    const auto results =
        run("lumo.test('a\\uD800b', function () {}); lumo.test('c\\u0000d', function () {});"
            "lumo.test('e\\uDC00\\uD83D\\uDE00f', function () {});");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].Name, "a\uFFFDb");
    // The explicit length matters: built from the pointer alone, the string would stop at the NUL
    // and be just "c".
    EXPECT_EQ(results[1].Name, std::string("c\0d", 3));
    // The lone low surrogate is replaced by itself, while the valid pair after it still joins into
    // one character.
    EXPECT_EQ(results[2].Name, "e\uFFFD\U0001F600f");
}

}  // namespace
