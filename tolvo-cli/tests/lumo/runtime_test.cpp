// The console tool's script runtime: the lumo prelude the desktop application runs, fed the
// run's request, response and variables, and what the scripts did taken back into the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>
#include <regex>
#include <sstream>

#include "common/json/ordered_json.h"
#include "internal/lumo/runtime.h"
#include "internal/lumo/script_api.h"

namespace {

using namespace tolvo::cli::lumo;
using testing::HasSubstr;
using testing::StartsWith;

std::unique_ptr<Runtime> runtime(VariableMap vars = {}, std::ostream* writer = nullptr, RuntimeOptions o = {}) {
    auto rt = NewRuntime(vars, writer, o);
    EXPECT_TRUE(rt.has_value());
    return std::move(*rt);
}

// Runs `script` and returns what it put into the variable "out".
std::string eval(Runtime& rt, const std::string& script) {
    const auto failed = rt.ExecutePreScript(script);
    EXPECT_FALSE(failed.has_value()) << *failed;
    return rt.GetAllVariables()["out"];
}

// Variables pass from script to script and request to request: a removal as the empty value,
// what a script keeps in the environment, collection or request reported by scope, and a folder
// scope without a folder kept for the run alone, with the warning the desktop application gives.
TEST(Runtime, VariablesReachTheLaterScriptsAndAreReportedByScope) {
    std::ostringstream echo;
    auto rt = runtime({{"base", "b"}, {"gone", "x"}}, &echo);
    EXPECT_EQ(eval(*rt,
                   "lumo.variables.set('n', 5); lumo.variables.set('out', typeof lumo.variables.get('n') + "
                   "lumo.variables.get('n'))"),
              "string5");
    EXPECT_EQ(eval(*rt, "lumo.variables.unset('gone'); lumo.variables.set('out', lumo.variables.has('gone'))"),
              "false");
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', String(lumo.variables.has('gone')) + lumo.variables.get('n'))"),
              "false5");
    EXPECT_EQ(eval(*rt,
                   "lumo.environment.set('token', 't1'); lumo.collection.set('c', 1); lumo.requestVars.set('r', 2);"
                   " lumo.folder.set('f', 3); lumo.runtime.set('rt', 4);"
                   " lumo.variables.set('out', [lumo.env.get('token'), lumo.variables.get('c'),"
                   " lumo.request.getVariable('r'), lumo.getVar('f'), lumo.variables.get('rt')].join('|'))"),
              "t1|1|2|3|4");
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', lumo.variables.get('token') + lumo.variables.get('base'))"), "t1b");
    const auto modified = rt->GetModifiedVariables();
    EXPECT_EQ(modified.at("gone"), "");
    EXPECT_EQ(modified.at("n"), "5");
    EXPECT_EQ(modified.at("token"), "t1");
    const auto scoped = rt->GetScopedVariables();
    EXPECT_EQ(scoped.at("environment"), (VariableMap{{"token", "t1"}}));
    EXPECT_EQ(scoped.at("collection"), (VariableMap{{"c", "1"}}));
    EXPECT_EQ(scoped.at("request"), (VariableMap{{"r", "2"}}));
    EXPECT_FALSE(scoped.contains("folder"));
    EXPECT_THAT(echo.str(), HasSubstr("[WARN] Cannot persist to folder: request is not in a folder"));
    rt->BeginRequest();
    EXPECT_TRUE(rt->GetScopedVariables().empty());
    EXPECT_EQ(rt->GetAllVariables().at("token"), "t1");
}

TEST(Runtime, ConsoleLinesAreEchoedAsTheyComeAndKeptPerRequest) {
    std::ostringstream echo;
    auto rt = runtime({}, &echo);
    eval(*rt,
         "console.log(); console.warn('a', 1, {x: 1}); console.debug('d'); console.info(null);"
         "console.error(undefined); lumo.log('plain', 2)");
    const std::vector<std::string> want{
        "", "[WARN] a 1 {\n  \"x\": 1\n}", "[DEBUG] d", "[INFO] null", "[ERROR] undefined", "plain 2"};
    EXPECT_EQ(rt->GetConsoleOutput(), want);
    std::string echoed;
    for (const auto& line : want) echoed += line + "\n";
    EXPECT_EQ(echo.str(), echoed);
    // A sequential run shares one runtime: a long run that logs does not keep every line.
    rt->BeginRequest();
    eval(*rt, "console.log('second')");
    EXPECT_EQ(rt->GetConsoleOutput(), std::vector<std::string>{"second"});
    // A test's own pass and fail lines are the reporter's, not the console's.
    ASSERT_EQ(rt->ExecutePostScript("lumo.test('t', () => {})", {200, {}, "", 1, 0}), std::nullopt);
    EXPECT_EQ(rt->GetConsoleOutput(), std::vector<std::string>{"second"});
}

// The pre-request scripts of one request change it one after another: each sees what the ones
// before it changed, and the merged changes are what the run sends.
TEST(Runtime, PreRequestChangesAreMergedOverTheScriptsOfARequest) {
    auto rt = runtime();
    auto mod = std::make_shared<RequestModifier>();
    rt->RegisterRequest(mod, ScriptRequest{.Url = "{{host}}/a",
                                           .Method = "GET",
                                           .Headers = {{"Accept", "*/*"}, {"X-Keep", "k"}},
                                           .QueryParams = {{"q", "1"}}});
    ASSERT_EQ(rt->ExecutePreScript("lumo.request.method = 'post'; lumo.request.url += '/b';"
                                   " lumo.request.setHeader('X-A', 1); lumo.request.headers.add('X-B', 2);"
                                   " lumo.request.removeHeader('accept'); lumo.request.setParam('p', 'v');"
                                   " lumo.request.removeParam('q'); lumo.request.setJsonBody({a: 1})"),
              std::nullopt);
    EXPECT_EQ(eval(*rt,
                   "lumo.request.headers.remove('X-B'); lumo.request.setBearerToken('tok');"
                   " lumo.variables.set('out', [lumo.request.method, lumo.request.url,"
                   " Object.keys(lumo.request.getHeaders()).join(','), String(lumo.request.getParam('q')),"
                   " lumo.request.getBodyType(), lumo.request.body, lumo.request.getAuthType()].join(' '))"),
              "POST {{host}}/a/b X-Keep,X-A,Content-Type,Authorization null raw {\"a\":1} bearer");
    EXPECT_EQ(mod->Method, "POST");
    EXPECT_EQ(mod->URL, "{{host}}/a/b");
    EXPECT_EQ(mod->Body, "{\"a\":1}");
    EXPECT_EQ(mod->BodyType, "raw");
    EXPECT_EQ(mod->BodyContentType, "json");
    const TextPairs headers{
        {"X-Keep", "k"}, {"X-A", "1"}, {"Content-Type", "application/json"}, {"Authorization", "Bearer tok"}};
    EXPECT_EQ(mod->SetHeaders, headers);
    EXPECT_EQ(mod->RemoveHeaders, (std::vector<std::string>{"Accept", "X-B"}));
    EXPECT_EQ(mod->SetParams, (TextPairs{{"p", "v"}}));
    EXPECT_EQ(mod->RemoveParams, std::vector<std::string>{"q"});
    EXPECT_EQ(mod->Auth, (ScriptAuth{"bearer", {{"token", "tok"}}}));

    // The next request starts from its own texts.
    auto next = std::make_shared<RequestModifier>();
    rt->RegisterRequest(next, ScriptRequest{.Url = "u2", .Method = "GET", .Body = "b"});
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', lumo.request.url + lumo.request.method + lumo.request.body)"),
              "u2GETb");
    EXPECT_FALSE(next->HasModifications());
}

// lumo.request.resolvedUrl() is the URL as it goes out: the variables put in (a value's "+" in
// the query as "%2B", a blank as "%20"), the query parameters joined, a query the URL repeats sent
// once, the scheme a URL without one gets; what the request's scripts set so far counts.
TEST(Runtime, TheResolvedUrlIsTheUrlAsItGoesOut) {
    struct Case {
        const char* name;
        std::string url;
        TextPairs params;
        std::string script;  // run before the URL is read
        std::string expected;
    };
    const Case cases[] = {
        {"variables and parameters",
         "{{host}}/items/{{id}}",
         {{"page", "{{page}}"}, {"q", "a b"}},
         "",
         "http://h.test/items/7?page=2&q=a%20b"},
        {"values as the query and the path take them",
         "{{host}}/{{spaced}}",
         {{"tag", "{{plus}}"}},
         "",
         "http://h.test/a%20b?tag=x%2By"},
        {"the URL's own query is not sent twice",
         "{{host}}/a?page=2",
         {{"page", "2"}, {"n", "1"}},
         "",
         "http://h.test/a?page=2&n=1"},
        {"a reference without a value, escaped", "{{host}}/{{nope}}", {}, "", "http://h.test/%7B%7Bnope%7D%7D"},
        {"a URL without a scheme", "localhost:8080/a", {}, "", "http://localhost:8080/a"},
        {"what the scripts set",
         "{{host}}/items/{{id}}",
         {{"page", "1"}},
         "lumo.variables.set('id', 9); lumo.request.setParam('sig', 'y');",
         "http://h.test/items/9?page=1&sig=y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rt = runtime({{"host", "http://h.test"}, {"id", "7"}, {"page", "2"}, {"spaced", "a b"}, {"plus", "x+y"}});
        rt->RegisterRequest(std::make_shared<RequestModifier>(),
                            ScriptRequest{.Url = c.url, .Method = "GET", .QueryParams = c.params});
        EXPECT_EQ(eval(*rt, c.script + " lumo.variables.set('out', lumo.request.resolvedUrl())"), c.expected);
    }
}

// lumo.request takes what Postman-style scripts pass: a row as {key, value} (one marked disabled
// left out), form fields as a list of rows, a GraphQL body as one object with its variables as
// JSON text, an auth as {type, <type>: [{key, value}]}. What it cannot take fails with a clear
// error naming the member, and never sends a header named "[object Object]" or a value
// "undefined".
TEST(Runtime, RequestMembersTakePostmanStyleFormsOrSayWhyNot) {
    auto rt = runtime();
    auto mod = std::make_shared<RequestModifier>();
    rt->RegisterRequest(
        mod, ScriptRequest{
                 .Url = "http://h/a", .Method = "GET", .Headers = {{"X-Stored", "s"}}, .QueryParams = {{"drop", "d"}}});
    ASSERT_EQ(rt->ExecutePreScript(
                  "lumo.request.headers.add({key: 'X-Obj', value: 'v'});"
                  " lumo.request.headers.add({key: 'X-Off', value: 'x', disabled: true});"
                  " lumo.request.setHeader({key: 'X-Set', value: 2}); lumo.request.headers.add('X-Two', 'w');"
                  " lumo.request.headers.remove({key: 'x-stored'}); lumo.request.setParam({key: 'p', value: 1});"
                  " lumo.request.removeParam({key: 'drop'});"
                  " lumo.variables.set('got', [lumo.request.getHeader({key: 'x-obj'}),"
                  " lumo.request.getParam({key: 'p'})].join(' '));"
                  " lumo.request.setAuth({type: 'bearer', bearer: [{key: 'token', value: 'tok'}]});"),
              std::nullopt);
    EXPECT_EQ(rt->GetAllVariables()["got"], "v 1");
    EXPECT_EQ(mod->SetHeaders,
              (TextPairs{{"X-Obj", "v"}, {"X-Set", "2"}, {"X-Two", "w"}, {"Authorization", "Bearer tok"}}));
    EXPECT_EQ(mod->RemoveHeaders, std::vector<std::string>{"X-Stored"});
    EXPECT_EQ(mod->SetParams, (TextPairs{{"p", "1"}}));
    EXPECT_EQ(mod->RemoveParams, std::vector<std::string>{"drop"});
    EXPECT_EQ(mod->Auth, (ScriptAuth{"bearer", {{"token", "tok"}}}));

    struct Body {
        const char* script;
        const char* body;
        const char* kind;
    };
    const Body bodies[] = {
        {"lumo.request.setUrlEncodedBody([{key: 'a', value: 'x y'}, {key: 's', value: '1', disabled: true},"
         " {key: 'b', value: '1&2'}])",
         "a=x%20y&b=1%262", "urlEncoded"},
        {"lumo.request.setUrlEncodedBody({a: 'x y', b: 3})", "a=x%20y&b=3", "urlEncoded"},
        {"lumo.request.setFormBody([{key: 'f', value: 'v'}, {key: 'e'}])",
         R"([{"key":"f","value":"v","enabled":true},{"key":"e","value":"","enabled":true}])", "formData"},
        {"lumo.request.setGraphQLBody({query: '{ q }', variables: '{\"id\": 1}', operationName: 'Op'})",
         "{\n  \"query\": \"{ q }\",\n  \"variables\": {\n    \"id\": 1\n  },\n  \"operationName\": \"Op\"\n}",
         "graphql"},
        {"lumo.request.setGraphQLBody('{ q }', {id: 2})",
         "{\n  \"query\": \"{ q }\",\n  \"variables\": {\n    \"id\": 2\n  }\n}", "graphql"},
    };
    for (const auto& b : bodies) {
        SCOPED_TRACE(b.script);
        auto m = std::make_shared<RequestModifier>();
        rt->RegisterRequest(m, ScriptRequest{.Url = "http://h/", .Method = "POST"});
        ASSERT_EQ(rt->ExecutePreScript(b.script), std::nullopt);
        EXPECT_EQ(m->Body, b.body);
        EXPECT_EQ(m->BodyType, b.kind);
    }
    auto key = std::make_shared<RequestModifier>();
    rt->RegisterRequest(key, ScriptRequest{.Url = "http://h/", .Method = "GET"});
    ASSERT_EQ(rt->ExecutePreScript("lumo.request.setAuth({type: 'apikey', apikey: [{key: 'key', value: 'X-Key'},"
                                   " {key: 'value', value: 'k'}, {key: 'in', value: 'query'}]})"),
              std::nullopt);
    EXPECT_EQ(key->SetParams, (TextPairs{{"X-Key", "k"}}));
    EXPECT_EQ(key->Auth, (ScriptAuth{"api-key", {{"key", "X-Key"}, {"value", "k"}, {"location", "query"}}}));

    struct Refused {
        const char* script;
        const char* error;
    };
    const Refused refused[] = {
        {"lumo.request.headers.add({value: 'no key'})",
         "TypeError: lumo.request.headers.add takes a name and a value, or {key, value}"},
        {"lumo.request.headers.add('X-Alone')",
         "TypeError: lumo.request.headers.add takes a name and a value, or {key, value}"},
        {"lumo.request.setHeader('X-U', undefined)",
         "TypeError: lumo.request.setHeader: \"X-U\" has no value (undefined)"},
        {"lumo.request.setHeader('', 'v')", "TypeError: lumo.request.setHeader: the name is empty"},
        {"lumo.request.setHeader('X-O', {a: 1})",
         "TypeError: lumo.request.setHeader: the value must be a text, not an object"},
        {"lumo.request.setParam({key: {}, value: 1})",
         "TypeError: lumo.request.setParam: the name must be a text, not an object"},
        {"lumo.request.removeHeader({name: 'X'})", "TypeError: lumo.request.removeHeader takes a name or {key}"},
        {"lumo.request.url = {raw: 'http://x/'}", "TypeError: lumo.request.url: the URL must be a text, not an object"},
        {"lumo.request.body = {a: 1}",
         "TypeError: lumo.request.body: the body must be a text, not an object (setJsonBody takes an object)"},
        {"lumo.request.setBearerToken({token: 't'})",
         "TypeError: lumo.request.setBearerToken: the token must be a text, not an object"},
        {"lumo.request.setFormBody([{key: 'f', type: 'file', src: '/tmp/f'}])",
         "TypeError: lumo.request.setFormBody: a file row cannot be set from a script"},
        {"lumo.request.setUrlEncodedBody([1])",
         "TypeError: lumo.request.setUrlEncodedBody takes an object or a list of {key, value}"},
        {"lumo.request.setGraphQLBody('{ q }', '{bad')",
         "TypeError: lumo.request.setGraphQLBody: the variables are not JSON"},
        {"lumo.request.setAuth({type: 'hawk'})",
         "TypeError: lumo.request.setAuth: the kind \"hawk\" is not one a script"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.script);
        auto m = std::make_shared<RequestModifier>();
        rt->RegisterRequest(m, ScriptRequest{.Url = "http://h/", .Method = "GET"});
        const auto failed = rt->ExecutePreScript(r.script);
        ASSERT_TRUE(failed);
        EXPECT_THAT(*failed, StartsWith(std::string("pre-script error: ") + r.error));
        EXPECT_FALSE(m->HasModifications());
    }
}

// What a script leaves in its state is taken whatever it put there and whatever else the state
// holds: values of every kind in the parts that are read, in any order, next to deep and odd
// values in the parts that are not (the console lines, the error, the other kind's parts).
TEST(Runtime, WhatAScriptLeavesInItsStateIsTakenWhateverElseTheStateHolds) {
    const std::string deep = "[[[{\"a\": [1, {\"b\": null}], \"c\": \"}]\\\"\"}]]]";
    auto rt = runtime({{"gone", "x"}});
    const ResponseData response{.StatusCode = 200, .Body = "{}"};
    ASSERT_EQ(rt->ExecutePostScript(
                  "var s = __state, kept = s.testResults; delete s.testResults;"
                  " s.consoleOutput = [" +
                      deep +
                      ", 'line'];"
                      " s.error = {deep: " +
                      deep +
                      "}; s.modifiedRequest = {url: 'http://not-taken/'};"
                      " s.testResults = kept; s.extra = {more: " +
                      deep +
                      "};"
                      " s.testResults.push({name: 'kept', passed: true, error: null, durationMs: 1500}, 5, null);"
                      " s.modifiedVariables.num = 1.5; s.modifiedVariables.big = 1e21; s.modifiedVariables.int = 7;"
                      " s.modifiedVariables.obj = {a: [1, 'b']}; s.modifiedVariables.nul = null;"
                      " s.modifiedVariables.yes = true; s.modifiedVariables.text = 'é\"\\\\';"
                      " s.persistedVariables.environment.e = 'v'; s.unsetVariables.push('gone');"
                      " lumo.test('own', () => lumo.expect(1).toBe(1));",
                  response),
              std::nullopt);
    const auto modified = rt->GetModifiedVariables();
    EXPECT_EQ(modified.at("num"), "1.5");
    EXPECT_EQ(modified.at("big"), "1e+21");
    EXPECT_EQ(modified.at("int"), "7");
    EXPECT_EQ(modified.at("obj"), "{\"a\":[1,\"b\"]}");
    EXPECT_EQ(modified.at("nul"), "");
    EXPECT_EQ(modified.at("yes"), "true");
    EXPECT_EQ(modified.at("text"), "é\"\\");
    EXPECT_EQ(modified.at("gone"), "");
    EXPECT_EQ(rt->GetScopedVariables().at("environment"), (VariableMap{{"e", "v"}}));
    const auto tests = rt->GetTestResults();
    ASSERT_EQ(tests.size(), 4u);
    EXPECT_EQ(tests[0], (TestResult{.Name = "kept", .Passed = true, .Error = std::nullopt, .Duration = 1.5}));
    EXPECT_EQ(tests[1], TestResult{});  // what is no test's record gives an empty, failed one
    EXPECT_EQ(tests[2], TestResult{});
    EXPECT_EQ(tests[3].Name, "own");
    EXPECT_TRUE(tests[3].Passed);

    // A pre-request script's changes to the request are taken; tests it wrote are not.
    auto mod = std::make_shared<RequestModifier>();
    rt->ResetTests();
    rt->RegisterRequest(mod, ScriptRequest{.Url = "http://h/", .Method = "GET"});
    ASSERT_EQ(rt->ExecutePreScript("__state.testResults = [{name: 'not taken', passed: true}];"
                                   " __state.consoleOutput = {deep: " +
                                   deep +
                                   "};"
                                   " __state.modifiedRequest = {url: 'http://h/changed', method: 'PUT'};"
                                   " __state.modifiedAuth = {authType: 'bearer', authData: {token: 't'}};"
                                   " __state.parentAuthModifications.folderAuth = {authType: 'basic', authData: {}};"),
              std::nullopt);
    EXPECT_EQ(mod->URL, "http://h/changed");
    EXPECT_EQ(mod->Method, "PUT");
    EXPECT_EQ(mod->Auth, (ScriptAuth{"bearer", {{"token", "t"}}}));
    EXPECT_EQ(mod->FolderAuth, (ScriptAuth{"basic", {}}));
    EXPECT_EQ(mod->CollectionAuth, std::nullopt);
    EXPECT_TRUE(rt->GetTestResults().empty());

    // A state that is no object gives nothing.
    ASSERT_EQ(rt->ExecutePreScript("lumo.variables.set('late', '1'); globalThis.__state = [1, {a: 2}];"), std::nullopt);
    EXPECT_EQ(rt->GetModifiedVariables().count("late"), 0u);
}

TEST(Runtime, PostResponseScriptsSeeTheResponseAndTheRequestAsSent) {
    auto rt = runtime();
    rt->RegisterRequest(nullptr, ScriptRequest{.Url = "{{host}}/a", .Method = "GET"});
    rt->RequestSent(ScriptRequest{.Url = "http://h/a", .Method = "GET", .Headers = {{"X-Sent", "1"}}});
    const ResponseData r{201, {{"Content-Type", "application/json"}}, R"({"id":7,"big":12345678901234567890})", 12, 8};
    ASSERT_EQ(rt->ExecutePostScript("lumo.variables.set('out', [lumo.response.status, lumo.response.statusText,"
                                    " lumo.response.json().id, lumo.response.json().big, lumo.response.isJSON,"
                                    " lumo.response.getHeader('content-type'), lumo.response.getHeader('x-missing'),"
                                    " lumo.request.url, lumo.request.getHeader('x-sent'), lumo.response.responseTime,"
                                    " lumo.response.size].join(' '));"
                                    " lumo.test('created', () => lumo.expect(lumo.response.code).toBe(201));"
                                    " lumo.test('fails', () => lumo.expect(lumo.response.json()).toEqual({id: 8}));"
                                    " lumo.test('async', async () => { await null; throw new Error('late'); })",
                                    r),
              std::nullopt);
    EXPECT_EQ(rt->GetAllVariables()["out"],
              "201 Created 7 12345678901234567890 true application/json  http://h/a 1 12 8");
    const auto tests = rt->GetTestResults();
    ASSERT_EQ(tests.size(), 3u);
    EXPECT_TRUE(tests[0].Passed);
    EXPECT_FALSE(tests[1].Passed);
    EXPECT_EQ(tests[2].Error, "late");
    EXPECT_THAT(tests[1].Error.value_or(""), StartsWith("Expected {\"id\":7"));
    // What the desktop application does not offer fails alike: no mutating request member
    // after the response, no lumo.response before it.
    EXPECT_THAT(*rt->ExecutePostScript("lumo.request.setHeader('X', '1')", r),
                StartsWith("post-script error: TypeError"));
    EXPECT_THAT(*rt->ExecutePreScript("lumo.response.status"), StartsWith("pre-script error: TypeError"));
}

// Test names and any other text reach the run's reports: an unpaired surrogate or a NUL in one
// must not cut it or lose the script's state.
TEST(Runtime, TextsKeepEveryCharacterAfterAnUnpairedSurrogateOrANul) {
    auto rt = runtime();
    ASSERT_EQ(rt->ExecutePostScript(
                  "lumo.test('a\\uD800b', function () {}); lumo.test('c\\u0000d', function () {});"
                  "lumo.test('e\\uDC00\\uD83D\\uDE00f', function () {}); lumo.variables.set('v', 'x\\uDBFF');",
                  {200, {}, "", 0, 0}),
              std::nullopt);
    const auto results = rt->GetTestResults();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].Name, "a\uFFFDb");
    EXPECT_EQ(results[1].Name, std::string("c\0d", 3));
    EXPECT_EQ(results[2].Name, "e\uFFFD\U0001F600f");
    EXPECT_EQ(rt->GetAllVariables()["v"], "x\uFFFD");
}

// Every text of the request and the response reaches scripts' lumo.request and lumo.response as
// the JSON library reads it, bad bytes each replaced: quotes, backslashes, control characters,
// NUL, U+2028, characters of four bytes, truncated, overlong and surrogate sequences, a name given
// twice, a header named "__proto__" (an own property, as JSON.parse makes it), and texts of random
// bytes; in a pre-request script with the body's kind, the auth and the node ids too.
TEST(Runtime, ScriptsSeeEveryTextOfTheRequestAndResponseAsTheJsonLibraryReadsIt) {
    using Json = tolvo::common::OrderedJson;
    static constexpr char kControls[] = "nul \0 bell \a tab \t lf \n cr \r esc \x1b del \x7f";
    std::vector<std::string> texts = {"",
                                      "plain",
                                      "quote \" and \\ backslash / slash",
                                      std::string(kControls, sizeof kControls - 1),
                                      "\u00e9\u20ac \U0001F600 \u2028 \u2029 \ufeff",
                                      "truncated \xe2\x82",
                                      "lone \x80 continuation, \xff byte",
                                      "overlong \xc0\xaf and \xe0\x80\xaf",
                                      "surrogate \xed\xa0\x80 encoded",
                                      "past the range \xf4\x90\x80\x80",
                                      "{\"json\":[1,2,{\"deep\":\"\\u0041\"}]}"};
    std::mt19937 random(71);
    const std::string pieces[] = {"\"",
                                  "\\",
                                  "\n",
                                  std::string(1, '\0'),
                                  "\x01",
                                  "\x1f",
                                  "a",
                                  "Z",
                                  " ",
                                  "\xc3\xa9",
                                  "\xe2\x80\xa8",
                                  "\xf0\x9f\x98\x80",
                                  "\x80",
                                  "\xc3",
                                  "\xed\xa0",
                                  "\xf8",
                                  "\\u00",
                                  "}",
                                  ":"};
    for (int i = 0; i < 200; ++i) {
        std::string t;
        for (int n = std::uniform_int_distribution<int>(0, 12)(random); n > 0; --n)
            t += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        texts.push_back(std::move(t));
    }
    auto rt = runtime();
    for (const auto& t : texts) {
        SCOPED_TRACE(nlohmann::json(t).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
        const TextPairs pairs = {{t, t}, {"__proto__", t}, {"twice", "first"}, {"x" + t, t}, {"twice", t}};
        const ScriptRequest sent{.Url = t,
                                 .Method = t,
                                 .Headers = pairs,
                                 .QueryParams = pairs,
                                 .Body = t,
                                 .BodyType = t,
                                 .BodyContentType = t,
                                 .Auth = {t, pairs},
                                 .IsAuthInherited = true,
                                 .RequestId = 9007199254740993,
                                 .FolderId = -4};
        const ResponseData response{599, {{t, t}, {"__proto__", t}, {"b", t}}, t, 7, 1LL << 40, "s" + t};
        rt->RegisterRequest(nullptr, sent);
        rt->RequestSent(sent);
        ASSERT_EQ(
            rt->ExecutePostScript(
                "var q = lumo.request, r = lumo.response; lumo.variables.set('out', JSON.stringify({url: q.url,"
                " method: q.method, headers: q.headers, body: q.body, queryParams: q.queryParams, status: r.status,"
                " statusText: r.statusText, responseHeaders: r.headers, responseBody: r.body, json: r.json(),"
                " time: r.responseTime, size: r.size}));",
                response),
            std::nullopt);
        const auto object = [](const TextPairs& p) {
            Json out = Json::object();
            for (const auto& [k, v] : p) out[k] = v;
            return out;
        };
        Json headers = Json::object();
        for (const auto& [k, v] : response.Headers) headers[k] = v;
        // The body as scripts see it, each bad byte replaced, and what lumo.response.json() reads of it.
        const auto seen = Json::parse(Json(t).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
        const Json bodyJson = Json::parse(seen, nullptr, false).is_discarded() ? Json() : Json::parse(seen);
        // The engine's numbers are doubles: the id past 2^53 reads as its nearest one.
        const Json pre{{"url", t},
                       {"method", t},
                       {"headers", object(pairs)},
                       {"body", t},
                       {"queryParams", object(pairs)},
                       {"bodyType", t},
                       {"bodyContentType", t},
                       {"authType", t.empty() ? std::string("none") : t},  // the kind a request without one has
                       {"authData", object(pairs)},
                       {"inherited", true},
                       {"ids", {9007199254740992, 0, -4}}};
        const Json post{{"url", t},
                        {"method", t},
                        {"headers", object(pairs)},
                        {"body", t},
                        {"queryParams", object(pairs)},
                        {"status", 599},
                        {"statusText", "s" + t},
                        {"responseHeaders", headers},
                        {"responseBody", t},
                        {"json", bodyJson},
                        {"time", 7},
                        {"size", 1LL << 40}};
        EXPECT_EQ(Json::parse(rt->GetModifiedVariables()["out"]),
                  Json::parse(post.dump(-1, ' ', false, Json::error_handler_t::replace)));
        rt->RegisterRequest(nullptr, sent);
        ASSERT_EQ(rt->ExecutePreScript("var q = lumo.request; lumo.variables.set('out', JSON.stringify({url: q.url,"
                                       " method: q.method, headers: q.getHeaders(), body: q.body,"
                                       " queryParams: q.getParams(), bodyType: q.getBodyType(),"
                                       " bodyContentType: q.getBodyContentType(), authType: q.getAuthType(),"
                                       " authData: q.getAuthData(), inherited: q.isAuthInherited(),"
                                       " ids: [lumo.requestVars.id, lumo.collection.id, lumo.folder.id]}));"),
                  std::nullopt);
        EXPECT_EQ(Json::parse(rt->GetModifiedVariables()["out"]),
                  Json::parse(pre.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
}

// The runtime keeps the short texts of a context made for the scripts after it: over a run of
// more distinct texts than it keeps, with collections between the scripts, every script sees its
// own request and response, the texts they share and those of their own alike.
TEST(Runtime, ScriptsSeeTheirOwnTextsPastTheTextsTheRuntimeKeeps) {
    auto rt = runtime();
    const std::string script =
        "var junk = []; for (var i = 0; i < 200; i++) junk.push({i: i, t: 'x' + i});"
        " var q = lumo.request, r = lumo.response; lumo.variables.set('out', [q.method, q.headers.Accept,"
        " q.headers['X-Id'], r.statusText, r.headers['X-Seq'], r.body].join('|'))";
    for (std::size_t i = 0; i < KeptValues::kMost + 300; ++i) {
        const std::string n = std::to_string(i);
        const ScriptRequest sent{.Url = "http://x/" + n,
                                 .Method = i % 2 ? "GET" : "POST",
                                 .Headers = {{"Accept", "application/json"}, {"X-Id", "id-" + n}}};
        rt->RegisterRequest(nullptr, sent);
        rt->RequestSent(sent);
        const ResponseData response{200, {{"X-Seq", n}}, "{\"n\":" + n + "}", 1, 8, i % 3 ? "" : "Fine " + n};
        ASSERT_EQ(rt->ExecutePostScript(script, response), std::nullopt);
        ASSERT_EQ(rt->GetModifiedVariables()["out"], std::string(i % 2 ? "GET" : "POST") + "|application/json|id-" + n +
                                                         "|" + (i % 3 ? "OK" : "Fine " + n) + "|" + n + "|{\"n\":" + n +
                                                         "}")
            << i;
    }
    // A response with more rows than the list of values has room for is handed as JSON, whole.
    ResponseData many{200, {}, "", 1, 0};
    for (int i = 0; i < 300; ++i) many.Headers["h" + std::to_string(i)] = "v" + std::to_string(i);
    ASSERT_EQ(rt->ExecutePostScript("lumo.variables.set('out', Object.keys(lumo.response.headers).length + '|' +"
                                    " lumo.response.headers.h299 + '|' + lumo.request.headers['X-Id'])",
                                    many),
              std::nullopt);
    EXPECT_EQ(rt->GetModifiedVariables()["out"], "300|v299|id-" + std::to_string(KeptValues::kMost + 299));
}

// A parallel worker hands a runtime whose scripts left it unchanged to its next request: started
// over, it shows that request what a fresh runtime would, nothing of the request before.
TEST(Runtime, StartingOverShowsTheNextRequestWhatAFreshRuntimeWould) {
    const char* probe =
        "lumo.variables.set('out', [lumo.request.url, typeof lumo.response, lumo.variables.get('base'),"
        " typeof lumo.variables.get('from'), typeof lumo.collection.get('c'), RegExp.lastMatch, RegExp.$1,"
        " RegExp.input].join('|'))";
    auto fresh = runtime({{"base", "b"}});
    const std::string want = eval(*fresh, probe);

    auto rt = runtime({{"base", "b"}});
    rt->RegisterRequest(std::make_shared<RequestModifier>(), ScriptRequest{.Url = "u", .Method = "GET"});
    ASSERT_EQ(rt->ExecutePreScript("lumo.variables.set('base', 'changed'); lumo.variables.set('from', 'a');"
                                   " lumo.collection.set('c', 1); console.log('a');"
                                   " lumo.variables.set('m', 'xay'.match('x(a)y')[1])"),
              std::nullopt);
    ASSERT_EQ(
        rt->ExecutePostScript("lumo.test('a', () => lumo.expect(lumo.response.status).toBe(200))", {200, {}, "", 1, 0}),
        std::nullopt);
    rt->StartOver({{"base", "b"}});
    EXPECT_TRUE(rt->GetTestResults().empty());
    EXPECT_TRUE(rt->GetConsoleOutput().empty());
    EXPECT_TRUE(rt->GetModifiedVariables().empty());
    EXPECT_TRUE(rt->GetScopedVariables().empty());
    EXPECT_EQ(rt->GetAllVariables(), (VariableMap{{"base", "b"}}));
    EXPECT_EQ(eval(*rt, probe), want);
    EXPECT_EQ(want, "|undefined|b|undefined|undefined|||");
}

// What a script sees of its request and response is its own, and nothing an earlier script kept
// in a global reaches it: each script runs as in a fresh engine, as Send runs it.
TEST(Runtime, ObjectsAnEarlierScriptKeptInAGlobalAreGoneForTheNextOne) {
    auto rt = runtime();
    rt->RegisterRequest(nullptr, ScriptRequest{.Url = "http://h/first", .Method = "GET"});
    ASSERT_EQ(rt->ExecutePreScript("globalThis.firstRequest = lumo.request;"), std::nullopt);
    rt->RequestSent(ScriptRequest{.Url = "http://h/first", .Method = "GET"});
    ASSERT_EQ(rt->ExecutePostScript("globalThis.firstResponse = lumo.response;"
                                    " lumo.test('late', () => new Promise(r => { globalThis.settle = r; }))",
                                    {200, {{"X-N", "1"}}, R"({"n":1})", 1, 7}),
              std::nullopt);
    ASSERT_EQ(rt->GetTestResults().size(), 1u);
    EXPECT_FALSE(rt->GetTestResults()[0].Passed);

    rt->BeginRequest();
    auto mod = std::make_shared<RequestModifier>();
    rt->RegisterRequest(mod, ScriptRequest{.Url = "http://h/second", .Method = "GET"});
    ASSERT_EQ(rt->ExecutePreScript("lumo.variables.set('out', [typeof firstRequest, typeof firstResponse,"
                                   " typeof settle, lumo.request.url].join(' '))"),
              std::nullopt);
    EXPECT_EQ(rt->GetAllVariables()["out"], "undefined undefined undefined http://h/second");
    EXPECT_FALSE(mod->HasModifications());
    EXPECT_TRUE(rt->GetTestResults().empty());
}

// Each script its own scope, as in the fresh engine Send gives every script: what the first
// declares or assigns at its top, in any way, is not there for the next, and a "use strict" that
// opens a script makes it strict. A script that can leave nothing behind runs in the same
// context as the one before; after any other the next gets a context of its own.
TEST(Runtime, EachScriptRunsAsInAFreshEngineOfItsOwn) {
    const char* probe =
        "lumo.variables.set('out', [typeof declared, typeof helper, typeof assigned, typeof viaGlobal, typeof Box,"
        " typeof kept, typeof lumo.added, JSON.stringify([1].map(x => x)), typeof Array.prototype.extra].join())";
    auto fresh = runtime();
    const std::string untouched = eval(*fresh, probe);
    EXPECT_EQ(untouched, "undefined,undefined,undefined,undefined,undefined,undefined,undefined,[1],undefined");
    const struct {
        const char* name;
        const char* first;
    } cases[] = {
        {"var", "var declared = 1;"},
        {"function declaration", "function helper() { return 1; }"},
        {"a function declared in a block", "if (true) { function helper() { return 1; } }"},
        {"assignment to an undeclared name", "assigned = 1;"},
        {"globalThis", "globalThis.viaGlobal = 1;"},
        {"class", "class Box {}"},
        {"const", "const kept = 1;"},
        {"what is put on lumo", "lumo.added = 1;"},
        {"a prototype", "Array.prototype.extra = 1;"},
        {"a built-in replaced", "Array.prototype.map = function () { return 'replaced'; };"},
        {"all of them, strict", "'use strict'; var declared = 1; function helper() {} globalThis.viaGlobal = 1;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rt = runtime();
        ASSERT_EQ(rt->ExecutePreScript(c.first), std::nullopt);
        EXPECT_EQ(eval(*rt, probe), untouched);
        // The post-response script of the same request is a script of its own too.
        auto post = runtime();
        ASSERT_EQ(post->ExecutePreScript(c.first), std::nullopt);
        ASSERT_EQ(post->ExecutePostScript(probe, {200, {}, "", 1, 0}), std::nullopt);
        EXPECT_EQ(post->GetAllVariables()["out"], untouched);
    }

    // Strict where it says so, and only there: an assignment to an undeclared name throws.
    auto rt = runtime();
    for (const char* strict : {"'use strict'\nundeclared = 1", "// first\n\"use strict\";undeclared = 1",
                               "/* a */ 'use strict'; undeclared = 1"})
        EXPECT_THAT(*rt->ExecutePreScript(strict), HasSubstr("ReferenceError")) << strict;
    EXPECT_EQ(rt->ExecutePreScript("x = 'use strict'; sloppy = 1"), std::nullopt);
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', typeof sloppy)"), "undefined");
    // A directive keeps its line: an error names the line it is on.
    EXPECT_THAT(*rt->ExecutePreScript("'use strict';\n\nnope();"), HasSubstr("ReferenceError"));

    // Scripts that leave nothing behind share one context; the others make the next one anew.
    auto shared = runtime();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(shared->ExecutePreScript("const v = lumo.variables.get('x'); lumo.variables.set('n', '1');"),
                  std::nullopt);
    EXPECT_EQ(shared->ContextsMade(), 1);
    ASSERT_EQ(shared->ExecutePreScript("var n = 1;"), std::nullopt);
    EXPECT_EQ(shared->ContextsMade(), 1);
    ASSERT_EQ(shared->ExecutePreScript("lumo.variables.set('n', '2');"), std::nullopt);
    EXPECT_EQ(shared->ContextsMade(), 2);
    EXPECT_EQ(shared->GetAllVariables()["n"], "2");
}

TEST(Runtime, FailuresAreWrappedAndTheRuntimeStaysUsable) {
    auto rt = runtime();
    EXPECT_EQ(*rt->ExecutePreScript("lumo.variables.set('before', 1); throw new Error('boom')"),
              "pre-script error: Error: boom");
    EXPECT_EQ(rt->GetAllVariables()["before"], "1");
    EXPECT_THAT(*rt->ExecutePreScript("nope()"), StartsWith("pre-script error: ReferenceError: "));
    EXPECT_THAT(*rt->ExecutePostScript("lumo.variables.set('ran', 1); if (", {}),
                StartsWith("post-script error: SyntaxError"));
    EXPECT_FALSE(rt->GetAllVariables().contains("ran"));
    EXPECT_THAT(*rt->ExecutePreScript("pm.environment.set('a', 1)"),
                StartsWith("pre-script error: ReferenceError: Can't find variable: pm"));
    EXPECT_EQ(rt->ExecutePreScript(" \n "), std::nullopt);
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', 'fine')"), "fine");
}

TEST(Runtime, ScriptsThatRunTooLongAreInterrupted) {
    RuntimeOptions o;
    o.timeLimit = std::chrono::milliseconds(100);
    auto rt = runtime({}, nullptr, o);
    EXPECT_EQ(*rt->ExecutePreScript("lumo.variables.set('before', 1); while (true) {}"),
              "pre-script error: script execution timed out (exceeded 100ms)");
    EXPECT_EQ(rt->GetAllVariables()["before"], "1");
    EXPECT_TRUE(rt->TimedOut());
    EXPECT_EQ(*rt->ExecutePostScript("lumo.test('done', () => {}); lumo.test('spin', function () { for (;;) {} });"
                                     " lumo.variables.set('after', 1)",
                                     {}),
              "post-script error: script execution timed out (exceeded 100ms)");
    ASSERT_EQ(rt->GetTestResults().size(), 1u);
    EXPECT_EQ(rt->GetTestResults()[0].Name, "done");
    EXPECT_FALSE(rt->GetAllVariables().contains("after"));
    EXPECT_EQ(*rt->ExecutePreScript("(async () => { for (;;) await null; })()"),
              "pre-script error: script execution timed out (exceeded 100ms)");
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', 'next script runs')"), "next script runs");
}

TEST(Runtime, ModernJavaScriptRunsAndEachScriptDeclaresItsOwnNames) {
    auto rt = runtime();
    eval(*rt, "var counter = 1; class Box { constructor(v) { this.v = v; } } const j = 1;");
    // Nothing the script before declared is there: the next one declares the same names again.
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', typeof Box + ':' + typeof j + ':' + typeof counter)"),
              "undefined:undefined:undefined");
    EXPECT_EQ(eval(*rt,
                   "const j = 2; class Box { constructor(v) { this.v = v; } }"
                   " var counter = 1; counter++; lumo.variables.set('out', new Box(counter).v + ':' + (2n ** 64n))"),
              "2:18446744073709551616");
    EXPECT_EQ(eval(*rt,
                   "(async () => { const {a, ...rest} = await Promise.resolve({a: 1, b: 2}); lumo.variables.set('out', "
                   "Object.keys(rest)); })()"),
              "b");
    // A script that replaces lumo leaves the next script its own.
    EXPECT_EQ(eval(*rt, "lumo = undefined"), "b");
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', typeof lumo.request.setHeader)"), "function");
}

}  // namespace
