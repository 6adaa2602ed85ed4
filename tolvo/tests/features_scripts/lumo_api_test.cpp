/*
 * Runs pre-request scripts in the QuickJS engine and checks what they leave behind in variables,
 * request, auth, persisted scopes and console. In the table a script meets the same sample request
 * and ids, its result is reduced to a JSON summary, and a row states just the keys it cares about.
 * The later tests take nodes or the environment out of the context, or give an outsized id, to see
 * which calls throw, warn or fall back. The engine is shared, while each test builds its own
 * context.
 */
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
    // A key left out is not checked; null asks that nothing was recorded, as for request when a
    // script removes a header that is not there.
    Json expected;  // keys of the result summary that must match
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

RequestForScript sampleRequest() {
    RequestForScript r;
    r.url = "https://api.test/users";
    r.method = "GET";
    // Reading ignores case but setting does not. After setHeader('content-type', ...) both
    // spellings exist, and getHeader('CONTENT-TYPE') still gives text/plain, since the capital C
    // sorts first. Removing a header that is absent records no change.
    r.headers = {{"Content-Type", "text/plain"}, {"X-Trace", "t1"}};
    // An empty value reads as null through getParam, yet the parameter stays in the list. Unlike
    // with headers, removing an absent parameter still marks the request, and the unchanged list
    // is reported.
    r.queryParams = {{"page", "1"}, {"empty", ""}};
    r.body = "hello";
    // setFormBody given a text does nothing, so the type is still raw afterwards; given {a: 1} it
    // writes a JSON list of rows with key, value and enabled.
    r.bodyType = "raw";
    // setRawBody shortens application/json; charset=utf-8 to json, keeps application/vnd.api+json
    // as it is, and without a type leaves an empty text instead of this text/plain.
    r.bodyContentType = "text/plain";
    r.authType = "basic";
    // setAuthDataValue('password', 'new') merges into this map, so ann survives. Because the kind
    // is basic, updateJwtSecret has no JWT to change and just warns.
    r.authData = {{"username", "ann"}, {"password", "old"}};
    return r;
}

ScriptExecutionContext preContext(bool inCollection = true, bool inFolder = true, bool withEnvironment = true) {
    // An id left unset means the request has no such parent or environment, and the matching part
    // of the API is then a stub. The numbers show up in results: a collection write is summarised
    // under collection(10), a request write under request(40).
    ScriptExecutionContext::Ids ids;
    if (inCollection) ids.collectionId = 10;
    if (inFolder) ids.folderId = 20;
    if (withEnvironment) ids.environmentId = 30;
    // Variables the run starts with. Unsetting token hides it from toObject and hasVar within the
    // script, but the removal is not part of the reported variables.
    return ScriptExecutionContext::forPreScript(sampleRequest(), 40, {{"host", "api.test"}, {"token", "r"}}, ids);
}

const QuickJSScriptEngine& engine() {
    static const QuickJSScriptEngine e;
    return e;
}

// Scoped setters write two places: lumo.collection.set('b', 2) appears both in persisted and in
// vars. unset on the collection scope removes the persisted entry but leaves the plain variable,
// while unset on runtime removes both. lumo.request.setVariable shares the request scope with
// lumo.requestVars. env.has('host') is true without a value of its own there, because plain
// variables answer as well.
class PreRequestScripts : public ::testing::TestWithParam<Case> {};

// Request auth and parent auth differ in strictness. The request accepts the location QUERY and
// stores query; folderAuth rejects the same word with a warning and uses header. A bad JWT
// algorithm on the request likewise warns and becomes HS256, but a parent payload that is not JSON
// records nothing. clear on a parent stores the kind none, which is different from recording no
// auth.
TEST_P(PreRequestScripts, LeaveTheExpectedState) {
    // The modern syntax row sets v after an await, so the engine has to finish pending promise
    // jobs before it collects the result. Its value is built from 1, the rest keys b,c, the
    // private field 2, 2n ** 64n = 18446744073709551616 and the fallback n.
    const auto result = engine().executePreScript(GetParam().script, preContext(), std::chrono::seconds(5));
    // The summary keeps request and body apart: updateBody(7) changes the request's body to the
    // text 7 but leaves body null, whereas setJsonBody, setFormBody and setUrlEncodedBody fill
    // body with a kind and content type.
    expectSubset(GetParam().expected, summary(result), GetParam().script);
}

// btoa turns a code unit into one byte, while lumo.base64Encode takes UTF-8: hé gives aOk= from
// the first and aMOp from the second. Errors name the code unit, so an emoji after ok is reported
// as U+D83D at index 2. atob skips blanks and accepts missing padding (YQ is a), but refuses wrong
// padding such as YQ=. randomInt(5) runs from 0 to 5 and randomInt() up to 1000; randomInt(2.5,
// 3.5) can give just 3, the one whole number in between.
INSTANTIATE_TEST_SUITE_P(
    Table, PreRequestScripts,
    ::testing::Values(
        Case{"unknown variable is undefined; numbers set become text",
             "lumo.variables.set('n', 5); console.log(typeof lumo.variables.get('nope'), lumo.variables.get('n'),"
             " typeof lumo.variables.get('n'), lumo.variables.get('host'));",
             {{"vars", {{"n", "5"}}}, {"console", {"log: undefined 5 string api.test"}}}},
        Case{"console formats its arguments",
             "console.info('t', 1, null, undefined, {a: 1}, function () {});",
             {{"console", {"info: t 1 null undefined {\n  \"a\": 1\n} "}}}},
        Case{"variables toObject overlays run values; unset is not reported",
             "lumo.setVar('x', 'y'); lumo.variables.unset('token'); "
             "console.log(JSON.stringify(lumo.variables.toObject()),"
             " lumo.hasVar('token'));",
             {{"vars", {{"x", "y"}}}, {"console", {"log: {\"host\":\"api.test\",\"x\":\"y\"} false"}}}},
        Case{"scoped setters persist by scope and set the plain variable",
             "lumo.runtime.set('a', 1); lumo.collection.set('b', 2); lumo.folder.set('c', 3);"
             " lumo.requestVars.set('d', 4); lumo.environment.set('e', 5); lumo.request.setVariable('f', 6);",
             {{"vars", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", "6"}}},
              {"persisted",
               {{"VariablePersistenceScope.runtime", {{"a", "1"}}},
                {"VariablePersistenceScope.environment", {{"e", "5"}}},
                {"VariablePersistenceScope.collection(10)", {{"b", "2"}}},
                {"VariablePersistenceScope.folder(20)", {{"c", "3"}}},
                {"VariablePersistenceScope.request(40)", {{"d", "4"}, {"f", "6"}}}}}}},
        Case{"unset of a node scope keeps the plain variable; unset of runtime removes both",
             "lumo.collection.set('k', 'v'); lumo.collection.unset('k'); lumo.runtime.set('r', 'x');"
             " lumo.runtime.unset('r'); console.log(lumo.variables.get('k'), lumo.variables.get('r'));",
             {{"vars", {{"k", "v"}}}, {"persisted", Json::object()}, {"console", {"log: v undefined"}}}},
        Case{"ids are numbers; environment reads its own map first",
             "lumo.environment.set('e', ''); console.log(lumo.collection.id, lumo.folder.id, lumo.requestVars.id,"
             " JSON.stringify(lumo.env.get('e')), lumo.env.has('host'));",
             {{"console", {"log: 10 20 40 \"\" true"}}}},
        Case{"url, method and body assignments mark the request",
             "lumo.request.url = 'https://x.test'; lumo.request.method = 'post'; lumo.request.updateBody(7);",
             {{"request", {{"url", "https://x.test"}, {"method", "POST"}, {"body", "7"}}}, {"body", nullptr}}},
        Case{"setHeader keeps a differently cased header; getHeader takes the first in key order",
             "lumo.request.setHeader('content-type', 'application/json');"
             " console.log(lumo.request.getHeader('CONTENT-TYPE'));",
             {{"console", {"log: text/plain"}},
              {"request",
               {{"headers",
                 {{"Content-Type", "text/plain"}, {"X-Trace", "t1"}, {"content-type", "application/json"}}}}}}},
        Case{"removing a header that is not there marks nothing; headers copies do not write back",
             "lumo.request.removeHeader('Nope'); lumo.request.headers.A = '1'; lumo.request.getHeaders().B = '2';",
             {{"request", nullptr}}},
        Case{"params: empty reads as null; remove marks even when absent",
             "console.log(lumo.request.getParam('empty'), lumo.request.getParam('page')); "
             "lumo.request.removeParam('x');",
             {{"console", {"log: null 1"}}, {"request", {{"params", {{"page", "1"}, {"empty", ""}}}}}}},
        Case{"setJsonBody sets body, header and body kind",
             "console.log(lumo.request.setJsonBody({a: [1, 2]}), lumo.request.getBodyType(),"
             " lumo.request.getBodyContentType());",
             {{"console", {"log: true raw json"}}, {"body", {{"type", "raw"}, {"contentType", "json"}}}}},
        Case{"setFormBody ignores a text and takes an object's fields",
             "lumo.request.setFormBody('nope'); console.log(lumo.request.getBodyType());"
             " lumo.request.setFormBody({a: 1}); console.log(lumo.request.body);",
             {{"console", {"log: raw", "log: [{\"key\":\"a\",\"value\":\"1\",\"enabled\":true}]"}},
              {"body", {{"type", "formData"}, {"contentType", ""}}}}},
        Case{"setUrlEncodedBody percent-encodes and sets the header",
             "lumo.request.setUrlEncodedBody({a: 'x y', b: '1&2'});"
             " console.log(lumo.request.body, lumo.request.getHeader('content-type'));",
             {{"console", {"log: a=x%20y&b=1%262 application/x-www-form-urlencoded"}},
              {"body", {{"type", "urlEncoded"}, {"contentType", ""}}}}},
        Case{"setRawBody normalises the content type",
             "lumo.request.setRawBody('{}', 'application/json; charset=utf-8'); var a = "
             "lumo.request.getBodyContentType();"
             " lumo.request.setRawBody('{}', 'application/vnd.api+json'); var b = lumo.request.getBodyContentType();"
             " lumo.request.setRawBody('x'); console.log(a, b, JSON.stringify(lumo.request.getBodyContentType()));",
             {{"console", {"log: json application/vnd.api+json \"\""}}}},
        Case{"setGraphQLBody writes indented JSON",
             "lumo.request.setGraphQLBody('{ me }', {id: 1}); console.log(lumo.request.body);",
             {{"console", {"log: {\n  \"query\": \"{ me }\",\n  \"variables\": {\n    \"id\": 1\n  }\n}"}},
              {"body", {{"type", "graphql"}, {"contentType", "json"}}}}},
        Case{"setBasicAuth sets the header and the auth",
             "lumo.request.setBasicAuth('u', 'p'); console.log(lumo.request.getHeader('authorization'),"
             " lumo.request.getAuthType(), lumo.request.isAuthInherited());",
             {{"console", {"log: Basic dTpw basic false"}},
              {"auth", {{"type", "basic"}, {"data", {{"username", "u"}, {"password", "p"}}}}}}},
        Case{"setApiKey to the query ignores case of the location",
             "lumo.request.setApiKey('k', 'v', 'QUERY'); console.log(lumo.request.getParam('k'));",
             {{"console", {"log: v"}},
              {"auth", {{"type", "api-key"}, {"data", {{"key", "k"}, {"value", "v"}, {"location", "query"}}}}}}},
        Case{
            "setAuthDataValue keeps the other fields of the request's auth",
            "lumo.request.setAuthDataValue('password', 'new'); console.log(lumo.request.getAuthDataValue('username'));",
            {{"console", {"log: ann"}},
             {"auth", {{"type", "basic"}, {"data", {{"username", "ann"}, {"password", "new"}}}}}}},
        Case{"setJwt with a bad algorithm warns and defaults",
             "lumo.request.setJwt({payload: {sub: 1}, secret: 's', algorithm: 'RS256'});",
             {{"console",
               {"warn: Invalid JWT algorithm: RS256. Use HS256, HS384, or HS512. Defaulting to HS256.",
                "log: Set JWT token auth with algorithm HS256"}},
              {"auth",
               {{"type", "jwt"},
                {"data",
                 {{"jwtPayload", "{\"sub\":1}"},
                  {"jwtSecret", "s"},
                  {"jwtAlgorithm", "HS256"},
                  {"jwtHeaderName", "Authorization"},
                  {"jwtPrefix", "Bearer"},
                  {"jwtSecretBase64", "false"}}}}}}},
        Case{"updateJwtSecret without JWT warns",
             "lumo.request.updateJwtSecret('x');",
             {{"console", {"warn: Cannot update JWT secret: JWT auth not set. Call setJwt() first."}},
              {"auth", nullptr}}},
        Case{"collection and folder auth are recorded with a console line",
             "lumo.collectionAuth.setBearerToken('t'); lumo.folderAuth.setApiKey('k', 'v', 'QUERY');",
             {{"collectionAuth", {{"type", "bearer"}, {"data", {{"token", "t"}}}}},
              {"folderAuth", {{"type", "api-key"}, {"data", {{"key", "k"}, {"value", "v"}, {"location", "header"}}}}},
              {"console",
               {"log: Set collection bearer token",
                "warn: Invalid API key location: QUERY. Use \"header\" or \"query\". Defaulting to \"header\".",
                "log: Set folder API key in header"}}}},
        Case{"parent setJwt with a payload that is not JSON records nothing",
             "lumo.collectionAuth.setJwt('not json', 's');",
             {{"collectionAuth", nullptr}}},
        Case{"parent clear stores the none kind",
             "lumo.folderAuth.clear();",
             {{"folderAuth", {{"type", "none"}, {"data", Json::object()}}}, {"console", {"log: Cleared folder auth"}}}},
        Case{"crypto, aliases and the base64 globals",
             "console.log(lumo.md5('hello'), lumo.hmacSHA256 === lumo.hmacSha256, lumo.base64Encode('h\u00e9'),"
             " typeof lumo.crypto.sha1, typeof lumo.sha1);",
             {{"console", {"log: 5d41402abc4b2a76b9719d911017c592 true aMOp function undefined"}}}},
        // btoa and atob as the web's: one byte per code unit, so that the bytes of an HMAC come
        // out as their base64; a code point above U+00FF is an error that names it.
        Case{"btoa and atob work on Latin-1 code units",
             "var sig = String.fromCharCode(0xf7, 0xbc, 0x83), back = atob('97yD'), codes = [];"
             " for (var i = 0; i < back.length; i++) codes.push(back.charCodeAt(i));"
             " var all = ''; for (var c = 0; c < 256; c++) all += String.fromCharCode(c);"
             " console.log(btoa(sig), codes.join(','), btoa('h\u00e9'), atob('aOk='), atob(btoa(all)) === all,"
             " btoa(''), btoa('a'), btoa('ab'), atob(' YW Jj\\n'), atob('YQ'), atob('YWI='));"
             " var errors = [];"
             " ['\u20ac', 'ok\\ud83d\\ude00'].forEach(function (t) { try { btoa(t); } catch (e) { errors.push(e.name + "
             "': '"
             " + e.message); } });"
             " ['YQ=', 'abc!', 'a', 'YW=J'].forEach(function (t) { try { atob(t); errors.push('decoded ' + t); }"
             " catch (e) { errors.push(e.name); } });"
             " console.log(errors.join(' | '));",
             {{"console",
               {"log: 97yD 247,188,131 aOk= h\u00e9 true  YQ== YWI= abc a ab",
                "log: InvalidCharacterError: btoa: the character at index 0 (U+20AC) is outside Latin-1 (above "
                "U+00FF); btoa takes one byte per character: encode text as UTF-8 bytes first, or use "
                "lumo.crypto.base64Encode | InvalidCharacterError: btoa: the character at index 2 (U+D83D) is outside "
                "Latin-1 (above U+00FF); btoa takes one byte per character: encode text as UTF-8 bytes first, or use "
                "lumo.crypto.base64Encode | InvalidCharacterError | InvalidCharacterError | InvalidCharacterError | "
                "InvalidCharacterError"}}}},
        Case{"randomInt stays in range",
             "var ok = true; for (var i = 0; i < 200; i++) { var a = lumo.randomInt(5), b = lumo.randomInt();"
             " ok = ok && a >= 0 && a <= 5 && b >= 0 && b <= 1000 && Number.isInteger(a); } console.log(ok,"
             " lumo.randomInt(2.5, 3.5), typeof lumo.timestamp(), /Z$/.test(lumo.isoDate()));",
             {{"console", {"log: true 3 number true"}}}},
        Case{
            "test and expect do not exist before the request is sent",
            "console.log(typeof lumo.test); lumo.expect(1);",
            {{"console", {"log: undefined"}},
             {"error", "TypeError: lumo.expect is not a function. (In 'lumo.expect(1)', 'lumo.expect' is undefined)"}}},
        Case{"modern syntax runs",
             "const {a, ...rest} = {a: 1, b: 2, c: 3}; class K { #x = 2; get x() { return this.#x; } };"
             " (async () => { await null; lumo.setVar('v', `${a}-${Object.keys(rest)}-${new K().x}-${2n ** 64n}-${null "
             "?? 'n'}`); })();",
             {{"vars", {{"v", "1-b,c-2-18446744073709551616-n"}}}}}),
    [](const auto& info) { return testkit::rowName(info.index, info.param.name); });

// Auth setters and environment reads throw with a message naming what is missing.
// lumo.collection.set does not: it warns, sets the plain variable and stores the value under
// runtime instead, so the script goes on.
TEST(PreRequestScripts, StubsWithoutCollectionFolderOrEnvironment) {
    const auto context = preContext(false, false, false);
    struct Stub {
        std::string script;
        std::string error;
    };
    const Stub stubs[] = {
        {"lumo.collectionAuth.setBearerToken('t')",
         "Error: This request is not part of a collection. lumo.collectionAuth is only available for requests inside "
         "a collection."},
        {"lumo.folderAuth.setBearerToken('t')",
         "Error: This request is not inside a folder. lumo.folderAuth is only available for requests inside a "
         "folder."},
        {"lumo.environment.get('x')",
         "Error: No environment selected. Please select an environment from the dropdown."},
    };
    // Separate runs, because a throw ends the script and would hide the stubs after it.
    for (const auto& s : stubs) {
        EXPECT_EQ(engine().executePreScript(s.script, context, std::chrono::seconds(5)).error, ScriptError{s.error});
    }
    // lumo.env is undefined here although lumo.environment exists as a throwing stub, and the
    // folderAuth stub has no setOAuth2.
    const auto r = engine().executePreScript(
        "console.log(typeof lumo.env, typeof lumo.folderAuth.setOAuth2); lumo.collection.set('k', 'v');", context,
        std::chrono::seconds(5));
    expectSubset({{"console",
                   {"log: undefined undefined", "warn: Cannot persist to collection: request is not in a collection"}},
                  {"vars", {{"k", "v"}}},
                  {"persisted", {{"VariablePersistenceScope.runtime", {{"k", "v"}}}}}},
                 summary(r), "stub");
}

// Folder and environment are present here; the collection id alone is missing. The collection map
// is then discarded instead of moved to runtime, so the result persists nothing.
TEST(PreRequestScripts, ScopesWithoutTheirNodeAreDroppedWithAWarning) {
    // A script that writes the collection map directly, as the stub setter would not.
    const auto r = engine().executePreScript(
        "console.log('mine'); for (var i = 1; i <= 7; i++) __state.persistedVariables.collection['v' + i] = 'x';",
        preContext(false), std::chrono::seconds(5));
    ASSERT_EQ(r.consoleOutput.size(), 2u);
    EXPECT_EQ(r.consoleOutput[0].message, "mine");
    EXPECT_EQ(r.consoleOutput[1].level, ConsoleLevel::warn);
    // The list stops at five names and counts the rest: 7 - 5 gives +2 more.
    EXPECT_EQ(
        r.consoleOutput[1].message,
        "lumo.collection.set ignored for 7 variable(s) [v1, v2, v3, v4, v5, +2 more] \u2014 request is not inside "
        "a collection (unsaved tab or orphaned request). Enable \"Persist to database\" alone is not enough: the "
        "target scope must exist. See docs/LUMO_SCRIPT_GUIDE.md for variable scoping rules.");
    EXPECT_TRUE(r.persistedVariables.empty());
}

TEST(PreRequestScripts, LargeIdsReadAsTheNearestNumber) {
    auto context = preContext();
    // Above 2^53 = 9007199254740992 a JavaScript number cannot hold each integer. The literal in
    // the script is rounded to the nearest double, so strict equality holds only if the id arrives
    // as a number rounded the same way, not as text or a big integer.
    context.collectionId = 1234567890123456789;
    const auto r = engine().executePreScript("console.log(lumo.collection.id === 1234567890123456789);", context,
                                             std::chrono::seconds(5));
    EXPECT_EQ(summary(r)["console"], Json({"log: true"}));
}

}  // namespace
}  // namespace tolvo
