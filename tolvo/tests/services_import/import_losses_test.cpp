// Small files of other tools, each showing one thing an import used to lose, imported through the
// real command-line tool and the app's mapping and compared with the file field by field.
#include <gtest/gtest.h>

#include "core/auth/auth_resolver.h"
#include "import_fixture.h"
#include "model/request_data.h"
#include "network/dio_request_data_source.h"
#include "services/export/curl_generator.h"
#include "services/import/curl_request_translator.h"
#include "testing/comparable_request.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"
#include "testing/process.h"
#include "testing/temp_dir.h"

namespace tolvo::testing {
namespace {

// "key=value" of each row, "!" in front of a disabled one.
std::vector<std::string> paramRows(const RequestData& r) {
    // Rows are compared as strings in their stored order, so a changed order, a lost row or a
    // flipped active flag each show up in one comparison.
    std::vector<std::string> out;
    for (const auto& p : r.params) out.push_back((p.active ? "" : "!") + p.key + "=" + p.value);
    return out;
}

std::vector<std::string> formRows(const RequestData& r) {
    std::vector<std::string> out;
    for (const auto& f : r.body.formData)
        out.push_back((f.active ? "" : "!") + f.key + "=" + f.value + (f.type == "File" ? " (file)" : ""));
    return out;
}

std::vector<std::string> urlEncodedRows(const RequestData& r) {
    std::vector<std::string> out;
    for (const auto& f : r.body.urlEncoded) out.push_back((f.active ? "" : "!") + f.key + "=" + f.value);
    return out;
}

std::vector<std::string> headerRows(const RequestData& r) {
    std::vector<std::string> out;
    for (const auto& h : r.headers) out.push_back((h.active ? "" : "!") + h.key + ": " + h.value);
    return out;
}

// Imports one file in its constructor and then answers questions about the rows it left. The
// temporary directory is a member, so the file stays on disk for as long as the test uses the
// object.
struct Imported {
    ImportFixture fx;
    testkit::TempDir dir;
    ImportResult result;

    // Stops short of any check on warnings, since some files are expected to give them; an error
    // is reported with its first message.
    Imported(const std::string& name, const std::string& content) {
        result = fx.importFile(dir.write(name, content));
        EXPECT_TRUE(result.errors.empty()) << (result.errors.empty() ? "" : result.errors.front());
    }
    // A name that is not found is recorded as a failure and gives a default request, so the test
    // goes on to its other checks and does not read an empty row.
    RequestData request(const std::string& name) {
        const auto row = fx.node(name);
        EXPECT_TRUE(row) << name;
        return row ? RequestData::fromJson(row->requestJson.value_or("")) : RequestData{};
    }
    // Reads the auth set on a folder or collection row itself. A row without auth data counts as
    // inheriting, so "nothing set" and an explicit "none" remain different answers.
    Auth nodeAuth(const std::string& name) {
        const auto row = fx.node(name);
        EXPECT_TRUE(row) << name;
        return row && row->authData ? Auth::fromMap(Json::parse(*row->authData))
                                    : Auth{.type = AuthType::inheritFromParent};
    }
    // The auth a send of the request uses: its own, or the one its folders and collection give.
    Auth sentAuth(const std::string& name) {
        // Lets the app's resolver walk the imported rows: it hands out nodes by id straight from
        // this fixture's database. It keeps a reference only, which is enough because the resolver
        // is a temporary that ends with the return statement.
        struct Lookup : AuthNodeLookup {
            WorkspaceDatabase& db;
            explicit Lookup(WorkspaceDatabase& d) : db(d) {}
            std::optional<AuthTreeNode> nodeById(std::int64_t id) override {
                const auto n = db.nodes().selectFirst({.where = "id = ?", .params = {db::SqlValue(id)}});
                if (!n) return std::nullopt;
                return AuthTreeNode{n->id, n->parentId, n->type, n->name, n->workSpaceId, n->requestJson, n->authData};
            }
            // Gives no items, so whatever the resolver learns about parents here comes from
            // nodeById.
            std::vector<CollectionItemModel> nodesHierarchy(std::int64_t) override { return {}; }
        };
        const auto row = fx.node(name);
        EXPECT_TRUE(row) << name;
        if (!row) return {};
        // The walk starts from the request's stored auth and its row id. For "Status" the stored
        // auth says inherit, so the answer comes from the folder above it.
        return AuthResolver(std::make_shared<Lookup>(*fx.db)).resolveAuthForRequest(request(name), row->id);
    }
    // Looks for a fragment anywhere in a warning, so the tests do not depend on the full wording.
    bool warned(const std::string& text) const {
        for (const auto& w : result.warnings)
            if (w.message.find(text) != std::string::npos) return true;
        return false;
    }
};

// Three requests, each with its own kind of content: "Sync" has a query both in its URL and in its
// parameter list, variable references, a template tag and bearer auth; "Upload" has a multipart
// body with a file; "Login" has a URL-encoded body. The disabled rows and the value "a&b=c" show
// whether flags and reserved characters survive.
const char* const kInsomniaJson = R"({
  "_type": "export", "__export_format": 4, "__export_date": "2026-01-01T00:00:00.000Z",
  "__export_source": "insomnia.desktop.app:v2023.5.8",
  "resources": [
    {"_id": "wrk", "_type": "workspace", "parentId": null, "name": "Apps", "scope": "collection"},
    {"_id": "req_sync", "_type": "request", "parentId": "wrk", "name": "Sync", "method": "POST",
     "url": "{{ _.base_url }}/apps/resource?group=apps&force=true&orphan=false",
     "parameters": [{"name": "page", "value": "2"}, {"name": "debug", "value": "1", "disabled": true}],
     "headers": [{"name": "X-Request-Id", "value": "{% uuid 'v4' %}"}, {"name": "X-Env", "value": "{{ env }}"}],
     "authentication": {"type": "bearer", "token": "{{ _.token }}"}},
    {"_id": "req_upload", "_type": "request", "parentId": "wrk", "name": "Upload", "method": "POST",
     "url": "https://files.test/upload",
     "body": {"mimeType": "multipart/form-data", "params": [
       {"name": "report", "type": "file", "fileName": "/tmp/report.pdf"},
       {"name": "note", "value": "a&b=c"},
       {"name": "skip", "value": "1", "disabled": true}]}},
    {"_id": "req_form", "_type": "request", "parentId": "wrk", "name": "Login", "method": "POST",
     "url": "https://id.test/login",
     "body": {"mimeType": "application/x-www-form-urlencoded", "params": [
       {"name": "q", "value": "a&b=c"}, {"name": "off", "value": "1", "disabled": true}]}},
    {"_id": "env_base", "_type": "environment", "parentId": "wrk", "name": "Base Environment",
     "data": {"base_url": "https://apps.test"}}
  ]
})";

// The same resources as the JSON text, so both can share one set of expectations and a change to
// one must be made in the other. Values that begin with a brace are quoted, because YAML would
// otherwise read them as a mapping, and "1" and "2" are quoted so that they stay strings as in the
// JSON.
const char* const kInsomniaYaml = R"(_type: export
__export_format: 4
__export_date: 2026-01-01T00:00:00.000Z
__export_source: insomnia.desktop.app:v2023.5.8
resources:
  - _id: wrk
    _type: workspace
    parentId: null
    name: Apps
    scope: collection
  - _id: req_sync
    _type: request
    parentId: wrk
    name: Sync
    method: POST
    url: "{{ _.base_url }}/apps/resource?group=apps&force=true&orphan=false"
    parameters:
      - name: page
        value: "2"
      - name: debug
        value: "1"
        disabled: true
    headers:
      - name: X-Request-Id
        value: "{% uuid 'v4' %}"
      - name: X-Env
        value: "{{ env }}"
    authentication:
      type: bearer
      token: "{{ _.token }}"
  - _id: req_upload
    _type: request
    parentId: wrk
    name: Upload
    method: POST
    url: https://files.test/upload
    body:
      mimeType: multipart/form-data
      params:
        - name: report
          type: file
          fileName: /tmp/report.pdf
        - name: note
          value: a&b=c
        - name: skip
          value: "1"
          disabled: true
  - _id: req_form
    _type: request
    parentId: wrk
    name: Login
    method: POST
    url: https://id.test/login
    body:
      mimeType: application/x-www-form-urlencoded
      params:
        - name: q
          value: a&b=c
        - name: off
          value: "1"
          disabled: true
  - _id: env_base
    _type: environment
    parentId: wrk
    name: Base Environment
    data:
      base_url: https://apps.test
)";

// The JSON and the YAML form of one Insomnia export give the same rows.
class InsomniaExportTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(InsomniaExportTest, KeepsTheUrlQueryDisabledRowsFormFieldsAndTurnsReferencesIntoVariables) {
    Imported in(GetParam().first, GetParam().second);
    const auto sync = in.request("Sync");
    // The "_." prefix and the spaces inside the braces are gone, and the query has moved out of
    // the URL into the parameter rows.
    EXPECT_EQ(sync.url, "{{base_url}}/apps/resource");
    // The rows from the parameter list come first, the disabled one included, and the three from
    // the URL's query follow in the order they were written.
    EXPECT_EQ(paramRows(sync),
              (std::vector<std::string>{"page=2", "!debug=1", "group=apps", "force=true", "orphan=false"}));
    // The two kinds of braces are handled differently: "{{ env }}" is a reference and becomes
    // "{{env}}", while "{% uuid 'v4' %}" is a template tag, which stays as text and is reported by
    // the warning checked below.
    EXPECT_EQ(headerRows(sync), (std::vector<std::string>{"X-Request-Id: {% uuid 'v4' %}", "X-Env: {{env}}"}));
    EXPECT_EQ(sync.auth.type, AuthType::bearer);
    EXPECT_EQ(sync.auth.token, "{{token}}");
    EXPECT_TRUE(in.warned("1 request holds Insomnia template tags")) << "one warning names the tags";

    const auto upload = in.request("Upload");
    EXPECT_EQ(upload.body.type, BodyType::formData);
    // The file row carries the path taken from "fileName", and "a&b=c" is still one value; had the
    // fields been joined into a query string and split again, it would have become two rows.
    EXPECT_EQ(formRows(upload), (std::vector<std::string>{"report=/tmp/report.pdf (file)", "note=a&b=c", "!skip=1"}));

    const auto login = in.request("Login");
    EXPECT_EQ(login.body.type, BodyType::urlEncoded);
    // The same value in a URL-encoded body, where "&" and "=" are the separators of the format
    // itself, so it also has to stay whole here.
    EXPECT_EQ(urlEncodedRows(login), (std::vector<std::string>{"q=a&b=c", "!off=1"}));
}

INSTANTIATE_TEST_SUITE_P(JsonAndYaml, InsomniaExportTest,
                         ::testing::Values(std::pair{"apps.json", kInsomniaJson},
                                           std::pair{"apps.yaml", kInsomniaYaml}),
                         [](const auto& info) { return info.index == 0 ? "json" : "yaml"; });

TEST(PostmanImportTest, KeepsStringUrlQueriesFormBodiesAndNoAuthWhereItWasChosen) {
    // The collection has a bearer token, the folder "Public" turns auth off, and the requests sit
    // on both sides of that: "Status" inside the folder without auth of its own, "Own key" inside
    // it with its own, "Search" directly in the collection and "Health" there with auth turned
    // off.
    Imported in("shop.postman_collection.json", R"({
      "info": {"name": "Shop", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
      "auth": {"type": "bearer", "bearer": [{"key": "token", "value": "collection-token"}]},
      "item": [
        {"name": "Public", "auth": {"type": "noauth"}, "item": [
          {"name": "Status", "request": {"method": "GET", "url": "https://shop.test/status"}},
          {"name": "Own key", "request": {"method": "GET", "url": "https://shop.test/key",
            "auth": {"type": "apikey", "apikey": [{"key": "key", "value": "X-Key"}, {"key": "value", "value": "k"}]}}}
        ]},
        {"name": "Search", "request": {"method": "GET",
          "url": "https://shop.test/users?active=true&sort=name&tag=a%26b"}},
        {"name": "Health", "request": {"method": "GET", "url": "https://shop.test/health", "auth": {"type": "noauth"},
          "header": [{"key": "Authorization", "value": "Basic abc"}]}},
        {"name": "Avatar", "request": {"method": "POST", "url": "https://shop.test/avatar", "body": {"mode": "formdata",
          "formdata": [{"key": "image", "type": "file", "src": "/tmp/me.png"},
                       {"key": "caption", "value": "a&b=c", "type": "text"},
                       {"key": "draft", "value": "1", "type": "text", "disabled": true}]}}},
        {"name": "Token", "request": {"method": "POST", "url": "https://shop.test/token", "body": {"mode": "urlencoded",
          "urlencoded": [{"key": "grant", "value": "a&b=c"}, {"key": "old", "value": "1", "disabled": true}]}}}
      ]})");
    // The choice of no auth must be stored on the folder; were it dropped, nodeAuth would report
    // inheriting and the collection's token would reach the requests inside.
    EXPECT_EQ(in.nodeAuth("Public").type, AuthType::none);
    // The request keeps inheriting, as it was built; the folder's "no auth" ends the walk.
    EXPECT_EQ(in.request("Status").auth.type, AuthType::inheritFromParent);
    EXPECT_EQ(in.sentAuth("Status").type, AuthType::none) << "inherits the folder's no auth, not the token";
    // The counterpart to "Status": nothing stands between this request and the collection, so the
    // walk ends at the collection's token.
    EXPECT_EQ(in.sentAuth("Search").token, "collection-token");
    // A request's own auth is kept although the folder around it has none.
    EXPECT_EQ(in.request("Own key").auth.type, AuthType::apiKey);
    // The "noauth" of a single request stays "none" and does not turn into inheriting, and its
    // handwritten Authorization header stays an ordinary header row without being read as basic
    // auth.
    EXPECT_EQ(in.request("Health").auth.type, AuthType::none);
    EXPECT_EQ(headerRows(in.request("Health")), std::vector<std::string>{"Authorization: Basic abc"});

    const auto search = in.request("Search");
    // This URL is a plain string with no separate query list, so the rows must come from splitting
    // the string itself.
    EXPECT_EQ(search.url, "https://shop.test/users");
    // "a%26b" stays escaped; decoded to "a&b" and sent without escaping again, it would split into
    // a second parameter.
    EXPECT_EQ(paramRows(search), (std::vector<std::string>{"active=true", "sort=name", "tag=a%26b"}));

    const auto avatar = in.request("Avatar");
    EXPECT_EQ(avatar.body.type, BodyType::formData);
    // The body type follows Postman's "formdata" mode, the file row takes its path from "src", and
    // the disabled field is kept as a disabled row.
    EXPECT_EQ(formRows(avatar), (std::vector<std::string>{"image=/tmp/me.png (file)", "caption=a&b=c", "!draft=1"}));
    const auto token = in.request("Token");
    EXPECT_EQ(token.body.type, BodyType::urlEncoded);
    EXPECT_EQ(urlEncodedRows(token), (std::vector<std::string>{"grant=a&b=c", "!old=1"}));
}

// The query of an imported request goes out as the file wrote it: escapes are not decoded
// ("%2F" is not "/" to every server, "+" not a space) and a key without "=" gets none.
struct QueryCase {
    // Also used as the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* file;
    const char* content;  // "@" stands for the URL to import
};

class ImportedQueryTest : public ::testing::TestWithParam<QueryCase> {};

// Follows one awkward query from a file of each tool through the stored rows and out to a local
// server, then compares the request target the server saw with the text that went in.
TEST_P(ImportedQueryTest, IsSentAsWritten) {
    testkit::EchoServer server;
    server.start();
    // Each part breaks under a different shortcut: "%41%2F" if escapes are decoded or normalised,
    // "flag" if a missing "=" is added, "a+b" if the plus is taken for a space, and "e=" if an
    // empty value is dropped.
    const std::string url = server.baseUrl() + "/items?q=%41%2F&flag&s=a+b&e=";
    std::string content = GetParam().content;
    // Replaces the first "@" only, and there must be one: without it find gives npos and replace
    // throws. A new case must not have another "@" ahead of the URL.
    content.replace(content.find('@'), 1, url);
    Imported in(GetParam().file, content);
    const auto requests = in.fx.nodes("request");
    ASSERT_EQ(requests.size(), 1u);
    const auto request = RequestData::fromJson(requests[0].requestJson.value_or(""));
    // In these rows "flag" and "e" look alike, both with an empty value. The difference between
    // them has to travel with the request all the same, and the target checked at the end is where
    // it shows.
    EXPECT_EQ(paramRows(request), (std::vector<std::string>{"q=%41%2F", "flag=", "s=a+b", "e="}));

    DioRequestDataSource source{DioRequestDataSource::Collaborators{}};
    const auto sent = source.executeBlocking(request, nullptr, {}, std::nullopt);
    ASSERT_TRUE(sent.has_value()) << sent.error().message;
    ASSERT_EQ(server.requests().size(), 1u);
    // Compared as raw text, since a parsed query would hide the differences this test is about:
    // "%41" and "A" would then be equal, as would "flag" and "flag=".
    EXPECT_EQ(server.requests()[0].target, "/items?q=%41%2F&flag&s=a+b&e=");
}

// One case per way a file can carry the query. Postman has three: a list beside the raw URL, the
// raw URL alone, and a plain string. The HAR case gives a list that is already decoded, with "A/"
// and "a b", so the expected rows can come only from its URL.
INSTANTIATE_TEST_SUITE_P(
    EveryImporter, ImportedQueryTest,
    ::testing::Values(QueryCase{"postman_query_list", "a.postman_collection.json", R"({
          "info": {"name": "A", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
          "item": [{"name": "Items", "request": {"method": "GET", "url": {"raw": "@",
            "query": [{"key": "q", "value": "%41%2F"}, {"key": "flag", "value": null},
                      {"key": "s", "value": "a+b"}, {"key": "e", "value": ""}]}}}]})"},
                      QueryCase{"postman_raw_only", "b.postman_collection.json", R"({
          "info": {"name": "B", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
          "item": [{"name": "Items", "request": {"method": "GET", "url": {"raw": "@"}}}]})"},
                      QueryCase{"postman_string_url", "c.postman_collection.json", R"({
          "info": {"name": "C", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
          "item": [{"name": "Items", "request": {"method": "GET", "url": "@"}}]})"},
                      QueryCase{"har_decoded_list", "d.har",
                                R"({"log": {"version": "1.2", "creator": {"name": "b", "version": "1"},
          "entries": [{"startedDateTime": "2026-01-01T00:00:00.000Z", "time": 1,
            "request": {"method": "GET", "url": "@", "httpVersion": "HTTP/1.1", "headers": [], "cookies": [],
              "queryString": [{"name": "q", "value": "A/"}, {"name": "flag", "value": ""},
                              {"name": "s", "value": "a b"}, {"name": "e", "value": ""}],
              "headersSize": -1, "bodySize": 0},
            "response": {"status": 200, "statusText": "OK", "httpVersion": "HTTP/1.1", "headers": [], "cookies": [],
              "content": {"size": 0, "mimeType": "text/plain"}, "redirectURL": "", "headersSize": -1, "bodySize": 0},
            "cache": {}, "timings": {"send": 0, "wait": 1, "receive": 0}}]}})"},
                      QueryCase{"insomnia", "e.json", R"({"_type": "export", "__export_format": 4, "resources": [
          {"_id": "wrk", "_type": "workspace", "parentId": null, "name": "E", "scope": "collection"},
          {"_id": "req", "_type": "request", "parentId": "wrk", "name": "Items", "method": "GET", "url": "@"}]})"},
                      QueryCase{"curl", "f.curl", "curl '@'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurlFileImportTest, KeepsFormPostsQuotedMultiLineBodiesAndUnixSocketUrls) {
    // Three commands separated by blank lines. The second spreads its quoted body over several
    // lines, so a line break inside quotes must not end a command, and the third gives a socket
    // path ahead of a URL written with one slash.
    Imported in("requests.curl",
                "curl -F name=ann -F 'avatar=@/tmp/me.png' https://up.test/profile\n"
                "\n"
                "curl -X POST https://api.test/orders -H 'Content-Type: application/json' -d '{\n"
                "  \"qty\": 2,\n"
                "  \"note\": \"two\"\n"
                "}'\n"
                "\n"
                "curl --unix-socket /var/run/docker.sock http:/v1.24/containers/json\n");
    EXPECT_EQ(in.result.requests, 3);
    const auto requests = in.fx.nodes("request");
    ASSERT_EQ(requests.size(), 3u);
    std::vector<RequestData> r;
    for (const auto& row : requests) r.push_back(RequestData::fromJson(row.requestJson.value_or("")));
    // Picks requests by URL, so the checks do not depend on the names or the order the import gave
    // them. A URL that is not there is recorded as a failure and gives an empty request, and the
    // checks after it still run.
    const auto find = [&](const std::string& url) {
        for (const auto& x : r)
            if (x.url == url) return x;
        ADD_FAILURE() << "no request for " << url;
        return RequestData{};
    };
    const auto profile = find("https://up.test/profile");
    // The command names no method; the form fields make it a POST, as they do in curl.
    EXPECT_EQ(profile.method, "POST");
    EXPECT_EQ(profile.body.type, BodyType::formData);
    // The "@" says that the value is a file and is not part of the path, so it is gone from the
    // row.
    EXPECT_EQ(formRows(profile), (std::vector<std::string>{"name=ann", "avatar=/tmp/me.png (file)"}));
    const auto orders = find("https://api.test/orders");
    // Line breaks and indentation come back exactly; the body is kept as text and not parsed and
    // written again.
    EXPECT_EQ(orders.body.rawContent, "{\n  \"qty\": 2,\n  \"note\": \"two\"\n}");
    // "http:/v1.24/..." is completed to two slashes. Had the word after the option been taken for
    // the URL, this would be "/var/run/docker.sock".
    const auto docker = find("http://v1.24/containers/json");
    EXPECT_EQ(docker.method, "GET");
    EXPECT_TRUE(in.warned("/var/run/docker.sock")) << "the socket path is named, not taken for the URL";
}

TEST(HarImportTest, AMultipartEntryKeepsItsFields) {
    // The entry's post data has only a mime type and the raw multipart text, with no list of
    // fields, so the parts must be read out of the text with the help of the boundary.
    Imported in("upload.har", R"({"log": {"version": "1.2", "creator": {"name": "browser", "version": "1"},
      "pages": [], "entries": [{
        "startedDateTime": "2026-01-01T00:00:00.000Z", "time": 1,
        "request": {"method": "POST", "url": "https://up.test/files", "httpVersion": "HTTP/1.1",
          "headers": [{"name": "Content-Type", "value": "multipart/form-data; boundary=XyZ"}],
          "queryString": [], "cookies": [], "headersSize": -1, "bodySize": 120,
          "postData": {"mimeType": "multipart/form-data; boundary=XyZ",
            "text": "--XyZ\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nQ1 report\r\n--XyZ\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"q1.pdf\"\r\nContent-Type: application/pdf\r\n\r\n%PDF\r\n--XyZ--\r\n"}},
        "response": {"status": 200, "statusText": "OK", "httpVersion": "HTTP/1.1", "headers": [], "cookies": [],
          "content": {"size": 0, "mimeType": "text/plain"}, "redirectURL": "", "headersSize": -1, "bodySize": 0},
        "cache": {}, "timings": {"send": 0, "wait": 1, "receive": 0}}]}})");
    const auto requests = in.fx.nodes("request");
    ASSERT_EQ(requests.size(), 1u);
    const auto upload = RequestData::fromJson(requests[0].requestJson.value_or(""));
    EXPECT_EQ(upload.body.type, BodyType::formData);
    // The part with a file name becomes a file row whose value is that name; its recorded content
    // "%PDF" does not appear in the row.
    EXPECT_EQ(formRows(upload), (std::vector<std::string>{"title=Q1 report", "doc=q1.pdf (file)"}));
}

// Sends the request with the app's Send to the server and gives what the server received.
testkit::RecordedRequest sentBySend(const testkit::LoopbackServer& server, const RequestData& request,
                                    const ExtraVariables& variables = {}) {
    // Runs the request with default collaborators, so the variables passed in are the ones given
    // to this function and a test has to supply each it needs.
    DioRequestDataSource source{DioRequestDataSource::Collaborators{}};
    const auto sent = source.executeBlocking(request, nullptr, variables, std::nullopt);
    EXPECT_TRUE(sent.has_value()) << (sent ? "" : sent.error().message);
    const auto seen = server.requests();
    EXPECT_FALSE(seen.empty());
    // The latest request is the one just sent, which lets a test send several to one server. If
    // nothing arrived, the failure is already recorded and an empty record keeps the caller's
    // checks from reading past the end.
    return seen.empty() ? testkit::RecordedRequest{} : seen.back();
}

// A Postman GraphQL body whose variables are JSON only once {{noteId}} is resolved keeps its
// query and that text: Send resolves it and the server gets the document (it used to get no body
// and answer 400). A "file" body stays the file, and Send sends its bytes.
TEST(PostmanImportTest, GraphQLVariablesWithReferencesAndFileBodiesAreSentAsThePostmanFileDescribes) {
    testkit::EchoServer server;
    server.start();
    testkit::TempDir files;
    // The length is given because the bytes include a zero, at which a plain C string would end
    // after "%PDF"; 4 + 3 + 4 makes 11. The zero and the 0xff also show whether the content is
    // treated as text on the way.
    const std::string bytes("%PDF\x00\x01\xff end", 11);
    const auto pdf = files.write("report.pdf", bytes);
    // The server's address and the file's path are known only at run time, so the document is
    // joined from pieces. They go into JSON strings unescaped and so must hold no quotes or
    // backslashes.
    Imported in("notes.postman_collection.json", R"({
      "info": {"name": "Notes", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
      "item": [
        {"name": "Note", "request": {"method": "POST", "url": ")" +
                                                     server.baseUrl() + R"(/graphql",
          "body": {"mode": "graphql", "graphql": {"query": "query($id: ID!) { note(id: $id) { title } }",
                                                   "variables": "{\"id\": {{noteId}}}"}}}},
        {"name": "Upload", "request": {"method": "PUT", "url": ")" +
                                                     server.baseUrl() + R"(/blob",
          "body": {"mode": "file", "file": {"src": ")" +
                                                     pdf.string() + R"("}}}}
      ]})");
    const auto note = in.request("Note");
    EXPECT_EQ(note.body.type, BodyType::graphql);
    // The text is stored untouched: with the bare reference in it, it is not valid JSON, so it
    // could not be parsed and written again at import.
    EXPECT_EQ(note.body.graphqlVariables, "{\"id\": {{noteId}}}");
    const auto graphql = sentBySend(server, note, {{"noteId", "42"}});
    // Compared as parsed JSON, so spacing and key order do not matter. The 42 must be a number,
    // since the reference stood without quotes, and "variables" must be an object and not a
    // string.
    EXPECT_EQ(
        nlohmann::json::parse(graphql.body),
        nlohmann::json::parse(R"({"query": "query($id: ID!) { note(id: $id) { title } }", "variables": {"id": 42}})"))
        << graphql.body;

    const auto upload = in.request("Upload");
    EXPECT_EQ(upload.body.type, BodyType::binary);
    EXPECT_EQ(upload.body.binaryFilePath, pdf.string());
    // The received body equals the file byte for byte, which also shows that the stored path is
    // read when the request is sent.
    EXPECT_EQ(sentBySend(server, upload).body, bytes);
    EXPECT_FALSE(in.warned("Binary file upload")) << "the file is kept, nothing is lost";
}

// An OpenAPI parameter that gives its value only in an "examples" map is sent with the first
// example's value, in the path, the query and the headers (the path kept its "{code}").
TEST(OpenApiImportTest, ParametersWithAnExamplesMapAreSentWithTheFirstExample) {
    testkit::EchoServer server;
    server.start();
    // Each parameter has its examples in a different place: "code" in the path with two to choose
    // from, "day" in the query through a reference to the components section, and "X-Region" in a
    // header.
    Imported in("rates.yaml",
                "openapi: 3.0.3\ninfo: {title: Rates, version: \"1\"}\nservers: [{url: \"" + server.baseUrl() + R"("}]
paths:
  /rates/{code}:
    get:
      summary: Get rate
      parameters:
        - {name: code, in: path, required: true, schema: {type: string},
           examples: {euro: {summary: Euro, value: EUR}, dollar: {value: USD}}}
        - {name: day, in: query, required: true, examples: {first: {$ref: "#/components/examples/Day"}}}
        - {name: X-Region, in: header, required: true, examples: {eu: {value: eu-west}}}
      responses: {"200": {description: ok}}
components:
  examples:
    Day: {value: "2026-01-02"}
)");
    auto rate = in.request("Get rate");
    ASSERT_FALSE(rate.url.empty());
    // The server URL is the collection's {{baseUrl}}.
    const auto sent = sentBySend(server, rate, {{"baseUrl", server.baseUrl()}});
    // "EUR" is the first of the two examples in the order of the file, ahead of "USD". The date is
    // quoted in the YAML, so it stays the text "2026-01-02".
    EXPECT_EQ(sent.target, "/rates/EUR?day=2026-01-02");
    EXPECT_EQ(sent.header("X-Region"), "eu-west");
}

// "-F 'note=<file'" makes curl send the file's text as a plain part; the imported request sends
// that part too, not a file with a file name. The real curl and Send reach one server alike.
TEST(CurlImportTest, AFormPartReadFromAFileIsSentAsCurlSendsIt) {
    testkit::LoopbackServer server;
    server.http().Post(".*",
                       [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    server.start();
    testkit::TempDir files;
    // Two lines and no final line break, so a reader that trims, joins or completes lines would
    // change the part. The file must exist before the command is parsed, since its text is already
    // in the request checked below.
    const auto note = files.write("note.txt", "line one\nline two");
    // One plain field beside the one read from a file. The quotes around the "note" field keep the
    // shell, which runs this same string further down, from taking "<" as a redirection.
    const std::string command =
        "curl -F 'title=Weekly' -F 'note=<" + note.string() + "' " + server.baseUrl() + "/notes";
    ImportFixture fx;
    auto parsed = fx.cli.parseCurl(command);
    ASSERT_TRUE(runEventLoopUntil([&] { return parsed.isReady(); }, 30000));
    const RequestData request = CurlRequestTranslator::translate(parsed.value());
    // Neither row has the file mark, so the note is now an ordinary text field holding the file's
    // content and no longer its path.
    EXPECT_EQ(formRows(request), (std::vector<std::string>{"title=Weekly", "note=line one\nline two"}));

    const auto bySend = testkit::comparable(sentBySend(server, request), false);
    // Empties the server's record, so that the one request found after the run is curl's and not
    // the one from Send.
    server.clearRequests();
    // Goes through a shell because the command is quoted for one; the redirection drops the
    // server's answer from the output.
    const auto ran = testkit::runProcess({"/bin/sh", "-c", command + " > /dev/null"});
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    ASSERT_EQ(server.requests().size(), 1u);
    const auto byCurl = testkit::comparable(server.requests()[0], true);
    // The parts are compared and not the raw bodies, because each sender picks its own multipart
    // boundary.
    EXPECT_EQ(bySend.parts, byCurl.parts);
    // Two empty lists would also be equal, so the count makes sure that both fields were really
    // sent.
    EXPECT_EQ(bySend.parts.size(), 2u);
}

// OAuth 2.0 as two other tools write it: each of Postman's grant names becomes the grant the
// editor shows (a grant without one, Postman's Authorization Code), "implicit", which no token
// request here makes, stays as it is; each tool's client authentication comes along, with the
// tool's own default where the file says nothing.
TEST(ImportLosses, OAuth2GrantsAndClientAuthenticationComeAsTheToolsSendThem) {
    // Builds one request whose name is also the last part of its URL. An empty grant or placement
    // leaves its key out altogether, which is how a file that says nothing is imitated; an empty
    // value in the file would be a different case.
    const auto postmanItem = [](const std::string& name, const std::string& grant, const std::string& placement) {
        Json params = Json::array({{{"key", "accessTokenUrl"}, {"value", "https://id.test/token"}},
                                   {{"key", "clientId"}, {"value", "ledger"}}});
        if (!grant.empty()) params.push_back({{"key", "grant_type"}, {"value", grant}});
        if (!placement.empty()) params.push_back({{"key", "client_authentication"}, {"value", placement}});
        return Json{{"name", name},
                    {"request",
                     {{"method", "GET"},
                      {"url", "https://api.test/" + name},
                      {"auth", {{"type", "oauth2"}, {"oauth2", params}}}}}};
    };
    // The grants cover both kinds of names, those that are translated, as "password_credentials"
    // to "password", and those that stay, as "client_credentials". The last item leaves out both
    // settings.
    Json postman = {
        {"info",
         {{"name", "Grants"}, {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
        {"item", Json::array({postmanItem("password", "password_credentials", "body"),
                              postmanItem("pkce", "authorization_code_with_pkce", ""),
                              postmanItem("machine", "client_credentials", "header"),
                              postmanItem("code", "authorization_code", ""), postmanItem("implicit", "implicit", ""),
                              postmanItem("unnamed", "", "")})}};
    Imported fromPostman("grants.postman_collection.json", postman.dump());
    // What each item must become. Three have a grant and no placement and still expect "header",
    // the default for Postman; "unnamed" shows the default grant as well.
    const struct {
        const char* name;
        const char* grant;
        const char* placement;
    } postmanCases[] = {{"password", "password", "body"},
                        {"pkce", "pkce", "header"},
                        {"machine", "client_credentials", "header"},
                        {"code", "authorization_code", "header"},
                        {"implicit", "implicit", "header"},
                        {"unnamed", "authorization_code", "header"}};
    for (const auto& c : postmanCases) {
        SCOPED_TRACE(c.name);
        const Auth auth = fromPostman.request(c.name).auth;
        EXPECT_EQ(auth.type, AuthType::oauth2);
        EXPECT_EQ(auth.oauth2GrantType, c.grant);
        EXPECT_EQ(auth.oauth2ClientAuthentication, c.placement);
    }

    // The flag is passed as JSON so that it can have three states: true, false, or null, which
    // leaves the key out of the file.
    const auto insomniaRequest = [](const std::string& id, const std::string& grant, const Json& inBody) {
        Json auth = {{"type", "oauth2"},
                     {"grantType", grant},
                     {"accessTokenUrl", "https://id.test/token"},
                     {"clientId", "ledger"},
                     {"clientSecret", "s3cret"}};
        if (!inBody.is_null()) auth["credentialsInBody"] = inBody;
        return Json{{"_id", id},
                    {"_type", "request"},
                    {"parentId", "wrk"},
                    {"name", id},
                    {"method", "GET"},
                    {"url", "https://api.test/" + id},
                    {"authentication", auth}};
    };
    Json insomnia = {{"_type", "export"},
                     {"__export_format", 4},
                     {"__export_date", "2026-01-01T00:00:00.000Z"},
                     {"__export_source", "insomnia.desktop.app:v2023.5.8"},
                     {"resources", Json::array({{{"_id", "wrk"},
                                                 {"_type", "workspace"},
                                                 {"parentId", nullptr},
                                                 {"name", "Apps"},
                                                 {"scope", "collection"}},
                                                insomniaRequest("in_body", "password", true),
                                                insomniaRequest("basic", "client_credentials", false),
                                                insomniaRequest("default", "client_credentials", nullptr)})}};
    Imported fromInsomnia("apps.insomnia.json", insomnia.dump());
    // With the flag set the credentials go in the body. Both false and a missing flag give
    // "header", so the default agrees with an explicit false.
    EXPECT_EQ(fromInsomnia.request("in_body").auth.oauth2ClientAuthentication, "body");
    EXPECT_EQ(fromInsomnia.request("in_body").auth.oauth2GrantType, "password");
    EXPECT_EQ(fromInsomnia.request("basic").auth.oauth2ClientAuthentication, "header");
    EXPECT_EQ(fromInsomnia.request("default").auth.oauth2ClientAuthentication, "header");
}

// The app's own cURL export of each scheme curl can express, pasted back (through the real
// tolvo-cli): the same scheme and credentials come back, Digest and NTLM included, whose
// commands say "--digest" and "--ntlm"; words with a backslash or a quote come back as they were.
TEST(ImportLosses, TheAppsOwnCurlExportComesBackAsItWentOut) {
    // The credentials are chosen to strain the quoting and the splitting: a space and a colon in
    // the basic password, where a colon also separates user and password, a single quote in the
    // digest password, and a domain beside the NTLM user. In the body, "\t" and "\n" within the
    // path must not turn into a tab and a line break.
    const struct {
        const char* name;
        Auth auth;
        std::string body;
    } cases[] = {
        {"basic", Auth{.type = AuthType::basic, .username = "ann", .password = "p w:d"}, ""},
        {"bearer", Auth{.type = AuthType::bearer, .token = "tok-1"}, ""},
        {"digest", Auth{.type = AuthType::digest, .digestUsername = "ann", .digestPassword = "s3cr'et"}, ""},
        {"ntlm", Auth{.type = AuthType::ntlm, .ntlmUsername = "ann", .ntlmPassword = "pw", .ntlmDomain = "CORP"},
         R"({"path":"C:\temp\new","quote":"it's"})"},
    };
    // One fixture serves all the cases, since they only parse commands and write nothing to its
    // database.
    ImportFixture fx;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestData request;
        // A case with a body is sent as a POST and the others as a GET, so the exported commands
        // cover both forms.
        request.method = c.body.empty() ? "GET" : "POST";
        request.url = "https://api.test/items";
        request.auth = c.auth;
        if (!c.body.empty()) {
            request.body.type = BodyType::raw;
            request.body.rawMode = "JSON";
            request.body.rawContent = c.body;
        }
        // The round trip has three steps: the app writes the command, the tool parses it, and the
        // translator builds a request from the result. The command is printed with each failure,
        // so it can be seen on which side a difference arose.
        const std::string command = CurlGenerator::generate(request, CurlExportOptions{}, {});
        auto parsed = fx.cli.parseCurl(command);
        ASSERT_TRUE(runEventLoopUntil([&] { return parsed.isReady(); }, 30000));
        const RequestData back = CurlRequestTranslator::translate(parsed.value());
        EXPECT_EQ(back.auth.type, c.auth.type) << command;
        // Digest is also accepted when just the user name and password agree, whatever its other
        // fields hold; the other schemes must match in the whole content that sameSchemeContent
        // compares.
        EXPECT_TRUE(back.auth.sameSchemeContent(c.auth) ||
                    (c.auth.type == AuthType::digest && back.auth.digestUsername == c.auth.digestUsername &&
                     back.auth.digestPassword == c.auth.digestPassword))
            << command << "\n"
            << back.auth.toMap().dump();
        if (!c.body.empty()) {
            // Compared as exact text, so an escape that was resolved or doubled along the way
            // would show, even where the result is still valid JSON.
            EXPECT_EQ(back.body.rawContent, c.body) << command;
        }
    }
}

}  // namespace
}  // namespace tolvo::testing
