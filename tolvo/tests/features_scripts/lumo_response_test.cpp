#include <gtest/gtest.h>

#include <string>

#include "features/scripts/domain/services/script_engine/script_engine.h"
#include "script_run_summary.h"
#include "testing/param_names.h"

namespace tolvo {
namespace {

using testing::expectSubset;
using testing::summary;

struct Case {
    std::string name;
    std::string script;
    Json expected;
    int status = 200;
    std::string body = R"({"id": 12345678901234567890, "safe": 9007199254740991, "over": 9007199254740993,)"
                       R"( "exp": 1e400, "neg": -12345678901234567890, "s": "a \"q\" 99999999999999999999"})";
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

ScriptExecutionContext postContext(const Case& c) {
    RequestForScript request;
    request.url = "https://api.test/users";
    request.method = "POST";
    request.headers = {{"X-Trace", "t1"}};
    request.body = "sent";
    ResponseForScript response;
    response.statusCode = c.status;
    response.statusText = "OK";
    response.headers = {{"Content-Type", "application/problem+json"}, {"X-Id", "7"}};
    response.body = c.body;
    response.responseTimeMs = 12;
    response.size = 34;
    return ScriptExecutionContext::forPostScript(request, 40, {{"host", "api.test"}}, response,
                                                 ScriptExecutionContext::Ids{10, 30, 20});
}

class PostResponseScripts : public ::testing::TestWithParam<Case> {};

TEST_P(PostResponseScripts, LeaveTheExpectedState) {
    static const QuickJSScriptEngine engine;
    const auto result = engine.executePostScript(GetParam().script, postContext(GetParam()), std::chrono::seconds(5));
    expectSubset(GetParam().expected, summary(result), GetParam().script);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PostResponseScripts,
    ::testing::Values(
        Case{"response values and headers",
             "const r = lumo.response; console.log(r.status, r.code, r.statusText, r.responseTime, r.size, r.isSuccess,"
             " r.isJSON, r.contentType, r.getHeader('x-id'), r.getHeader('nope'), r.text() === r.body);",
             {{"console", {"log: 200 200 OK 12 34 true true application/problem+json 7 null true"}}}},
        Case{
            "204 is a success, 304 is not", "console.log(lumo.response.isSuccess);", {{"console", {"log: true"}}}, 204},
        Case{"304 is not a success", "console.log(lumo.response.isSuccess);", {{"console", {"log: false"}}}, 304},
        Case{"large integers read as texts of their digits",
             "const j = lumo.response.json(); console.log(typeof j.id, j.id, typeof j.safe, typeof j.over, j.over,"
             " typeof j.exp, j.neg, j.s);",
             {{"console",
               {"log: string 12345678901234567890 number string 9007199254740993 number -12345678901234567890 a \"q\" "
                "99999999999999999999"}}}},
        Case{"a body that is not JSON gives null twice",
             "console.log(lumo.response.json(), lumo.response.json());",
             {{"console", {"log: null null"}}, {"error", nullptr}},
             200,
             "<html>"},
        Case{"the request is read-only and its mutators are absent",
             "lumo.request.url = 'x'; console.log(lumo.request.getHeader('x-trace'), lumo.request.body);"
             " lumo.request.setHeader('a', 'b');",
             {{"console", {"log: t1 sent"}},
              {"error",
               "TypeError: lumo.request.setHeader is not a function. (In 'lumo.request.setHeader('a', 'b')', "
               "'lumo.request.setHeader' is undefined)"}}},
        Case{"tests record outcomes and console lines",
             "lumo.test('ok', () => lumo.expect({a: 1, b: [1, 2]}).toBe({b: [1, 2], a: 1}));"
             " lumo.test('value', false); lumo.test('thrown text', () => { throw 'plain'; });"
             " lumo.test('negated', () => lumo.expect(1).not.toBe(1));",
             {{"tests",
               {"[PASS] ok", "[FAIL] value: Expected truthy value but got false", "[FAIL] thrown text: plain",
                "[FAIL] negated: Expected 1 not to be 1"}},
              {"console",
               {"log: [PASS] ok", "error: [FAIL] value: Expected truthy value but got false",
                "error: [FAIL] thrown text: plain", "error: [FAIL] negated: Expected 1 not to be 1"}}}},
        Case{
            "async tests are judged by their promise",
            "lumo.test('rejects', async () => { throw new Error('late'); });"
            " lumo.test('fails after await', async () => { await null; lumo.expect(1).toBe(2); });"
            " lumo.test('rejects with null', () => Promise.reject(null));"
            " lumo.test('never settles', () => new Promise(() => {}));"
            " lumo.test('fulfils', async () => { await Promise.resolve(1); });"
            " lumo.test('plain value', () => 7);",
            {{"tests",
              {"[FAIL] rejects: late", "[FAIL] fails after await: Expected 1 to be 2", "[FAIL] rejects with null: null",
               "[FAIL] never settles: the test's promise did not settle", "[PASS] fulfils", "[PASS] plain value"}},
             {"console",
              {"log: [PASS] plain value", "error: [FAIL] rejects: late", "error: [FAIL] rejects with null: null",
               "error: [FAIL] fails after await: Expected 1 to be 2", "log: [PASS] fulfils",
               "error: [FAIL] never settles: the test's promise did not settle"}}}},
        Case{
            "matchers and their messages",
            "const m = []; const t = (f) => { try { f(); m.push('pass'); } catch (e) { m.push(e.message); } };"
            " t(() => lumo.expect(5).not.toContain(5));"
            " t(() => lumo.expect('').toHaveLength(0));"
            " t(() => lumo.expect([]).toHaveLength(0));"
            " t(() => lumo.expect(3).toThrow());"
            " t(() => lumo.expect(() => { throw new Error('bad thing'); }).toThrow('thing'));"
            " t(() => lumo.expect('abc').toMatch('^b'));"
            " t(() => lumo.expect({a: 1}).toHaveProperty('a', 2));"
            " t(() => lumo.expect(2).toBeGreaterThan(3));"
            " t(() => lumo.expect(undefined).toBeDefined());"
            " t(() => lumo.expect([1, 2]).toContain('1'));"
            " t(() => lumo.expect(NaN).toEqual(NaN));"
            " t(() => lumo.expect(null).not.not.toBeNull());"
            // A message is made only for an expectation that fails: one whose value has no text
            // form passes.
            " t(() => lumo.expect(Symbol('s')).toMatch(/s/));"
            " console.log(m.join(' | '));",
            {{"console",
              {"log: pass | Expected length to be 0 but got  | pass | pass | pass | Expected \"abc\" to match ^b | "
               "Expected object to have property \"a\" with value 2 | Expected 2 to be greater than 3 | Expected value "
               "to be defined | Expected [1,2] to contain \"1\" | Expected null to equal null | pass | pass"}}}},
        Case{"a failing expect outside a test ends the script and keeps earlier tests",
             "lumo.test('first', true); lumo.expect(1).toBe(2); lumo.test('never', true);",
             {{"tests", {"[PASS] first"}}, {"error", "Error: Expected 1 to be 2"}}},
        Case{"a test callback that throws null ends the script",
             "lumo.test('n', () => { throw null; });",
             {{"tests", Json::array()}, {"error", "TypeError: null is not an object (evaluating 'e.message')"}}},
        Case{"variables set after the response",
             "lumo.environment.set('token', lumo.response.json().s);",
             {{"vars", {{"token", "a \"q\" 99999999999999999999"}}},
              {"persisted", {{"VariablePersistenceScope.environment", {{"token", "a \"q\" 99999999999999999999"}}}}}}}),
    [](const auto& info) { return testkit::rowName(info.index, info.param.name); });

TEST(PostResponseScripts, WithoutAResponseThereIsNoResponseObject) {
    const QuickJSScriptEngine engine;
    auto context = postContext(Case{});
    context.response.reset();
    const auto r = engine.executePostScript("console.log(typeof lumo.response, typeof lumo.test);", context,
                                            std::chrono::seconds(5));
    EXPECT_EQ(summary(r)["console"], Json({"log: undefined function"}));
}

TEST(PostResponseScripts, RunScriptButtonNeedsAResponse) {
    const ExecutePostScriptUseCase useCase(std::make_shared<QuickJSScriptEngine>());
    auto context = postContext(Case{});
    context.response.reset();
    const auto r = useCase.call({"console.log(1)", context});
    EXPECT_EQ(r.error, ScriptError{"Response data is required for post-response scripts"});
    EXPECT_TRUE(r.consoleOutput.empty());
}

}  // namespace
}  // namespace tolvo
