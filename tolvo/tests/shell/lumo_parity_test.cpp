// The lumo object is one API: the same scripts, sent one by one from their tabs and run as the
// collection in the runner (the real tolvo-cli), call every member of it with the same effect on
// the wire and the same test outcomes. Each request's pre-request script takes one part of the
// object through its members and sends what they gave as a JSON body (values that differ from
// call to call only by their form); the post-response scripts test the response members and the
// matchers, passing and failing. The member lists of the object, before and after the response,
// travel with them, so a member that one program lacks shows as a difference.
#include <nlohmann/json.hpp>

#include "app_fixture.h"
#include "common/text/ascii_case.h"
#include "pointer_steps.h"
#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/request/request_tab_view.h"
#include "presentation/runner/runner_dialog.h"
#include "presentation/tree/collection_tree_view.h"
#include "presentation/tree/node_tab_content.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"

namespace tolvo {
namespace {

// This bounds one wait at a time, not the test: every runEventLoopUntil below gets the full 60,000
// ms afresh. The whole collection run has to finish within a single such wait.
constexpr int kLimitMs = 60000;

// Every member below `lumo`, with its kind, sorted: "request.setHeader:function", the objects a
// member holds walked too (not the data the request and the response carry).
constexpr const char* kSurface = R"JS(
function __surface() {
  var out = [], skip = { headers: 1, queryParams: 1, authData: 1 };
  (function walk(o, path, depth) {
    Object.getOwnPropertyNames(o).sort().forEach(function (k) {
      var d = Object.getOwnPropertyDescriptor(o, k), kind = d.get ? 'accessor' : typeof d.value;
      out.push(path + k + ':' + kind);
      if (kind === 'object' && d.value !== null && !skip[k] && depth < 3) walk(d.value, path + k + '.', depth + 1);
    });
  })(lumo, '', 0);
  return out;
}
)JS";

// Both scripts are stored with kSurface in front of them, so a part can call __surface() without
// defining it. A part with an empty `post` therefore still gets a post-response script, one that
// defines the function and reports no test.
struct Part {
    // It serves as the request's name, its tab's name and the trace label. The test also looks up
    // "postman forms" by this text, so renaming that part means changing the lookup too.
    const char* name;
    const char* pre;
    const char* post;
};

// The parts, each one request. `r` collects what a part's members gave; the last line of each
// pre-request script sends it.
const Part kParts[] = {
    {"variables",
     R"JS(var r = {};
lumo.variables.set('n', 5); r.get = lumo.variables.get('n'); r.type = typeof lumo.variables.get('n');
r.has = lumo.variables.has('n'); r.missing = String(lumo.variables.get('nope'));
lumo.variables.unset('n'); r.unset = lumo.variables.has('n');
lumo.variable.set('alias', 'a'); r.alias = lumo.getVar('alias'); lumo.setVar('sv', 1); r.hasVar = lumo.hasVar('sv');
lumo.unsetVar('sv'); r.unsetVar = lumo.hasVar('sv'); r.base = lumo.variables.get('baseUrl') !== undefined;
var all = lumo.variables.toObject(); r.toObject = ['alias' in all, 'sv' in all, 'baseUrl' in all];
lumo.runtime.set('rt', 'x'); r.runtime = [lumo.runtime.get('rt'), lumo.runtime.has('rt')]; lumo.runtime.unset('rt');
r.runtimeUnset = lumo.runtime.has('rt');
lumo.collection.set('c', 'col'); r.collection = [lumo.collection.get('c'), lumo.collectionVariables.has('c'),
  typeof lumo.collection.id]; lumo.collection.unset('c');
lumo.folder.set('f', 'fold'); r.folder = [lumo.folder.get('f'), lumo.folderVariables.has('f'), typeof lumo.folder.id];
lumo.folder.unset('f');
lumo.requestVars.set('q', 'req'); r.requestVars = [lumo.requestVars.get('q'), lumo.requestVariables.has('q'),
  lumo.request.getVariable('q')]; lumo.request.setVariable('q2', 'z'); r.q2 = lumo.requestVars.get('q2');
lumo.requestVars.unset('q2');
lumo.environment.set('e', 'env'); r.environment = [lumo.environment.get('e'), lumo.env.has('e'), lumo.variables.get('e')];
lumo.env.unset('e'); r.surface = __surface();
lumo.request.setJsonBody(r);)JS",
     ""},
    {"crypto and utilities",
     R"JS(var r = {};
r.md5 = lumo.crypto.md5('a'); r.sha1 = lumo.crypto.sha1('a'); r.sha256 = lumo.crypto.sha256('a');
r.sha512 = lumo.crypto.sha512('a').length; r.hmac256 = lumo.crypto.hmacSha256('m', 'k');
r.hmac512 = lumo.crypto.hmacSha512('m', 'k').length; r.b64 = lumo.crypto.base64Encode('\u00e9x');
r.unb64 = lumo.crypto.base64Decode(r.b64); r.badB64 = lumo.crypto.base64Decode('%%');
r.aliases = [lumo.md5('a') === r.md5, lumo.sha256('a') === r.sha256, lumo.sha512('a').length,
  lumo.hmacSha256('m', 'k') === lumo.hmacSHA256('m', 'k'), lumo.hmacSha512('m', 'k') === lumo.hmacSHA512('m', 'k'),
  lumo.base64Encode('y'), lumo.base64Decode('eQ=='), btoa('\u00e9'), atob(btoa('h\u00e9'))];
var uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
r.uuid = [uuid.test(lumo.uuid()), uuid.test(lumo.guid()), lumo.uuid() !== lumo.uuid()];
r.time = [String(lumo.timestamp()).length, lumo.timestampMs() >= lumo.timestamp() * 1000,
  /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/.test(lumo.isoDate()), typeof lumo.isoTimestamp()];
var ints = [lumo.randomInt(2, 4), lumo.randomInt(3), lumo.randomInt()];
r.randomInt = [ints[0] >= 2 && ints[0] <= 4, ints[1] >= 0 && ints[1] <= 3, ints[2] >= 0 && ints[2] <= 1000,
  ints.every(Number.isInteger)];
console.log('log', 1, {a: 1}); console.info('i'); console.warn('w'); console.error('e'); console.debug('d');
lumo.log('l'); lumo.info('i'); lumo.warn('w'); lumo.error('e'); lumo.debug('d');
lumo.console.log('c'); lumo.console.info('c'); lumo.console.warn('c'); lumo.console.error('c'); lumo.console.debug('c');
lumo.request.setJsonBody(r);)JS",
     ""},
    {"headers and parameters",
     R"JS(var r = {};
lumo.request.method = 'put'; r.method = lumo.request.method; lumo.request.updateMethod('patch');
r.url = lumo.request.url; lumo.request.url = lumo.request.url.replace('/parts/2', '/parts/2/moved');
lumo.request.updateUrl(lumo.request.url.replace('/moved', '/moved2'));
r.stored = [lumo.request.getHeader('x-stored'), String(lumo.request.getHeader('X-Off')),
  Object.keys(lumo.request.getHeaders()).sort().join(','), Object.keys(lumo.request.headers).sort().join(',')];
lumo.request.setHeader('X-Set', 'a'); lumo.request.headers.add('X-Added', 'b'); lumo.request.removeHeader('x-drop');
lumo.request.headers.remove('X-Gone'); lumo.request.setHeader('X-Off', 'on'); lumo.request.headers.add('X-Back', 1);
lumo.request.headers.remove('X-Back');
r.after = Object.keys(lumo.request.getHeaders()).sort().join(',');
r.params = [lumo.request.getParam('keep'), String(lumo.request.getParam('empty')), JSON.stringify(lumo.request.getParams()),
  Object.keys(lumo.request.queryParams).join(',')];
lumo.request.setParam('p', 'v'); lumo.request.removeParam('drop'); r.paramsAfter = JSON.stringify(lumo.request.getParams());
lumo.request.setApiKey('X-Api', 'k1', 'header'); lumo.request.setApiKey('apiKey', 'k2', 'QUERY');
r.auth = [lumo.request.getAuthType(), JSON.stringify(lumo.request.getAuthData()), lumo.request.getAuthDataValue('location'),
  lumo.request.isAuthInherited()];
lumo.request.setJsonBody(r);)JS",
     ""},
    {"bodies",
     R"JS(var r = {kinds: []};
function note() { r.kinds.push(lumo.request.getBodyType() + ' ' + lumo.request.getBodyContentType()); }
note(); lumo.request.setFormBody({a: 1}); note(); lumo.request.setFormBody('not fields'); note();
lumo.request.setUrlEncodedBody({a: 'x y', b: '1&2'}); note(); r.encoded = lumo.request.body;
lumo.request.setRawBody('<a/>', 'application/xml'); note(); lumo.request.setRawBody('t'); note();
lumo.request.setGraphQLBody('{ q }', {v: 1}, 'Op'); note(); r.graphql = JSON.parse(lumo.request.body);
lumo.request.clearBody(); note(); r.cleared = lumo.request.body;
lumo.request.body = 'plain'; r.assigned = lumo.request.body; lumo.request.updateBody('plain2');
r.updated = lumo.request.body; r.jsonFails = lumo.request.setJsonBody({self: undefined, f: function () {}});
lumo.request.setJsonBody(r);)JS",
     ""},
    {"auth",
     R"JS(var r = {kinds: []};
function note() { r.kinds.push(lumo.request.getAuthType() + ' ' + JSON.stringify(lumo.request.getAuthData())); }
r.inherited = lumo.request.isAuthInherited();
lumo.request.setBearerToken('t1'); note(); lumo.request.setOAuth2('t2'); note();
lumo.request.setDigestAuth('du', 'dp'); note(); lumo.request.setAWSAuth('ak', 'sk', 'eu', 's3'); note();
lumo.request.setOAuth1('ck', 'cs'); note(); lumo.request.setHawkAuth('hi', 'hk'); note();
lumo.request.setNTLMAuth('nu', 'np'); note(); lumo.request.updateJwtPayload({x: 1}); lumo.request.updateJwtSecret('s');
lumo.request.setJwt({payload: {sub: 'a'}, secret: 's1', algorithm: 'HS384'}); note();
lumo.request.setJWTAuth('{"sub":"b"}', 's2', 'HS999'); note(); lumo.request.updateJwtPayload({sub: 'c'});
lumo.request.updateJwtSecret('s3'); note(); lumo.request.removeAuth(); note();
lumo.request.setAuth('Bearer', 'x'); note(); lumo.request.setAuth('bearer', 'from-set-auth'); note();
lumo.request.setBasicAuth('user', 'pass'); note(); lumo.request.setAuthDataValue('password', 'changed'); note();
r.value = lumo.request.getAuthDataValue('username'); r.inheritedAfter = lumo.request.isAuthInherited();
['collectionAuth', 'folderAuth'].forEach(function (k) {
  var a = lumo[k]; r[k] = typeof a.id;
  a.setBearerToken('b'); a.setBasicAuth('u', 'p'); a.setApiKey('k', 'v', 'Query'); a.setJwt('{}', 'sec', 'HS256');
  a.setJWTAuth('bad json', 'sec'); a.setOAuth2('o'); a.setDigestAuth('u', 'p'); a.setAWSAuth('a', 's');
  a.setOAuth1('c', 's'); a.setHawkAuth('h', 'k'); a.setNTLMAuth('u', 'p'); a.clear();
});
lumo.request.setJsonBody(r);)JS",
     ""},
    {"postman forms",
     R"JS(var r = {errors: []};
function fails(f) { try { f(); r.errors.push('no error'); } catch (e) { r.errors.push(e.name + ': ' + e.message); } }
lumo.request.headers.add({key: 'X-Obj', value: 'v'}); lumo.request.headers.add({key: 'X-Row-Off', value: 'x', disabled: true});
lumo.request.setHeader({key: 'X-Set-Obj', value: 2}); lumo.request.headers.remove({key: 'x-stored'});
lumo.request.setParam({key: 'p', value: 1}); lumo.request.removeParam({key: 'drop'});
r.got = [lumo.request.getHeader({key: 'x-obj'}), lumo.request.getParam({key: 'p'})];
fails(function () { lumo.request.headers.add({value: 'no key'}); });
fails(function () { lumo.request.setHeader('X-No-Value'); });
fails(function () { lumo.request.setHeader('X-Obj-Value', {a: 1}); });
fails(function () { lumo.request.url = {raw: 'http://elsewhere/'}; });
fails(function () { lumo.request.setBearerToken({token: 't'}); });
fails(function () { lumo.request.setFormBody([{key: 'f', type: 'file', src: '/tmp/f'}]); });
fails(function () { lumo.request.setGraphQLBody('{ q }', '{bad'); });
fails(function () { lumo.request.setAuth({type: 'hawk'}); });
lumo.request.setUrlEncodedBody([{key: 'a', value: 'x y'}, {key: 's', value: '1', disabled: true}, {key: 'b', value: '1&2'}]);
r.encoded = lumo.request.body;
lumo.request.setFormBody([{key: 'f', value: 'v'}]); r.form = JSON.parse(lumo.request.body);
lumo.request.setGraphQLBody({query: '{ q }', variables: '{"id": 1}'}); r.graphql = JSON.parse(lumo.request.body);
lumo.request.setAuth({type: 'apikey', apikey: [{key: 'key', value: 'X-Key'}, {key: 'value', value: 'k'}]});
r.apikey = [lumo.request.getAuthType(), lumo.request.getAuthDataValue('location')];
lumo.request.setAuth({type: 'bearer', bearer: [{key: 'token', value: 'tok'}]});
lumo.request.setJsonBody(r);)JS",
     ""},
    {"response and tests", "lumo.request.setHeader('X-Part', 'response');",
     R"JS(var res = lumo.response, req = lumo.request;
lumo.test('status', function () { lumo.expect(res.status).toBe(200); lumo.expect(res.code).toBe(200); });
lumo.test('statusText', function () { lumo.expect(res.statusText).toBe('OK'); });
lumo.test('success', function () { lumo.expect(res.isSuccess).toBeTruthy(); lumo.expect(res.isJSON).toBe(true); });
lumo.test('contentType', function () { lumo.expect(res.contentType).toContain('application/json'); });
lumo.test('headers', function () {
  lumo.expect(res.getHeader('CONTENT-TYPE')).toMatch(/json/); lumo.expect(res.getHeader('x-none')).toBeNull();
  lumo.expect(res.headers).toHaveProperty('Content-Type'); lumo.expect(typeof res.getHeaders()).toBe('object');
});
lumo.test('body', function () {
  lumo.expect(res.json().method).toBe('POST'); lumo.expect(res.json()).toBe(res.json());
  lumo.expect(res.text()).toBe(res.body); lumo.expect(res.size).toBeGreaterThan(10);
  lumo.expect(res.responseTime).toBeGreaterThanOrEqual(0);
  var h = res.json().headers, k = Object.keys(h).filter(function (n) { return n.toLowerCase() === 'x-part'; })[0];
  lumo.expect(h[k]).toBe('response');
});
lumo.test('request', function () {
  lumo.expect(req.method).toBe('POST'); lumo.expect(req.getHeader('x-part')).toBe('response');
  lumo.expect(req.url).toContain('/parts/'); lumo.expect(req.getParams()).toEqual({keep: 'k', empty: '', drop: 'd'});
  lumo.expect(String(req.getParam('none'))).toBe('null'); lumo.expect(typeof req.getHeaders()).toBe('object');
  lumo.expect(req.getVariable('none')).toBeUndefined(); req.setVariable('v', 1);
  lumo.expect(function () { req.setHeader('a', 'b'); }).toThrow('not a function');
});
lumo.test('matchers', function () {
  lumo.expect({a: [1, {b: 2}]}).toEqual({a: [1, {b: 2}]}); lumo.expect(1).toBeDefined(); lumo.expect(undefined).toBeUndefined();
  lumo.expect(null).toBeNull(); lumo.expect(0).toBeFalsy(); lumo.expect([1, 2]).toContain(2); lumo.expect('ab').toHaveLength(2);
  lumo.expect(1).toBeLessThan(2); lumo.expect(2).toBeLessThanOrEqual(2); lumo.expect(1).not.toBe(2);
  lumo.expect(5).toBeNotNull(); lumo.expect(function () { throw new Error('boom'); }).toThrow(/bo+m/);
});
lumo.test('a truthy value passes', 'yes');
lumo.test('a falsy value fails', 0);
lumo.test('toBe fails', function () { lumo.expect({a: 1}).toBe({a: 2}); });
lumo.test('not fails', function () { lumo.expect('x').not.toEqual('x'); });
lumo.test('length fails', function () { lumo.expect([1]).toHaveLength(2); });
lumo.test('match fails', function () { lumo.expect('abc').toMatch('^b'); });
lumo.test('property fails', function () { lumo.expect({}).toHaveProperty('p', 1); });
lumo.test('throw fails', function () { lumo.expect(function () {}).toThrow(); });
lumo.test('async passes', async function () { await null; lumo.expect(1).toBe(1); });
lumo.test('async fails', async function () { await null; throw new Error('late'); });
lumo.test('surface ' + lumo.sha256(__surface().join('\n')), function () {});)JS"},
};

// What a request's script changed, as the server received it: method, path, query, the headers a
// script may set and the body.
nlohmann::json onTheWire(const testkit::RecordedRequest& r) {
    // Names are lowercased so that the two programs may differ in letter case and the checks can
    // look up "x-obj" for a script's "X-Obj". If two received names differ only in case, the later
    // value replaces the earlier one.
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : r.headers) {
        const std::string lower = common::asciiLower(name);
        // Headers outside this filter, such as Host or User-Agent, are dropped, since they say
        // nothing about what a script did. X-Surface passes it, which is how the collection
        // script's hash of the member list gets compared.
        if (lower.starts_with("x-") || lower == "authorization" || lower == "content-type") headers[lower] = value;
    }
    // The console tool sends a query's pairs in order of their names; the pairs are what count.
    std::vector<std::string> pairs;
    // An empty query gives an empty list, not a list with one empty pair. The `<=` lets a trailing
    // '&' count: for "a=1&" the second turn starts at 4, the end of the text, and adds an empty
    // pair.
    for (std::size_t start = 0; start <= r.query.size() && !r.query.empty();) {
        const auto amp = r.query.find('&', start);
        pairs.push_back(r.query.substr(start, amp == std::string::npos ? std::string::npos : amp - start));
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    // "keep=k&empty=&p=1" becomes ["empty=","keep=k","p=1"]. Sorting removes the order but keeps
    // duplicates, so a pair sent twice by one program still shows as a difference.
    std::sort(pairs.begin(), pairs.end());
    // The third argument of parse turns exceptions off, so a body that isn't JSON comes back as
    // discarded and is kept as plain text; an empty body becomes "". A JSON body is kept parsed,
    // so spacing and the order of object members don't count.
    return {{"method", r.method},
            {"path", r.path},
            {"query", pairs},
            {"headers", headers},
            {"body", nlohmann::json::parse(r.body, nullptr, false).is_discarded() ? nlohmann::json(r.body)
                                                                                  : nlohmann::json::parse(r.body)}};
}

// A result becomes a three-element array of name, passed and error, in the order the results came;
// the last checks of the test read it by these positions. A missing error is written as "", so it
// equals an empty one.
nlohmann::json testsOf(const std::vector<TestResult>& tests) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& t : tests) out.push_back({t.name, t.passed, t.error.value_or("")});
    return out;
}

using pointer_steps::findWidget;

using LumoParity = testing::DrivenApplication;

// Phase one sends the parts from their tabs and records the wire and the outcomes. Phase two runs
// the collection and compares with those records. Everything is matched by position: kParts[i],
// ids[i], sentWire[i], sentTests[i], the run's result i and the server's request i must all be the
// same part, so the order of creation and the clearing of the server in between both matter.
TEST_F(LumoParity, EveryMemberDoesTheSameOnSendAndInACollectionRun) {
    testkit::EchoServer server;
    server.start();
    start();
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    // The helper fills `strip` and `collection` by reference. A fatal assertion inside it would
    // leave only the helper, so without this wrapper the test would go on with a null strip and
    // collection 0.
    ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));
    auto db = app->services().workspaceDatabase();
    ASSERT_TRUE(db);
    db::NodesCompanion variables;
    // The server is already started, so its address is known and can be stored as the collection's
    // variable. The requests refer to it as {{baseUrl}}. The address is put into the JSON text
    // unescaped, which works because it holds no quotes or backslashes.
    variables.variablesData =
        std::string(R"([{"key":"baseUrl","value":")" + server.baseUrl() + R"(","enabled":true}])");
    // The collection's pre-request script lists the members for the request's scripts.
    variables.prescript = std::string(std::string(kSurface) +
                                      "lumo.request.setHeader('X-Surface', lumo.sha256(__surface().join('\\n')));");
    // This script just defines the function and calls no lumo.test, so it adds nothing to the 19
    // outcomes counted at the end.
    variables.postscript = std::string(kSurface);
    db->nodes().update(variables, "id = ?", {db::SqlValue(collection)});
    // The requests live in a folder inside the collection, so the scripts' folder and folderAuth
    // members have a real folder behind them as well as a collection.
    const auto folder = addNode("Parts", NodeType::folder, collection);
    // An active environment: a run has one always, and lumo.environment needs one on Send.
    const auto environment = app->services().environments->insertEnvironment("Dev", workspaceId());
    auto& environments = *app->holders().environments;
    // The environment was inserted through the service, so the holder is asked to load the
    // workspace's list. It is made active only after it has appeared there.
    environments.add(GetEnvironments{workspaceId(), true});
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            return std::ranges::any_of(environments.currentEnvironments(),
                                       [&](const auto& e) { return e.id == environment; });
        },
        kLimitMs));
    // Activation goes through the event loop as well. Sending before it has taken effect would run
    // the variables part's lumo.environment.set with no active environment.
    environments.add(SetActiveEnvironment{workspaceId(), environment});
    ASSERT_TRUE(runEventLoopUntil([&] { return environments.activeEnvironmentId() == environment; }, kLimitMs));

    // Ids are appended in the order of kParts, and later loops use one index for both.
    std::vector<std::int64_t> ids;
    int n = 0;
    for (const auto& part : kParts) {
        RequestData r;
        r.method = "POST";
        // The number gives each part its own path, and one script depends on it: "headers and
        // parameters" is at index 2 and rewrites '/parts/2' to '/parts/2/moved', then '/moved' to
        // '/moved2', so it goes out as /parts/2/moved2. Putting a part in front of it would make
        // those replacements find nothing.
        r.url = "{{baseUrl}}/parts/" + std::to_string(n++) + "?keep=k&empty=&drop=d";
        // The same three pairs stand in the URL and in the rows. The response part expects
        // getParams() to give exactly keep, empty and drop, with the empty value kept as ''.
        r.params = {Param{.key = "keep", .value = "k"}, Param{.key = "empty", .value = ""},
                    Param{.key = "drop", .value = "d"}};
        // These rows are what the scripts work on: X-Stored and X-Drop are removed under lowercase
        // names, which tests that case is ignored, and the inactive X-Off is first read and then
        // switched on by setHeader.
        r.headers = {Header{.key = "X-Stored", .value = "s"}, Header{.key = "X-Drop", .value = "d"},
                     Header{.key = "X-Off", .value = "0", .active = false}};
        // The request starts without auth of its own, so the "Bearer tok" expected of the postman
        // part can be put down to its script.
        r.auth.type = AuthType::none;
        r.prescript = std::string(kSurface) + part.pre;
        r.postscript = std::string(kSurface) + part.post;
        ids.push_back(app->services().collections->createRequestInCollection(part.name, folder, r, workspaceId()));
    }
    // The requests were created through the service, so the collections holder is told afterwards,
    // once, for the folder they share.
    app->holders().collections->add(RefreshAfterRequestCreated{.nodeId = ids.front(), .parentId = folder});

    // Each request sent from its tab, as a user opens it.
    std::vector<nlohmann::json> sentWire, sentTests;
    // A turn adds one entry to both sentWire and sentTests. The checks inside that don't stop the
    // test still let those entries be added, so a failing part doesn't shift the ones after it.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(kParts[i].name);
        // Earlier tabs stay open, so the count is taken before the new one is asked for. Without
        // it the wait below could end at once on the previous request's tab, which is visible and
        // loaded, and the click would send that request again.
        const std::size_t tabs = strip->headers().size();
        app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                             .tabName = kParts[i].name,
                                             .tabType = TabType::apiRequest,
                                             .sourceId = ids[i],
                                             .method = "POST"});
        TabContentWidget* tab = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                // The tab is looked up afresh on each pass and stays null until the strip has
                // grown by one. The cast also gives null while some other kind of content is
                // shown.
                tab = strip->headers().size() == tabs + 1 ? dynamic_cast<TabContentWidget*>(strip->shownContent())
                                                          : nullptr;
                // Clicking has to wait for the request's data to be loaded and the button to be
                // enabled, since a disabled button ignores the click.
                return tab && tab->isVisible() && !tab->tabBloc().state().needsLoading &&
                       tab->sendButton()->isEnabled();
            },
            kLimitMs));
        // The server still holds the requests of the earlier tabs. On the third turn it has two,
        // so only a third one shows that this click went out.
        const std::size_t before = server.requests().size();
        QTest::mouseClick(tab->sendButton(), Qt::LeftButton, Qt::NoModifier, tab->sendButton()->rect().center());
        const LoadRequestResponse* shown = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                // The pointer looks into the bloc's current state, so it is fetched again on each
                // pass. It is used right after the wait, before the event loop runs again and
                // could replace that state.
                shown = std::get_if<LoadRequestResponse>(&tab->executionBloc().state());
                // An arrived request alone would be too early: the test outcomes are read from the
                // response state, which comes after the reply.
                return server.requests().size() > before && shown;
            },
            kLimitMs));
        EXPECT_FALSE(shown->hasScriptError) << shown->scriptErrorMessage.value_or("");
        sentWire.push_back(onTheWire(server.requests().back()));
        sentTests.push_back(testsOf(shown->testResults));
    }
    // The run's requests must start at index 0. Left in place, the seven from the tabs would make
    // fourteen, and requests()[i] would be compared with itself.
    server.clearRequests();

    // The collection run in the runner.
    NodeTabContent* collectionTab = nullptr;
    app->holders().tabs->add(AddTabEvent{
        .workspaceId = workspaceId(), .tabName = "Collection", .tabType = TabType::collection, .sourceId = collection});
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            // The strip may show no content for a moment, hence the null check before searching
            // it. The sub-tab button is awaited too, because it is clicked next.
            collectionTab = strip->shownContent() ? findWidget<NodeTabContent>(strip->shownContent()) : nullptr;
            return collectionTab && collectionTab->isVisible() && collectionTab->subTabButton(NodeTabContent::runner);
        },
        kLimitMs));
    click(collectionTab->subTabButton(NodeTabContent::runner));
    QWidget* create = nullptr;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            // The button is found by its object name and belongs to the runner sub-tab opened by
            // the click above, so it may take some passes to exist and be visible.
            create = collectionTab->findChild<QWidget*>(QStringLiteral("runner_presets_create_first"));
            return create && create->isVisible();
        },
        kLimitMs));
    RunnerProgress run;
    // The handler must be in place before `create` is clicked, because that click opens the
    // dialog. `run` is read straight after the click with no further wait, so the dialog has to be
    // driven to its end from in here.
    answer = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerDialog&>(d);
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.view() == QStringLiteral("configuring"); }, kLimitMs));
        click(dialog.action(QStringLiteral("Run")));
        ASSERT_TRUE(runEventLoopUntil([&] { return std::holds_alternative<RunnerCompleted>(dialog.bloc().state()); },
                                      kLimitMs));
        // The progress is copied into a variable outside the handler, so the results remain after
        // the dialog and its bloc are gone.
        run = std::get<RunnerCompleted>(dialog.bloc().state()).progress;
        // Escape closes the dialog, which lets the test go on after the click that opened it.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    click(create);
    // A failed assertion inside the handler leaves only the handler and `run` without results.
    // This check and the next stop the test before anything is indexed; the next also shows a
    // request that the run skipped or sent twice.
    ASSERT_EQ(run.results.size(), ids.size());
    ASSERT_EQ(server.requests().size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(kParts[i].name);
        const auto& result = run.results[i];
        // The optional is dereferenced only when the check fails, that is, when it holds a value,
        // because the streamed message is not evaluated otherwise.
        EXPECT_FALSE(result.scriptError.has_value()) << *result.scriptError;
        // Dumping works as a comparison because object members are written in sorted order, so
        // equal values give equal text. The indented form makes a failure readable line by line.
        EXPECT_EQ(onTheWire(server.requests()[i]).dump(2), sentWire[i].dump(2));
        // Error texts are compared along with the outcomes, so a matcher that fails in both
        // programs but words its reason differently is caught. The "surface" test carries the hash
        // of the member list in its name.
        EXPECT_EQ(testsOf(result.testResults).dump(2), sentTests[i].dump(2));
    }
    // The Postman-style forms went out as the script meant them, and what cannot be taken failed
    // with its reason, alike in both.
    const auto postman = std::find_if(std::begin(kParts), std::end(kParts),
                                      [](const Part& p) { return std::string(p.name) == "postman forms"; }) -
                         std::begin(kParts);
    // Looking at the tab's side is enough here, since the loop above has compared the run with it
    // part by part.
    const nlohmann::json& wire = sentWire[static_cast<std::size_t>(postman)];
    // value() with a default turns a missing header into "", which fails as an ordinary
    // comparison; indexing a const object with a missing key is not allowed.
    EXPECT_EQ(wire["headers"].value("x-obj", ""), "v") << wire.dump(2);
    // The script passes the number 2, and it goes out as text.
    EXPECT_EQ(wire["headers"].value("x-set-obj", ""), "2");
    // The script sets the API key first and a bearer token afterwards. Both are expected on the
    // wire: the later setAuth adds Authorization and leaves the X-Key header standing.
    EXPECT_EQ(wire["headers"].value("x-key", ""), "k");
    EXPECT_EQ(wire["headers"].value("authorization", ""), "Bearer tok");
    EXPECT_FALSE(wire["headers"].contains("x-stored"));
    // A row marked disabled is accepted without an error but must not be sent.
    EXPECT_FALSE(wire["headers"].contains("x-row-off"));
    // This is the text JavaScript makes of an object used as a string. Finding it in the path,
    // query, headers or body would mean that a {key, value} form was flattened instead of read.
    EXPECT_FALSE(wire.dump().find("[object Object]") != std::string::npos) << wire.dump(2);
    // From keep=k, empty= and drop=d the script removes drop and sets p to the number 1; onTheWire
    // has sorted what is left.
    EXPECT_EQ(wire["query"], nlohmann::json::parse(R"(["empty=","keep=k","p=1"])"));
    const nlohmann::json& body = wire["body"];
    EXPECT_EQ(body["got"], nlohmann::json::parse(R"(["v","1"])"));
    // The space is written as %20, not '+', and the '&' inside "1&2" as %26 so that it doesn't
    // split the pair. The disabled row s is left out.
    EXPECT_EQ(body["encoded"], "a=x%20y&b=1%262");
    EXPECT_EQ(body["form"], nlohmann::json::parse(R"([{"key":"f","value":"v","enabled":true}])"));
    // The variables were given as the text '{"id": 1}' and must arrive as an object, not as a
    // quoted string.
    EXPECT_EQ(body["graphql"], nlohmann::json::parse(R"({"query":"{ q }","variables":{"id":1}})"));
    // The script's kind 'apikey' reads back as "api-key", and since it names no place for the key,
    // the location reads "header".
    EXPECT_EQ(body["apikey"], nlohmann::json::parse(R"(["api-key","header"])"));
    // The script's fails() adds one entry per call, "no error" when nothing was thrown. A call
    // that wrongly succeeds therefore shows in its own place and doesn't shift the rest.
    const std::vector<std::string> errors = body["errors"];
    // The order is that of the eight fails() calls in the postman script, so adding a call there
    // needs an entry at the same position here.
    const std::vector<std::string> expected{
        "TypeError: lumo.request.headers.add takes a name and a value, or {key, value}",
        "TypeError: lumo.request.setHeader takes a name and a value, or {key, value}",
        "TypeError: lumo.request.setHeader: the value must be a text, not an object",
        "TypeError: lumo.request.url: the URL must be a text, not an object",
        "TypeError: lumo.request.setBearerToken: the token must be a text, not an object",
        "TypeError: lumo.request.setFormBody: a file row cannot be set from a script",
        "TypeError: lumo.request.setGraphQLBody: the variables are not JSON: ",  // the parser's reason follows
        "TypeError: lumo.request.setAuth: the kind \"hawk\" is not one a script can set (bearer, basic, apikey, "
        "oauth2, digest, noauth)"};
    ASSERT_EQ(errors.size(), expected.size()) << body["errors"].dump(2);
    // Only the beginning is compared because the GraphQL message ends in the parser's own words.
    // The full texts are part of the body, so the wire comparison above still requires them to be
    // the same in both programs.
    for (std::size_t i = 0; i < errors.size(); ++i) EXPECT_TRUE(errors[i].starts_with(expected[i])) << errors[i];
    // The response part's tests: the passing ones pass and the failing ones fail, in both.
    const auto& tests = sentTests.back();
    // The 19 are eight named checks from 'status' to 'matchers', eight from the truthy value to
    // 'throw fails', the two async tests and the surface test. A lower count could mean that async
    // tests were not waited for. The response part must stay last in kParts, because its outcomes
    // are taken with back().
    ASSERT_EQ(tests.size(), 19u) << tests.dump(2);
    for (const auto& t : tests) {
        const std::string name = t[0];
        // The expected outcome is read from the test's name, so a test added to the response
        // script must end in "fails" exactly when it is meant to fail. Eight of the 19 do, among
        // them 'async fails', which throws only after an await.
        const bool shouldFail = name.ends_with("fails");
        EXPECT_EQ(t[1].get<bool>(), !shouldFail) << t.dump();
    }
}

}  // namespace
}  // namespace tolvo
