#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "internal/lumo/runtime.h"

// Exported by JavaScriptCore but left out of its public headers: a full collection, swept at once.
extern "C" JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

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

TEST(Runtime, VariableScopes) {
    auto rt = runtime({{"base", "b"}, {"gone", "x"}});
    EXPECT_EQ(eval(*rt,
                   "lumo.variables.set('n', 5); lumo.variables.set('out', typeof lumo.variables.get('n') + "
                   "lumo.variables.get('n'))"),
              "string5");
    EXPECT_EQ(eval(*rt, "lumo.variables.unset('gone'); lumo.variables.set('out', lumo.variables.has('gone'))"),
              "false");
    EXPECT_EQ(eval(*rt,
                   "lumo.collectionVariables.set('c', 1); lumo.folderVariables.set('f', 2);"
                   "lumo.variables.set('out', [lumo.variables.get('c'), lumo.collectionVariables.get('c'), "
                   "lumo.folderVariables.get('f')].join('|'))"),
              "|1|2");
    EXPECT_EQ(eval(*rt,
                   "lumo.environment.set('e', 'v'); lumo.variables.set('out', lumo.variables.get('e') + "
                   "lumo.environment.get('base'))"),
              "vb");
    EXPECT_EQ(eval(*rt, "var o = lumo.variables.toObject(); lumo.variables.set('out', o.base + Object.keys(o).length)"),
              "b4");
    const auto modified = rt->GetModifiedVariables();
    EXPECT_EQ(modified.at("gone"), "");
    EXPECT_EQ(modified.at("n"), "5");
    EXPECT_EQ(modified.at("e"), "v");
    EXPECT_FALSE(modified.contains("c"));
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', String(lumo.variables.get('nope')) + lumo.variables.get())"),
              "undefinedundefined");
}

TEST(Runtime, ConsoleLinesAreCapturedAndEchoed) {
    std::ostringstream echo;
    auto rt = runtime({}, &echo);
    eval(*rt,
         "console.log(); console.warn('a', 1, {x: 1}); console.debug('d'); console.info([1, 2]);"
         "console.error(undefined); lumo.log('plain', null)");
    const std::vector<std::string> want{"",           "[WARN] a 1 [object Object]", "[DEBUG] d",
                                        "[INFO] 1,2", "[ERROR] undefined",          "plain null"};
    EXPECT_EQ(rt->GetConsoleOutput(), want);
    EXPECT_EQ(echo.str(), "\n[WARN] a 1 [object Object]\n[DEBUG] d\n[INFO] 1,2\n[ERROR] undefined\nplain null\n");
}

// A sequential run shares one runtime: each request's console lines are echoed as they come,
// and a long run that logs does not keep them all.
TEST(Runtime, ANewRequestKeepsNoConsoleLinesOfTheOnesBefore) {
    std::ostringstream echo;
    auto rt = runtime({}, &echo);
    eval(*rt, "console.log('first')");
    rt->BeginRequest();
    eval(*rt, "console.log('second')");
    EXPECT_EQ(rt->GetConsoleOutput(), std::vector<std::string>{"second"});
    EXPECT_EQ(echo.str(), "first\nsecond\n");
}

// A parallel worker hands a runtime whose scripts left it unchanged to its next request: started
// over, it shows that request what a fresh runtime would, nothing of the request before.
TEST(Runtime, StartingOverShowsTheNextRequestWhatAFreshRuntimeWould) {
    const char* probe =
        "lumo.variables.set('out', [typeof lumo.request, typeof lumo.response, lumo.variables.get('base'),"
        " typeof lumo.variables.get('from'), typeof lumo.collectionVariables.get('c'),"
        " typeof lumo.folderVariables.get('f'), RegExp.lastMatch, RegExp.$1, RegExp.input].join('|'))";
    auto fresh = runtime({{"base", "b"}});
    const std::string want = eval(*fresh, probe);

    auto rt = runtime({{"base", "b"}});
    rt->RegisterRequest(std::make_shared<RequestModifier>(), "u", "GET", "");
    ASSERT_EQ(rt->ExecutePreScript("lumo.variables.set('base', 'changed'); lumo.variables.set('from', 'a');"
                                   " lumo.collectionVariables.set('c', 1); lumo.folderVariables.set('f', 1);"
                                   " console.log('a'); lumo.expect('xay'.match('x(a)y')[1]).toBe('a')"),
              std::nullopt);
    ASSERT_EQ(
        rt->ExecutePostScript("lumo.test('a', () => lumo.expect(lumo.response.status).toBe(200))", {200, {}, "", 1, 0}),
        std::nullopt);
    rt->StartOver({{"base", "b"}});
    EXPECT_TRUE(rt->GetTestResults().empty());
    EXPECT_TRUE(rt->GetConsoleOutput().empty());
    EXPECT_TRUE(rt->GetModifiedVariables().empty());
    EXPECT_EQ(rt->GetAllVariables(), (VariableMap{{"base", "b"}}));
    EXPECT_EQ(eval(*rt, probe), want);
    EXPECT_EQ(want, "undefined|undefined|b|undefined|undefined|undefined|||");
}

TEST(Runtime, UtilitiesAndBrowserGlobals) {
    auto rt = runtime();
    const std::string uuid = eval(*rt, "lumo.variables.set('out', lumo.uuid())");
    EXPECT_TRUE(
        std::regex_match(uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << uuid;
    EXPECT_TRUE(std::regex_match(eval(*rt, "lumo.variables.set('out', lumo.timestamp())"), std::regex("\\d{10}")));
    const std::string iso = eval(*rt, "lumo.variables.set('out', lumo.isoDate())");
    EXPECT_TRUE(std::regex_match(iso, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)")))
        << iso;
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', btoa('\\u00e9'))"), "w6k=");
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', btoa())"), "dW5kZWZpbmVk");
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', '[' + atob('a b') + atob('YQ!=') + ']')"), "[]");
    EXPECT_EQ(eval(*rt, "var s = 'h\\u00e9llo \\ud83d\\ude00'; lumo.variables.set('out', atob(btoa(s)) === s)"),
              "true");
}

TEST(Runtime, CryptoFunctions) {
    auto rt = runtime();
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', lumo.crypto.md5(''))"), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', lumo.crypto.sha1('abc'))"),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', lumo.crypto.sha256('').length + lumo.crypto.sha512('').length)"),
              "192");
    EXPECT_EQ(
        eval(*rt,
             "lumo.variables.set('out', lumo.crypto.hmacSha256('The quick brown fox jumps over the lazy dog', 'key'))"),
        "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', lumo.crypto.hmacSha512('m', 'k').length)"), "128");
    EXPECT_EQ(eval(*rt,
                   "lumo.variables.set('out', lumo.crypto.base64Decode(lumo.crypto.base64Encode('x y')) + "
                   "lumo.crypto.base64Decode('%%'))"),
              "x y");
}

TEST(Runtime, FailuresAreWrappedAndTheRuntimeStaysUsable) {
    auto rt = runtime();
    EXPECT_THAT(*rt->ExecutePreScript("throw new Error('boom')"), "pre-script error: Error: boom");
    EXPECT_THAT(*rt->ExecutePreScript("nope()"), StartsWith("pre-script error: ReferenceError: "));
    EXPECT_THAT(*rt->ExecutePostScript("lumo.variables.set('ran', 1); if (", {}),
                StartsWith("post-script error: SyntaxError"));
    EXPECT_FALSE(rt->GetAllVariables().contains("ran"));
    EXPECT_THAT(*rt->ExecutePreScript("lumo.aliasOnlyTheAppHas()"), StartsWith("pre-script error: TypeError"));
    EXPECT_EQ(rt->ExecutePreScript(""), std::nullopt);
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', 'fine')"), "fine");
}

TEST(Runtime, ScriptsThatRunTooLongAreInterrupted) {
    RuntimeOptions o;
    o.timeLimit = std::chrono::milliseconds(100);
    auto rt = runtime({}, nullptr, o);
    EXPECT_EQ(*rt->ExecutePreScript("lumo.variables.set('before', 1); while (true) {}"),
              "pre-script error: script execution timed out (exceeded 100ms)");
    EXPECT_EQ(rt->GetAllVariables()["before"], "1");
    EXPECT_EQ(
        *rt->ExecutePostScript("lumo.test('spin', function () { for (;;) {} }); lumo.variables.set('after', 1)", {}),
        "post-script error: script execution timed out (exceeded 100ms)");
    ASSERT_EQ(rt->GetTestResults().size(), 1u);
    EXPECT_EQ(rt->GetTestResults()[0].Error, "script execution timed out (exceeded 100ms)");
    EXPECT_FALSE(rt->GetAllVariables().contains("after"));
    EXPECT_EQ(*rt->ExecutePreScript("(async () => { for (;;) await null; })()"),
              "pre-script error: script execution timed out (exceeded 100ms)");
    EXPECT_EQ(eval(*rt, "lumo.variables.set('out', 'next script runs')"), "next script runs");
    EXPECT_EQ(NewRuntime({}, nullptr).value()->ExecutePreScript("1"), std::nullopt);
}

TEST(Runtime, GlobalsPersistAndModernJavaScriptRuns) {
    auto rt = runtime();
    eval(*rt, "var counter = 1; class Box { constructor(v) { this.v = v; } }");
    EXPECT_EQ(eval(*rt, "counter++; lumo.variables.set('out', new Box(counter).v + ':' + (2n ** 64n))"),
              "2:18446744073709551616");
    EXPECT_EQ(eval(*rt,
                   "(async () => { const {a, ...rest} = await Promise.resolve({a: 1, b: 2}); lumo.variables.set('out', "
                   "Object.keys(rest)); })()"),
              "b");
}

TEST(Runtime, RequestObjectRecordsChanges) {
    // Both forms: the objects a runtime of many requests builds with its script functions,
    // and those a runtime of one request builds directly.
    for (const bool oneRequest : {false, true}) {
        SCOPED_TRACE(oneRequest ? "one request" : "many requests");
        auto rt = runtime({}, nullptr, {.oneRequest = oneRequest});
        auto mod = std::make_shared<RequestModifier>();
        rt->RegisterRequest(mod, "{{host}}/a", "GET", "");
        EXPECT_EQ(eval(*rt,
                       "lumo.request.method = 'post'; lumo.request.url = lumo.request.url + '?x';"
                       "lumo.request.headers.add('X-A', 1); lumo.request.headers.add('X-A', 2); "
                       "lumo.request.headers.remove('Accept');"
                       "lumo.request.setAuth('basic', 'u');"
                       "lumo.variables.set('out', lumo.request.method + ' ' + lumo.request.url + ' ' + "
                       "JSON.stringify(Object.keys(lumo.request.headers)))"),
                  "post {{host}}/a?x [\"add\",\"remove\"]");
        EXPECT_EQ(mod->Method, "post");
        EXPECT_EQ(mod->URL, "{{host}}/a?x");
        EXPECT_FALSE(mod->Body.has_value());
        EXPECT_EQ(mod->AddHeaders, (std::map<std::string, std::string>{{"X-A", "2"}}));
        EXPECT_EQ(mod->RemoveHeaders, std::vector<std::string>{"Accept"});
        EXPECT_EQ(mod->Auth, (AuthOverride{"basic", "", "u", ""}));
        EXPECT_TRUE(mod->HasModifications());
        eval(*rt, "lumo.request.setAuth('Bearer', 't')");
        EXPECT_EQ(mod->Auth, (AuthOverride{"Bearer", "", "", ""}));
        eval(*rt, "lumo.request.setAuth('bearer', 't')");
        EXPECT_EQ(mod->Auth, (AuthOverride{"bearer", "t", "", ""}));

        auto next = std::make_shared<RequestModifier>();
        rt->RegisterRequest(next, "u2", "GET", "b");
        EXPECT_EQ(eval(*rt, "lumo.variables.set('out', lumo.request.url + lumo.request.method + lumo.request.body)"),
                  "u2GETb");
        EXPECT_FALSE(next->HasModifications());
    }
}

TEST(Runtime, ResponseObjectIsReadOnly) {
    // Both forms: the objects a runtime of many requests builds with its script functions,
    // and those a runtime of one request builds directly.
    for (const bool oneRequest : {false, true}) {
        SCOPED_TRACE(oneRequest ? "one request" : "many requests");
        auto rt = runtime({}, nullptr, {.oneRequest = oneRequest});
        ResponseData r{201, {{"Content-Type", "application/json"}}, R"({"id":7})", 12, 8};
        ASSERT_EQ(rt->ExecutePostScript("lumo.response.status = 500;"
                                        "lumo.variables.set('out', [lumo.response.status, lumo.response.code, "
                                        "lumo.response.responseTime, lumo.response.size,"
                                        " lumo.response.json().id, lumo.response.json() !== lumo.response.json(), "
                                        "lumo.response.getHeader('content-type'),"
                                        " '[' + lumo.response.getHeader('x-missing') + ']', "
                                        "lumo.response.getHeaders()['Content-Type'], lumo.response.text()].join(' '))",
                                        r),
                  std::nullopt);
        EXPECT_EQ(rt->GetAllVariables()["out"], R"(201 201 12 8 7 true application/json [] application/json {"id":7})");
        r.Body = "not json";
        ASSERT_EQ(rt->ExecutePostScript("lumo.variables.set('out', lumo.response.json())", r), std::nullopt);
        EXPECT_EQ(rt->GetAllVariables()["out"], "null");
        ASSERT_EQ(rt->ExecutePostScript("", ResponseData{}), std::nullopt);  // an empty script keeps the last response
        EXPECT_EQ(eval(*rt, "lumo.variables.set('out', lumo.response.body)"), "not json");
        EXPECT_THAT(*rt->ExecutePostScript("'use strict'; lumo.response.status = 1", r), HasSubstr("TypeError"));
    }
}

// A runtime that a whole sequential run shares: a script that replaces the built-ins the
// request and response objects are made with, or sets accessor names on Object.prototype, does
// not change the objects of the requests after it.
TEST(Runtime, ReplacedBuiltInsDoNotChangeTheNextRequestsObjects) {
    // Both forms: the objects a runtime of many requests builds with its script functions,
    // and those a runtime of one request builds directly.
    for (const bool oneRequest : {false, true}) {
        SCOPED_TRACE(oneRequest ? "one request" : "many requests");
        auto rt = runtime({}, nullptr, {.oneRequest = oneRequest});
        ASSERT_EQ(rt->ExecutePreScript("Object.defineProperty = null; JSON.parse = () => 'replaced';"
                                       " Object.prototype.set = 1; Object.prototype.value = 2;"),
                  std::nullopt);
        auto mod = std::make_shared<RequestModifier>();
        rt->RegisterRequest(mod, "u", "GET", "");
        EXPECT_EQ(eval(*rt, "lumo.request.url = 'v'; lumo.variables.set('out', lumo.request.url)"), "v");
        EXPECT_EQ(mod->URL, "v");
        ResponseData r{200, {{"X-A", "1"}}, R"({"id":7})", 3, 8};
        ASSERT_EQ(
            rt->ExecutePostScript("lumo.variables.set('out', [lumo.response.status, lumo.response.json().id,"
                                  " lumo.response.getHeader('x-a'), Object.keys(lumo.response).join()].join(' '))",
                                  r),
            std::nullopt);
        EXPECT_EQ(rt->GetAllVariables()["out"],
                  "200 7 1 status,code,body,responseTime,size,json,text,getHeader,getHeaders");
    }
}

TEST(Runtime, ReplacedLumoGlobalDoesNotBreakTheRuntime) {
    auto rt = runtime();
    ASSERT_EQ(rt->ExecutePreScript("var saved = lumo; lumo = undefined"), std::nullopt);
    rt->RegisterRequest(std::make_shared<RequestModifier>(), "u", "GET", "");
    EXPECT_EQ(rt->ExecutePostScript("saved.variables.set('out', typeof saved.request + typeof saved.response)", {}),
              std::nullopt);
    EXPECT_EQ(rt->GetAllVariables()["out"], "objectobject");
}

// The runtimes of a parallel worker come and go on the VM the worker keeps. A runtime that is
// gone must leave nothing behind there: the functions it gave its scripts (which hold what the
// request's scripts changed) are collected with its global object.
TEST(Runtime, ARuntimeThatIsGoneLeavesNothingOnTheVMItShared) {
    const tolvo::jsc::ContextGroup group;
    RuntimeOptions options;
    options.group = &group;
    std::vector<std::shared_ptr<RequestModifier>> modifiers;
    for (int i = 0; i < 20; ++i) {
        auto rt = runtime({}, nullptr, options);
        modifiers.push_back(std::make_shared<RequestModifier>());
        rt->RegisterRequest(modifiers.back(), "https://h/x", "GET", "");
        EXPECT_EQ(eval(*rt, "lumo.request.url = 'https://h/y'; lumo.variables.set('out', 1)"), "1");
    }
    const tolvo::jsc::Engine collector(&group);
    JSSynchronousGarbageCollectForDebugging(collector.context());
    // The collector scans the stack conservatively, so a stale pointer may keep the last one.
    const auto released =
        std::count_if(modifiers.begin(), modifiers.end(), [](const auto& m) { return m.use_count() == 1; });
    EXPECT_GE(released, 18) << released << " of 20 released";
    EXPECT_EQ(modifiers.front()->URL, "https://h/y");
}

}  // namespace
