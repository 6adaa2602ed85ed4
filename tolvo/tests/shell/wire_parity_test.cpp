// One table of requests, each sent by every program that sends it: the request tab's Send, the
// app's collection runner, tolvo-cli on the CI suite the runner's export sheet writes, tolvo-cli
// on the git directory the YAML export writes, and the real curl on the command the tab's cURL
// export shows, all to one recording server. The same bytes arrive (multipart boundaries and
// each program's own User-Agent and Accept aside), the scripts see the same answers and the same
// verdicts come out. A request that no program may send (a reference without a value, a file
// that is not there) is sent by none and named by each; an answer that is no answer (a body cut
// short) is named by each. A row is a request where the collection keeps it: add one to `rows()`
// and it is sent every way.
#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "app/process_objects.h"
#include "app_fixture.h"
#include "common/crypto/digest.h"
#include "common/text/base64.h"
#include "common/text/shell_word.h"
#include "pointer_steps.h"
#include "presentation/bloc/export/export_bloc.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/export_dialogs/curl_export_dialog.h"
#include "presentation/request/request_tab_view.h"
#include "presentation/runner/runner_dialog.h"
#include "presentation/runner/runner_export_sheet.h"
#include "presentation/runner/runner_presets_view.h"
#include "presentation/runner/runner_progress_view.h"
#include "presentation/tree/node_tab_content.h"
#include "presentation/widgets/dialogs.h"
#include "repository/settings/request_settings_repository.h"
#include "testing/auth_proxy_server.h"
#include "testing/comparable_request.h"
#include "testing/compressed_bodies.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "testing/tls_loopback_server.h"

namespace tolvo {
namespace {

using pointer_steps::chooseFromMenu;
using pointer_steps::click;
using pointer_steps::findWidget;
using pointer_steps::whenReady;

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::RecordedRequest;
using testkit::Sender;

constexpr int kLimitMs = 60000;
constexpr const char* kJwtSecret = "k3y-\xc3\xa9";  // "k3y-é": the script signs with its UTF-8 bytes

// The usual way to sign an HS256 JWT in a script: the HMAC's hex made into bytes, and those (and
// the UTF-8 of the claims) through btoa.
constexpr const char* kJwtScript = R"JS(
function b64url(bytes) { return btoa(bytes).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, ''); }
function utf8(text) { return unescape(encodeURIComponent(text)); }
function fromHex(hex) {
  var out = '';
  for (var i = 0; i < hex.length; i += 2) out += String.fromCharCode(parseInt(hex.substr(i, 2), 16));
  return out;
}
var input = b64url(utf8(JSON.stringify({alg: 'HS256', typ: 'JWT'}))) + '.' +
            b64url(utf8(JSON.stringify({sub: 'ann', name: 'Zo\u00eb', exp: 4102444800})));
var signature = b64url(fromHex(lumo.crypto.hmacSha256(input, 'k3y-\u00e9')));
lumo.request.headers.add('Authorization', 'Bearer ' + input + '.' + signature);
)JS";

// Answers every request under /r/<row>/... with JSON that names its row; /r/redirected/... with
// that and a redirect to /landed, which names no row.
struct WireServer : testkit::LoopbackServer {
    WireServer() {
        const auto answer = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(json{{"row", rowOf(req.path)}, {"method", req.method}}.dump(), "application/json");
        };
        http().Get("/r/redirected.*", [answer](const httplib::Request& req, httplib::Response& res) {
            answer(req, res);
            res.status = 302;
            res.set_header("Location", "/landed");
        });
        http().Get("/landed", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(json{{"row", "landed"}}.dump(), "application/json");
        });
        // A chain of redirects longer than any request's limit: hop n names its row and sends on to n + 1.
        http().Get(R"(/r/(redirect-chain[^/]*)/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int hop = std::stoi(req.matches[2]);
            res.set_content(json{{"row", req.matches[1]}, {"hop", hop}}.dump(), "application/json");
            res.status = 302;
            res.set_header("Location", "/r/" + std::string(req.matches[1]) + "/hop/" + std::to_string(hop + 1));
        });
        // Unavailable twice, then answered: each program that retries as its settings say gets the answer.
        http().Get("/r/retried-until-answered", [this](const httplib::Request& req, httplib::Response& res) {
            if (++retried_ % 3 != 0) {
                res.status = 503;
                res.set_content(json{{"row", "unavailable"}}.dump(), "application/json");
                return;
            }
            res.set_content(json{{"row", rowOf(req.path)}, {"method", req.method}}.dump(), "application/json");
        });
        // A compressed answer whose Content-Length is its own: cut in half, or no brotli at all.
        http().Get("/r/cut-gzip-body", [](const httplib::Request& req, httplib::Response& res) {
            const std::string whole = testkit::gzipped(json{{"row", rowOf(req.path)}}.dump());
            res.set_header("Content-Encoding", "gzip");
            res.set_content(whole.substr(0, whole.size() / 2), "application/octet-stream");
        });
        http().Get("/r/bad-brotli-body", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "br");
            res.set_content(testkit::notBrotli(), "application/octet-stream");
        });
        // A host-only cookie for the path of the row after it, which a redirect sends to the server
        // on another host.
        http().Get("/r/cookie-host-only", [answer](const httplib::Request& req, httplib::Response& res) {
            answer(req, res);
            res.set_header("Set-Cookie", "wireSid=host-only; Path=/r/cookie-redirected-elsewhere");
        });
        http().Get("/r/cookie-redirected-elsewhere", [this](const httplib::Request& req, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", elsewhere + "/r/cookie-redirected-elsewhere/landed");
            res.set_content(json{{"row", rowOf(req.path)}}.dump(), "application/json");
        });
        // An API that takes only a JWT signed with HS256 and its secret: a signature over the
        // wrong bytes is refused.
        http().Get("/r/jwt-signed-by-its-script", [](const httplib::Request& req, httplib::Response& res) {
            const std::string authorization = req.get_header_value("Authorization");
            const std::string token = authorization.starts_with("Bearer ") ? authorization.substr(7) : std::string();
            const auto dot = token.rfind('.');
            const bool signedRight =
                dot != std::string::npos &&
                token.substr(dot + 1) == common::base64UrlEncode(common::hmacSha256(kJwtSecret, token.substr(0, dot)));
            if (!signedRight) res.status = 401;
            res.set_content(json{{"row", signedRight ? rowOf(req.path) : "bad-signature"}}.dump(), "application/json");
        });
        // Two megabytes, over a limit of one.
        http().Get("/r/answer-over-its-size-limit", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(json{{"row", rowOf(req.path)}, {"pad", std::string(2 * 1048576, 'x')}}.dump(),
                            "application/json");
        });
        http().Get("/r/.*", answer);
        http().Post("/r/.*", answer);
        http().Put("/r/.*", answer);
        http().Patch("/r/.*", answer);
        http().Delete("/r/.*", answer);
    }
    static std::string rowOf(const std::string& path) {
        if (!path.starts_with("/r/")) return {};
        const std::string rest = path.substr(3);
        return rest.substr(0, rest.find('/'));
    }
    // The last request of each row, by row.
    std::map<std::string, RecordedRequest> byRow() const {
        std::map<std::string, RecordedRequest> out;
        for (auto& r : requests()) out[rowOf(r.path)] = r;
        return out;
    }
    // How many requests of each row arrived.
    std::map<std::string, int> countsByRow() const {
        std::map<std::string, int> out;
        for (auto& r : requests()) ++out[rowOf(r.path)];
        return out;
    }

    std::string elsewhere;  // the base URL of the server on another host

private:
    std::atomic<int> retried_{0};
};

// The server on another host (127.0.0.2) a redirect sends to: it answers with its row, and keeps
// what it received.
struct ElsewhereServer : testkit::LoopbackServer {
    ElsewhereServer() {
        http().Get("/r/.*", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(json{{"row", WireServer::rowOf(req.path)}}.dump(), "application/json");
        });
    }
};

// Where a row's request lies: in the collection (whose bearer token it inherits), in a folder
// with variables of its own, in a folder inside that one, in a folder set to "No auth", in a
// folder that sends an API key, or in a folder whose pre-request script adds a header.
enum class Place { collection, scoped, inner, open, keyed, scripted };

struct Row {
    std::string name;  // the row's path: /r/<name>
    Place place = Place::collection;
    std::function<void(RequestData&)> make = [](RequestData&) {};
    // References without a value: a run sends nothing and names them; Send and curl send them empty.
    std::string unresolved{};
    bool failsItsTest = false;  // its test expects another answer: every program says it failed
    // The request's own settings, every section of them over the system's, when given.
    std::function<void(RequestSettingsModel&)> settings{};
    int sends = 1;  // requests the server gets from each program: redirect hops and retries count
    // Whether the exported cURL command carries what the row tests (it has no retries or proxy settings).
    bool curl = true;
    // Sent to the TLS server, which asks for a client certificate and speaks TLS 1.2 at most, and
    // answers "secure"; with `handshakeFails` no program gets that far.
    bool secure = false;
    bool handshakeFails = false;
    bool relayed = false;       // goes through the loopback proxy
    std::string refusedWith{};  // the answer is refused: what every program's error says
    // No program sends it: what every program's error says (the file it names).
    std::string notSentNaming{};
    // Scripts of the row's own around the answer's test, and the tests they add (each to pass).
    std::string prescript{};
    std::string postscript{};
    bool strict = false;  // its post-response script opens with "use strict"
    std::vector<std::string> tests{};
};

Header header(std::string key, std::string value, bool active = true) {
    return Header{.key = std::move(key), .value = std::move(value), .active = active};
}
Param param(std::string key, std::string value, bool isFlag = false) {
    return Param{.key = std::move(key), .value = std::move(value), .isFlag = isFlag};
}
void post(RequestData& r, BodyType type) {
    r.method = "POST";
    r.body.type = type;
}

// `upload` and `blob`: files of this computer outside the git directory, which its export takes along.
std::vector<Row> rows(const fs::path& upload, const fs::path& blob) {
    return {
        {"headers-repeated", Place::collection,
         [](RequestData& r) {
             r.headers = {header("X-Dup", "1"), header("X-Other", "o"), header("X-Dup", "2")};
         }},
        {"headers-order-and-case", Place::collection,
         [](RequestData& r) {
             r.headers = {header("z-last", "1"), header("A-First", "2"), header("x-MiXeD", "3")};
         }},
        {"headers-off-and-empty", Place::collection,
         [](RequestData& r) {
             r.headers = {header("X-On", "on"), header("X-Off", "off", false), header("X-Empty", "")};
         }},
        {"query-flags", Place::collection,
         [](RequestData& r) {
             r.params = {param("a", "1"), param("b", "two"), param("flag", "", true), param("a", "3")};
         }},
        {"query-escapes-as-written", Place::collection,
         [](RequestData& r) {
             r.params = {param("q", "%41"), param("sp", "%20"), param("plus", "a+b"), param("pct", "50%")};
         }},
        {"query-kept-in-the-url", Place::collection,
         [](RequestData& r) {
             r.url += "?x=%41&y&z=1";
             r.params = {param("x", "%41"), param("y", "", true), param("z", "1")};
         }},
        {"query-empty-value-and-flag", Place::collection,
         [](RequestData& r) {
             r.params = {param("k", ""), param("f", "", true)};
         }},
        {"blank-in-a-path-variable", Place::collection, [](RequestData& r) { r.url += "/items/{{blank}}"; }},
        {"slash-and-blank-in-a-path-variable", Place::collection, [](RequestData& r) { r.url += "/{{slashy}}"; }},
        {"reserved-characters-in-a-query-variable", Place::collection,
         [](RequestData& r) { r.params = {param("q", "{{reserved}}")}; }},
        {"plus-in-a-query-variable", Place::collection,
         [](RequestData& r) {
             r.params = {param("q", "{{plussy}}"), param("typed", "a+b")};
         }},
        {"blank-typed-in-the-path", Place::collection, [](RequestData& r) { r.url += "/seg/a%2Fb/c d"; }},
        {"characters-outside-ascii", Place::collection,
         [](RequestData& r) {
             r.params = {param("n", "{{unicode}}")};
             r.headers = {header("X-Name", "{{unicode}}")};
         }},
        {"collection-over-environment", Place::collection,
         [](RequestData& r) {
             r.headers = {header("X-Shared", "{{shared}}"), header("X-Env", "{{envOnly}}")};
         }},
        {"folder-over-collection", Place::scoped,
         [](RequestData& r) {
             r.headers = {header("X-Scoped", "{{scoped}}"), header("X-Deep", "{{deep}}")};
         }},
        {"inner-folder-over-outer", Place::inner,
         [](RequestData& r) {
             r.headers = {header("X-Scoped", "{{scoped}}"), header("X-Deep", "{{deep}}")};
         }},
        {"request-over-folders", Place::inner,
         [](RequestData& r) {
             r.headers = {header("X-Scoped", "{{scoped}}"), header("X-Shared", "{{shared}}")};
             r.variablesData = R"([{"key":"scoped","value":"request","enabled":true}])";
         }},
        {"url-encoded", Place::collection,
         [](RequestData& r) {
             post(r, BodyType::urlEncoded);
             r.body.urlEncoded = {
                 URLEncoded{.key = "amp", .value = "a&b=c"},    URLEncoded{.key = "sp", .value = "1 2+3"},
                 URLEncoded{.key = "uni", .value = "Zo\u00eb"}, URLEncoded{.key = "off", .value = "x", .active = false},
                 URLEncoded{.key = "k", .value = "1"},          URLEncoded{.key = "k", .value = "2"}};
         }},
        {"url-encoded-with-variables", Place::collection,
         [](RequestData& r) {
             post(r, BodyType::urlEncoded);
             r.body.urlEncoded = {URLEncoded{.key = "v", .value = "{{reserved}}"},
                                  URLEncoded{.key = "who", .value = "{{shared}}"}};
         }},
        {"multipart-text", Place::collection,
         [](RequestData& r) {
             post(r, BodyType::formData);
             r.body.formData = {BodyFormData{.key = "note", .value = "a \"b\"; c"},
                                BodyFormData{.key = "empty", .value = ""},
                                BodyFormData{.key = "who", .value = "{{shared}}"},
                                BodyFormData{.key = "off", .value = "x", .active = false}};
         }},
        {"multipart-with-a-file", Place::collection,
         [upload](RequestData& r) {
             post(r, BodyType::formData);
             r.body.formData = {BodyFormData{.key = "note", .value = "with file"},
                                BodyFormData{.key = "up", .type = "File", .value = upload.string()}};
         }},
        // Parts with their own media types, as an import keeps them: a JSON part and a typed file.
        {"multipart-with-typed-parts", Place::collection,
         [upload](RequestData& r) {
             post(r, BodyType::formData);
             r.body.formData = {
                 BodyFormData{.key = "meta",
                              .value = R"({"who": "{{envOnly}}", "s": "a;b"})",
                              .contentType = "application/json"},
                 BodyFormData{.key = "plain", .value = "no type"},
                 BodyFormData{.key = "doc", .type = "File", .value = upload.string(), .contentType = "text/markdown"}};
         }},
        // A file row whose file is not chosen yet (as an import leaves an upload) is left out alike.
        {"multipart-with-no-file-chosen", Place::collection,
         [](RequestData& r) {
             post(r, BodyType::formData);
             r.body.formData = {BodyFormData{.key = "file", .type = "File", .value = ""},
                                BodyFormData{.key = "meta", .value = "{\"kind\":\"doc\"}"}};
         }},
        {"binary", Place::collection,
         [blob](RequestData& r) {
             post(r, BodyType::binary);
             r.body.binaryFilePath = blob.string();
         }},
        {"graphql", Place::collection,
         [](RequestData& r) {
             post(r, BodyType::graphql);
             r.body.graphqlQuery = "query Note($id: ID!) { note(id: $id) { text } }";
             r.body.graphqlVariables = "{\n  \"id\": 7 }";
         }},
        {"graphql-with-variables", Place::collection,
         [](RequestData& r) {
             post(r, BodyType::graphql);
             r.body.graphqlQuery = "{ who(name: \"{{shared}}\") }";
             r.body.graphqlVariables = R"({"who": "{{shared}}", "n": 1})";
         }},
        {"raw-json", Place::collection,
         [](RequestData& r) {
             post(r, BodyType::raw);
             r.body.rawContent = R"({"who":"{{shared}}","n":1})";
         }},
        {"raw-xml-with-its-own-type", Place::collection,
         [](RequestData& r) {
             post(r, BodyType::raw);
             r.body.rawMode = "XML";
             r.body.rawContent = "<a b=\"1\">{{envOnly}}</a>";
             r.headers = {header("Content-Type", "text/xml; charset=utf-8")};
         }},
        {"gzip-answer-to-its-own-accept-encoding", Place::collection,
         [](RequestData& r) { r.headers = {header("Accept-Encoding", "gzip")}; }},
        {"unresolved-in-a-header", Place::collection,
         [](RequestData& r) { r.headers = {header("X-Token", "t-{{missingToken}}")}; }, "{{missingToken}}"},
        {"unresolved-in-the-query", Place::collection,
         [](RequestData& r) { r.params = {param("q", "{{missingTerm}}")}; }, "{{missingTerm}}"},
        {"unresolved-in-the-body", Place::collection,
         [](RequestData& r) {
             post(r, BodyType::raw);
             r.body.rawContent = R"({"a":"{{missingField}}"})";
         },
         "{{missingField}}"},
        {"unresolved-in-the-auth", Place::collection,
         [](RequestData& r) { r.auth = Auth{.type = AuthType::bearer, .token = "{{missingAuth}}"}; },
         "{{missingAuth}}"},
        {"inherited-auth", Place::scoped},
        {"no-auth-folder", Place::open},
        {"api-key-folder", Place::keyed},
        {"api-key-in-the-query", Place::collection,
         [](RequestData& r) {
             r.auth = Auth{.type = AuthType::apiKey, .apiKey = "api_key", .apiValue = "{{apiKey}}", .apiIn = "query"};
             r.params = {param("api_key", "old"), param("a", "1")};
         }},
        {"basic-auth", Place::collection,
         [](RequestData& r) {
             r.auth = Auth{.type = AuthType::basic, .username = "{{user}}", .password = "{{pass}}"};
         }},
        {"patch-with-a-text-body", Place::collection,
         [](RequestData& r) {
             post(r, BodyType::raw);
             r.method = "PATCH";
             r.body.rawMode = "Text";
             r.body.rawContent = "plain {{shared}}";
         }},
        {"delete-without-a-body", Place::collection, [](RequestData& r) { r.method = "DELETE"; }},
        {"fragment-stays-home", Place::collection, [](RequestData& r) { r.url += "#frag"; }},
        {"fails-its-test", Place::collection, {}, {}, true},
        // The exported cURL command carries no script, so it has no row here.
        {"jwt-signed-by-its-script",
         Place::open,
         [](RequestData& r) { r.prescript = kJwtScript; },
         {},
         false,
         {},
         1,
         false},
        {"parent-scripts-run", Place::scripted},
        {"parent-scripts-skipped", Place::scripted, [](RequestData& r) { r.skipParentScripts = true; }},
        // Its test reads the redirect's own answer: a program that follows it reads /landed's.
        {"redirected-and-not-followed",
         Place::collection,
         {},
         {},
         false,
         [](RequestSettingsModel& s) { s.httpConfiguration.followRedirects = false; }},
        // The query written in the URL and in a row, with a value holding "+", "&" and a blank: it
        // goes once, escaped as a row's (the server reads "x&y=z+w v"); and in the URL alone, alike.
        {"url-and-row-query-with-plus", Place::collection,
         [](RequestData& r) {
             r.url += "?res={{plussy}}";
             r.params = {param("res", "{{plussy}}")};
         }},
        {"url-query-with-plus-alone", Place::collection, [](RequestData& r) { r.url += "?a={{plussy}}&b=1"; }},
        // A body file that is not there: that request alone is not sent, and each program names the file.
        {.name = "missing-body-file",
         .make =
             [upload](RequestData& r) {
                 post(r, BodyType::binary);
                 r.body.binaryFilePath = (upload.parent_path() / "missing.bin").string();
             },
         .curl = false,
         .notSentNaming = "missing.bin"},
    };
}

// Rows of what a run must not take from Send's scripts or give to the next request: each script
// runs as in a fresh engine of its own, and a cookie goes only where its rules send it. These come
// last: the cookie is set for every path of the rows.
std::vector<Row> scopeRows() {
    Row declares{"script-declares-var-and-function"};
    declares.prescript =
        "var declared = 'pre'; function helper() { return 1; } implicitGlobal = 1; globalThis.viaGlobal = 1;";
    const std::string untouched =
        "lumo.test('own scope', () => lumo.expect([typeof declared, typeof helper, typeof implicitGlobal,"
        " typeof viaGlobal].join()).toBe('undefined,undefined,undefined,undefined'));";
    declares.postscript = untouched;
    declares.tests = {"own scope"};
    // The next request's scripts see nothing of the one before either; a "use strict" that opens
    // a script makes it strict.
    Row after{"script-after-one-that-declared"};
    after.postscript =
        untouched +
        " lumo.test('strict', () => { let threw = false; try { undeclaredName = 1; } catch (e) { threw = true; }"
        " lumo.expect(threw).toBe(true); });";
    after.strict = true;
    after.tests = {"own scope", "strict"};
    Row sets{"cookie-host-only"};
    sets.curl = false;
    // The cookie goes back to its own host, and not to the other host a redirect sends to.
    Row redirected{"cookie-redirected-elsewhere"};
    redirected.curl = false;
    return {declares, after, sets, redirected};
}

// Rows whose own settings decide how the request travels. `proxyPort`: a proxy that asks for
// "proxyuser" / "proxypass"; `certs`: the TLS server's, with the client certificate it accepts.
std::vector<Row> settingRows(int proxyPort, const testkit::TestCertificates& certs) {
    const auto clientCertificate = [&certs](SecurityConfiguration& s) {
        s.sslVerification = false;  // the server's certificate is its own
        s.clientCertificate = ClientCertificateConfig{.enabled = true,
                                                      .certificatePath = certs.clientCert.string(),
                                                      .keyPath = certs.clientKey.string(),
                                                      .passphrase = "",
                                                      .format = "PEM"};
    };
    // The limit stops the chain at its third request; the redirect's own answer is the answer.
    Row chain{"redirect-chain-past-the-limit", Place::collection, [](RequestData& r) { r.url += "/hop/0"; }};
    chain.settings = [](RequestSettingsModel& s) { s.httpConfiguration.maxRedirects = 2; };
    chain.sends = 3;
    chain.curl = false;
    Row retried{"retried-until-answered"};
    retried.settings = [](RequestSettingsModel& s) {
        s.retryConfiguration.enabled = true;
        s.retryConfiguration.maxRetries = 3;
        s.retryConfiguration.retryInterval = 20;
        s.retryConfiguration.backoffStrategy = BackoffStrategy::linear;
    };
    retried.sends = 3;
    retried.curl = false;
    Row proxied{"through-a-proxy"};
    proxied.settings = [proxyPort](RequestSettingsModel& s) {
        s.proxyConfiguration = ProxyConfiguration{
            .enabled = true,
            .type = ProxyType::http,
            .host = "127.0.0.1",
            .port = proxyPort,
            .authentication = ProxyAuthentication{.enabled = true, .username = "proxyuser", .password = "proxypass"},
            .bypassList = {}};
    };
    proxied.curl = false;
    proxied.relayed = true;
    Row certified{"client-certificate"};
    certified.settings = [clientCertificate](RequestSettingsModel& s) { clientCertificate(s.securityConfiguration); };
    certified.secure = true;
    certified.curl = false;
    // The server speaks TLS 1.2 at most: a range from TLS 1.3 leaves no version to agree on.
    Row ranged{"tls-range-above-the-server"};
    ranged.settings = [clientCertificate](RequestSettingsModel& s) {
        clientCertificate(s.securityConfiguration);
        s.securityConfiguration.tlsVersion =
            TLSVersionRange{.minimum = TLSVersion::tls13, .maximum = TLSVersion::tls13};
    };
    ranged.secure = true;
    ranged.handshakeFails = true;
    ranged.curl = false;
    // The settings' own headers over the request's, the cache policy's headers and no compression.
    Row headed{"settings-headers", Place::collection, [](RequestData& r) {
                   r.headers = {header("X-Own", "own"), header("X-Replaced", "request")};
               }};
    headed.settings = [](RequestSettingsModel& s) {
        s.headerConfiguration.customHeaders = {CustomHeader{.key = "X-Replaced", .value = "settings"},
                                               CustomHeader{.key = "X-From-Settings", .value = "{{envOnly}}"},
                                               CustomHeader{.key = "X-Off", .value = "x", .enabled = false}};
        s.performanceConfiguration.cachePolicy = CachePolicy::noCache;
        s.performanceConfiguration.compressionEnabled = false;
    };
    headed.curl = false;
    // Only the settings' headers go, none of the request's own (its authentication still does).
    Row only{"settings-headers-only", Place::collection, [](RequestData& r) { r.headers = {header("X-Own", "own")}; }};
    only.settings = [](RequestSettingsModel& s) {
        s.headerConfiguration.customHeaders = {CustomHeader{.key = "X-Only", .value = "1"}};
        s.headerConfiguration.overrideDefaultHeaders = true;
    };
    only.curl = false;
    Row limited{"answer-over-its-size-limit"};
    limited.settings = [](RequestSettingsModel& s) { s.securityConfiguration.maxResponseSizeMB = 1; };
    limited.refusedWith = "exceeds maximum allowed size (1 MB)";
    limited.curl = false;
    // "Maximum Redirects" 0 follows none: the redirect's own answer is the answer.
    Row noHops{"redirect-chain-limit-of-zero", Place::collection, [](RequestData& r) { r.url += "/hop/0"; }};
    noHops.settings = [](RequestSettingsModel& s) { s.httpConfiguration.maxRedirects = 0; };
    // A compressed body cut short, or no brotli, is named as what it is by every program.
    Row cut{"cut-gzip-body"};
    cut.refusedWith = "gzip body ends before its compressed stream does";
    cut.curl = false;
    Row notBrotli{"bad-brotli-body"};
    notBrotli.refusedWith = "the body is not in its Content-Encoding (br)";
    notBrotli.curl = false;
    // A server that asks for a client certificate the request has none of: every program says so,
    // and where to set one.
    Row wanted{"server-wants-a-certificate"};
    wanted.settings = [](RequestSettingsModel& s) { s.securityConfiguration.sslVerification = false; };
    wanted.secure = true;
    wanted.handshakeFails = true;
    wanted.curl = false;
    wanted.refusedWith =
        "asked for a client certificate, and the request has none: set one under Client Certificate "
        "in Request Settings, Security tab";
    return {chain, retried, proxied, certified, ranged, headed, only, limited, noHops, cut, notBrotli, wanted};
}

// The tests of one request in one program, as "name:passed".
using Verdict = std::vector<std::string>;

template <class Tests>
Verdict verdictOf(const Tests& tests) {
    Verdict out;
    for (const auto& t : tests) out.push_back(t.name + (t.passed ? ":passed" : ":failed"));
    return out;
}

// One program's run of the table: what the server received of each row, and what each row's
// tests said or why it was not sent, by row.
struct Outcome {
    std::map<std::string, RecordedRequest> received;
    std::map<std::string, Verdict> verdicts;
    std::map<std::string, std::string> errors;
    std::map<std::string, int> counts;       // requests the recording server got, by row
    int secureRequests = 0;                  // requests the TLS server answered
    std::string report;                      // what the program printed, for a failure to quote
    std::vector<RecordedRequest> elsewhere;  // what the server on the other host received
};

// The run events of tolvo-cli's NDJSON output, by request name.
void readRunEvents(const std::string& out, Outcome& outcome) {
    std::size_t at = 0;
    while (at < out.size()) {
        const auto end = std::min(out.find('\n', at), out.size());
        const auto line = json::parse(out.substr(at, end - at), nullptr, false);
        at = end + 1;
        if (!line.is_object() || line.value("type", "") != "result") continue;
        const std::string name = line.value("name", "");
        Verdict v;
        for (const auto& t : line["tests"])
            v.push_back(t.value("name", "") + (t.value("passed", false) ? ":passed" : ":failed"));
        outcome.verdicts[name] = v;
        if (line["error"].is_string()) outcome.errors[name] = line["error"];
    }
}

struct WireParity : testing::RunningApplication {
    WireServer server;
    ElsewhereServer elsewhere;
    testkit::AuthProxyServer proxy;
    testkit::TlsLoopbackServer tls{/*requireClientCertificate=*/true, /*highestTls12=*/true};
    testkit::TempDir out;                                      // the git directory and the CI suite are written here
    std::map<QString, std::function<void(QDialog&)>> answers;  // by the dialog's name
    std::function<void(QDialog&)> curlAnswer;
    TabViewWidget* strip = nullptr;
    std::int64_t collection = 0;
    std::map<std::string, std::int64_t> nodes;  // by row
    std::vector<Row> table;

    void SetUp() override {
        RunningApplication::SetUp();
        ModalDialogs::setDriver([this](QDialog& dialog) {
            if (dynamic_cast<CurlExportDialog*>(&dialog)) {
                if (curlAnswer) curlAnswer(dialog);
            } else if (const auto it = answers.find(dialog.objectName()); it != answers.end()) {
                it->second(dialog);
            }
        });
        server.start();
        elsewhere.start("127.0.0.2");
        server.elsewhere = elsewhere.baseUrl();
    }
    void TearDown() override {
        stop();
        RunningApplication::TearDown();
        ModalDialogs::setDriver({});
    }
    static bool waitFor(const std::function<bool()>& condition) { return runEventLoopUntil(condition, kLimitMs); }
    fs::path gitDir() const { return out.path() / "git"; }
    fs::path collectionDir() const { return gitDir() / "wire"; }
    // The git directory as another machine has it: elsewhere, without this computer's files.
    fs::path movedDir() const { return out.path() / "checkout" / "repo"; }
    inline static const std::string kUploaded = "uploaded bytes\n";
    inline static const std::string kBlob = std::string("\x00\x01\xfe\xff", 4);

    static std::string variables(const std::vector<std::pair<std::string, std::string>>& list) {
        json items = json::array();
        for (const auto& [k, v] : list) items.push_back({{"key", k}, {"value", v}, {"enabled", true}});
        return items.dump();
    }

    // The collection "Wire" with its variables and bearer token, its folders, the environment
    // "Dev" (active), and one request per row.
    void buildWorkspace() {
        ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, kLimitMs));
        auto& tree = *app->services().collections;
        tree.renameNodeName(collection, "Wire");
        tree.updateNodeVariables(
            collection, variables({{"shared", "collection"}, {"scoped", "collection"}, {"colToken", "c-token"}}));
        tree.updateNodeAuth(collection, Auth{.type = AuthType::bearer, .token = "{{colToken}}"}.toMap().dump());
        const auto folder = [&](const std::string& name, std::optional<std::int64_t> parent, std::optional<Auth> auth,
                                const std::string& vars) {
            const auto id = tree.insertNode(name, "folder", workspaceId(), parent.value_or(collection));
            tree.updateNodeAuth(id, auth.value_or(Auth{.type = AuthType::inheritFromParent}).toMap().dump());
            if (!vars.empty()) tree.updateNodeVariables(id, vars);
            return id;
        };
        std::map<Place, std::int64_t> places{{Place::collection, collection}};
        places[Place::scoped] =
            folder("Scoped", std::nullopt, std::nullopt, variables({{"scoped", "folder"}, {"deep", "folder"}}));
        places[Place::inner] = folder("Inner", places[Place::scoped], std::nullopt, variables({{"scoped", "inner"}}));
        places[Place::open] = folder("Open", std::nullopt, Auth{.type = AuthType::none}, "");
        places[Place::keyed] = folder(
            "Keyed", std::nullopt,
            Auth{.type = AuthType::apiKey, .apiKey = "X-Api-Key", .apiValue = "{{apiKey}}", .apiIn = "header"}, "");
        places[Place::scripted] = folder("Scripted", std::nullopt, std::nullopt, "");
        tree.updateNodePreScript(places[Place::scripted], "lumo.request.headers.add('X-Parent', 'folder');");

        auto& environments = *app->services().environments;
        const auto dev = environments.insertEnvironment("Dev", workspaceId());
        int order = 0;
        // "reserved" holds no "?": the test server refuses a request target with a second one.
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{{"base", server.baseUrl()},
                                                                                         {"shared", "environment"},
                                                                                         {"envOnly", "from-env"},
                                                                                         {"blank", "a b"},
                                                                                         {"slashy", "x/y z"},
                                                                                         {"reserved", "a&b=c#d/e:f"},
                                                                                         {"plussy", "x&y=z+w v"},
                                                                                         {"unicode", "Zo\u00eb"},
                                                                                         {"apiKey", "k-1"},
                                                                                         {"user", "ann"},
                                                                                         {"pass", "s3 cret"},
                                                                                         {"tlsBase", tls.baseUrl()}}) {
            auto row = db::EnvironmentVariablesCompanion::insert(dev, order++);
            row.variableKey = std::optional<std::string>(key);
            row.initialValue = std::optional<std::string>(value);
            row.currentValue = std::optional<std::string>(value);
            environments.insertEnvironmentVariable(row);
        }
        auto& holder = *app->holders().environments;
        ASSERT_TRUE(waitFor([&] {
            for (const auto& e : holder.currentEnvironments())
                if (e.id == dev) return true;
            return false;
        }));
        holder.add(SetActiveEnvironment{workspaceId(), dev});
        ASSERT_TRUE(waitFor([&] { return holder.activeEnvironmentId() == dev; }));

        // The files a row sends lie outside the directory the YAML export writes.
        out.write("own/up.txt", kUploaded);
        out.write("own/blob.bin", kBlob);
        table = rows(out.path() / "own/up.txt", out.path() / "own/blob.bin");
        for (auto& row : settingRows(proxy.port(), tls.certificates())) table.push_back(std::move(row));
        for (auto& row : scopeRows()) table.push_back(std::move(row));
        for (const auto& row : table) {
            RequestData r;
            r.method = "GET";
            r.url = (row.secure ? "{{tlsBase}}/r/" : "{{base}}/r/") + row.name;
            r.auth.type = AuthType::inheritFromParent;
            if (row.make) row.make(r);
            if (!row.prescript.empty()) r.prescript = row.prescript;
            r.postscript = (row.strict ? std::string("'use strict';\n") : std::string()) +
                           (row.secure ? "lumo.test('answer', () => lumo.expect(lumo.response.text()).toBe('secure'));"
                                       : "lumo.test('answer', () => lumo.expect(lumo.response.json().row).toBe('" +
                                             (row.failsItsTest ? std::string("another") : row.name) + "'));") +
                           row.postscript;
            nodes[row.name] = tree.createRequestInCollection(row.name, places[row.place], r, workspaceId());
            if (row.settings) {
                RequestSettingsModel own;
                own.requestId = nodes[row.name];
                own.inheritanceMode = InheritanceMode::override;
                for (auto* mode :
                     {&own.sectionModes.httpMode, &own.sectionModes.securityMode, &own.sectionModes.proxyMode,
                      &own.sectionModes.headersMode, &own.sectionModes.retryMode, &own.sectionModes.performanceMode})
                    *mode = InheritanceMode::override;
                row.settings(own);
                app->services().requestSettings->saveRequestSettings(nodes[row.name], own);
            }
        }
    }

    // The request tab of a row, opened as the tree opens it.
    TabContentWidget* openTab(const std::string& row) {
        const std::size_t before = strip->headers().size();
        app->holders().tabs->add(AddTabEvent{
            .workspaceId = workspaceId(), .tabName = row, .tabType = TabType::apiRequest, .sourceId = nodes.at(row)});
        TabContentWidget* tab = nullptr;
        EXPECT_TRUE(waitFor([&] {
            tab = strip->headers().size() == before + 1 ? dynamic_cast<TabContentWidget*>(strip->shownContent())
                                                        : nullptr;
            return tab && tab->isVisible() && !tab->tabBloc().state().needsLoading;
        }));
        return tab;
    }

    // Send and the cURL export of each row's tab.
    void sendAndExportEachRow(Outcome& send, Outcome& curl) {
        for (const auto& row : table) {
            TabContentWidget* tab = openTab(row.name);
            ASSERT_NE(tab, nullptr) << row.name;
            const std::size_t before = server.requests().size();
            const int secureBefore = tls.requestCount();
            click(tab->sendButton());
            ASSERT_TRUE(waitFor([&] {
                return std::holds_alternative<LoadRequestResponse>(tab->executionBloc().state()) ||
                       std::holds_alternative<RequestExecutionFailure>(tab->executionBloc().state());
            })) << row.name;
            if (const auto* shown = std::get_if<LoadRequestResponse>(&tab->executionBloc().state())) {
                send.verdicts[row.name] = verdictOf(shown->testResults);
                // A failure is named on the tab: its title and what it says.
                if (shown->response && shown->response->errorRecord && !shown->response->statusCode)
                    send.errors[row.name] =
                        shown->response->statusMessage + ": " + shown->response->failure.value_or("");
            } else if (const auto* failed = std::get_if<RequestExecutionFailure>(&tab->executionBloc().state())) {
                send.errors[row.name] = failed->message;
            }
            if (row.secure) {
                send.secureRequests += tls.requestCount() - secureBefore;
                continue;
            }
            // What Send may not send, no server receives; the exported command keeps a reference as
            // written, for the user to see and fill in.
            const int sends = row.unresolved.empty() && row.notSentNaming.empty() ? row.sends : 0;
            ASSERT_EQ(server.requests().size(), before + sends) << row.name;
            if (sends > 0) {
                send.counts[row.name] = row.sends;
                send.received[row.name] = server.requests().back();
            }
            if (!row.curl) continue;

            std::string command;
            curlAnswer = [&](QDialog& dialog) {
                auto* exportDialog = dynamic_cast<CurlExportDialog*>(&dialog);
                ASSERT_NE(exportDialog, nullptr);
                // Once it has read the request's tree and the environment, the address is the server's.
                ASSERT_TRUE(waitFor([&] {
                    return exportDialog->shownCommand().contains(QString::fromStdString(server.baseUrl()));
                })) << exportDialog->shownCommand().toStdString();
                command = exportDialog->shownCommand().toStdString();
                dialog.reject();
            };
            click(tab->findChild<QWidget*>(QStringLiteral("requestCurlExportButton")));
            ASSERT_TRUE(waitFor([&] { return !command.empty(); })) << row.name;
            const auto ran = testkit::runProcess({"/bin/sh", "-c", command + " > /dev/null"});
            EXPECT_EQ(ran.exitCode, 0) << row.name << ": " << command << "\n" << ran.err;
            ASSERT_EQ(server.requests().size(), before + sends + 1) << row.name << ": " << command;
            curl.received[row.name] = server.requests().back();
        }
    }

    // The collection's Runner page: the table saved as the preset "Wire" and run; the preset then
    // exported for CI, and the command the sheet shows.
    std::string runInTheAppAndExportForCi(Outcome& runner) {
        NodeTabContent* tab = nullptr;
        // The collection's own tab, the first of the strip.
        click(strip->headers().front());
        EXPECT_TRUE(waitFor([&] {
            tab = strip->shownContent() ? findWidget<NodeTabContent>(strip->shownContent()) : nullptr;
            return tab && tab->subTabButton(NodeTabContent::runner);
        }));
        if (!tab) return {};
        click(tab->subTabButton(NodeTabContent::runner));
        QWidget* create = nullptr;
        EXPECT_TRUE(waitFor([&] {
            create = tab->findChild<QWidget*>(QStringLiteral("runner_presets_create_first"));
            return create && create->isVisible();
        }));
        answers[QStringLiteral("save_preset_dialog")] = [](QDialog& dialog) {
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("save_preset_name"));
            ASSERT_NE(name, nullptr);
            name->clear();
            QTest::keyClicks(name, QStringLiteral("Wire"));
            click(dialog.findChild<QWidget*>(QStringLiteral("save_preset_confirm")));
        };
        RunnerProgress progress;
        answers[QStringLiteral("runner_dialog")] = [&](QDialog& d) {
            auto& dialog = static_cast<RunnerDialog&>(d);
            ASSERT_TRUE(waitFor([&] { return dialog.view() == QStringLiteral("configuring"); }));
            click(dialog.action(QStringLiteral("Save")));
            ASSERT_TRUE(waitFor([&] { return tab->hasDot(NodeTabContent::runner); }));
            click(dialog.action(QStringLiteral("Run")));
            ASSERT_TRUE(waitFor([&] { return std::holds_alternative<RunnerCompleted>(dialog.bloc().state()); }));
            progress = std::get<RunnerCompleted>(dialog.bloc().state()).progress;
            QTest::keyClick(&dialog, Qt::Key_Escape);
        };
        const int secureBefore = tls.requestCount();
        click(create);
        runner.received = server.byRow();
        runner.counts = server.countsByRow();
        runner.elsewhere = elsewhere.requests();
        elsewhere.clearRequests();
        runner.secureRequests = tls.requestCount() - secureBefore;
        for (const auto& r : progress.results) {
            runner.verdicts[r.requestName] = verdictOf(r.testResults);
            if (r.error) runner.errors[r.requestName] = *r.error;
        }
        server.clearRequests();

        RunnerPresetsView* view = nullptr;
        EXPECT_TRUE(waitFor([&] {
            view = findWidget<RunnerPresetsView>(tab);
            return view && view->rowCount() == 1;
        }));
        if (!view) return {};
        std::string command;
        answers[QStringLiteral("runner_export_sheet")] = [&](QDialog& d) {
            auto& sheet = static_cast<RunnerExportSheet&>(d);
            ASSERT_TRUE(waitFor([&] { return sheet.view() != QStringLiteral("exporting"); }));
            ASSERT_EQ(sheet.view(), QStringLiteral("success")) << sheet.bloc().state().error;
            auto* shown = sheet.findChild<QLabel*>(QStringLiteral("export_command"));
            ASSERT_NE(shown, nullptr);
            command = shown->text().toStdString();
            click(sheet.button(QStringLiteral("export_close")));
        };
        answers[QStringLiteral("runnerExportFolderChooser")] = [&](QDialog& d) {
            static_cast<QFileDialog&>(d).setDirectory(QString::fromStdString(out.path().string()));
            d.accept();
        };
        chooseFromMenu(view->findChild<QToolButton*>(QStringLiteral("preset_more")), QStringLiteral("export"));
        drainEvents();
        return command;
    }

    // The workspace as the YAML export writes it, into gitDir().
    void exportGitDirectory() {
        ExportBloc bloc(ExportBlocOptions{.database = app->services().workspaceDatabase(),
                                          .cli = app->processObjects().cli.get(),
                                          .yamlDirectoryEnabled = true});
        bloc.add(ExportInitializationRequested{.resourceId = workspaceId(),
                                               .resourceType = ExportResourceType::workspace,
                                               .resourceName = "Wire",
                                               .workspaceId = workspaceId()});
        ASSERT_TRUE(waitFor([&] { return std::holds_alternative<ExportConfiguring>(bloc.state()); }));
        bloc.add(ExportFormatSelected{ExportFormat::tolvoYaml});
        bloc.add(ExportExecutionRequested{gitDir().string()});
        ASSERT_TRUE(waitFor([&] {
            return std::holds_alternative<ExportGenerated>(bloc.state()) ||
                   std::holds_alternative<ExportError>(bloc.state());
        }));
        ASSERT_TRUE(std::holds_alternative<ExportGenerated>(bloc.state()))
            << std::get<ExportError>(bloc.state()).message << ": " << std::get<ExportError>(bloc.state()).detail;
        ASSERT_TRUE(fs::exists(collectionDir() / "collection.yaml"));
    }

    // A command line of tolvo-cli as a CI job runs it, with its NDJSON report.
    Outcome runTolvoCli(const std::string& commandLine) {
        Outcome outcome;
        const int secureBefore = tls.requestCount();
        testkit::ProcessOptions shell;
        shell.env["PATH"] = testkit::programPath("tolvo-cli").parent_path().string() + ":/usr/bin:/bin";
        const auto job = testkit::runProcess({"/bin/sh", "-c", commandLine + " --format ndjson"}, shell);
        EXPECT_NE(job.out.find("\"type\":\"summary\""), std::string::npos) << commandLine << "\n" << job.err;
        readRunEvents(job.out, outcome);
        outcome.report = job.out + job.err;
        outcome.received = server.byRow();
        outcome.counts = server.countsByRow();
        outcome.elsewhere = elsewhere.requests();
        elsewhere.clearRequests();
        outcome.secureRequests = tls.requestCount() - secureBefore;
        server.clearRequests();
        return outcome;
    }
};

TEST_F(WireParity, EveryProgramSendsEachRequestAsSendSendsIt) {
    start();
    ASSERT_NO_FATAL_FAILURE(buildWorkspace());

    Outcome send, curl;
    ASSERT_NO_FATAL_FAILURE(sendAndExportEachRow(send, curl));
    server.clearRequests();
    send.elsewhere = elsewhere.requests();
    elsewhere.clearRequests();
    Outcome runner;
    const std::string ciCommand = runInTheAppAndExportForCi(runner);
    ASSERT_FALSE(ciCommand.empty());
    ASSERT_NO_FATAL_FAILURE(exportGitDirectory());
    // The directory names the files it took along by paths of its own: no path of this computer.
    for (const auto& entry : fs::recursive_directory_iterator(gitDir())) {
        if (entry.path().extension() == ".yaml") {
            EXPECT_EQ(testkit::readFile(entry.path()).find(out.path().string()), std::string::npos) << entry.path();
        }
    }
    // Neither the git directory nor the CI suite commits the proxy's password: their .env holds it.
    for (const auto& entry : fs::recursive_directory_iterator(out.path())) {
        if (entry.path().extension() == ".yaml") {
            EXPECT_EQ(testkit::readFile(entry.path()).find("proxypass"), std::string::npos) << entry.path();
        }
    }
    // Checked out on another machine: in another place, and this computer's files gone.
    fs::create_directories(movedDir().parent_path());
    fs::rename(gitDir(), movedDir());
    fs::rename(out.path() / "own", out.path() / "gone");
    const std::string moved = common::shellWord(movedDir().string());
    const std::map<std::string, Outcome> runs{
        {"the app's runner", runner},
        {"tolvo-cli on the CI suite", runTolvoCli(ciCommand)},
        {"tolvo-cli on the git directory", runTolvoCli("tolvo-cli --env Dev " + moved + "/wire")},
        // The preset of the directory, run from its collection's folder as a CI job set up for it
        // runs it, and from the directory's root: both find the environment and the files.
        {"tolvo-cli on the git directory's preset",
         runTolvoCli("tolvo-cli run --preset " + moved + "/wire/runners/wire.runner.yaml --dir " + moved +
                     "/wire --env Dev")},
        {"tolvo-cli on the git directory's preset from its root",
         runTolvoCli("tolvo-cli run --preset " + moved + "/wire/runners/wire.runner.yaml --dir " + moved +
                     " --env Dev")}};

    const auto errorOf = [](const Outcome& o, const std::string& name) {
        return o.errors.count(name) ? o.errors.at(name) : std::string();
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // Not sent by any program, and named by each: a reference without a value, a file that is
        // not there. The others of the table were sent all the same (below).
        if (!row.unresolved.empty() || !row.notSentNaming.empty()) {
            const std::string& named = row.unresolved.empty() ? row.notSentNaming : row.unresolved;
            EXPECT_FALSE(send.received.contains(row.name)) << "Send sent what it may not";
            EXPECT_NE(errorOf(send, row.name).find(named), std::string::npos) << "Send: " << errorOf(send, row.name);
            if (!row.unresolved.empty()) {
                EXPECT_TRUE(errorOf(send, row.name).starts_with("Unresolved Variable: ")) << errorOf(send, row.name);
            }
            for (const auto& [program, run] : runs) {
                EXPECT_FALSE(run.received.contains(row.name)) << program << " sent what it may not";
                EXPECT_NE(errorOf(run, row.name).find(named), std::string::npos)
                    << program << ": " << errorOf(run, row.name);
            }
            continue;
        }
        if (row.secure) {
            // Answered where the client certificate and the TLS range let the handshake through,
            // by every program alike; else no program's request reached the server (the counts
            // below), no test passed and every run names a failure.
            const auto passed = [](const std::map<std::string, Verdict>& verdicts, const std::string& name) {
                return verdicts.count(name) && verdicts.at(name) == Verdict{"answer:passed"};
            };
            EXPECT_EQ(passed(send.verdicts, row.name), !row.handshakeFails) << "Send";
            EXPECT_NE(errorOf(send, row.name).find(row.refusedWith), std::string::npos)
                << "Send: " << errorOf(send, row.name);
            for (const auto& [program, run] : runs) {
                EXPECT_EQ(passed(run.verdicts, row.name), !row.handshakeFails) << program;
                EXPECT_EQ(run.errors.contains(row.name), row.handshakeFails)
                    << program << ": " << errorOf(run, row.name);
                EXPECT_NE(errorOf(run, row.name).find(row.refusedWith), std::string::npos)
                    << program << ": " << errorOf(run, row.name);
            }
            continue;
        }
        ASSERT_TRUE(send.received.contains(row.name));
        // The proxy's own client puts in a User-Agent and an Accept where the request has none
        // (Send sends neither): those two are left out of what a relayed request is held to.
        const auto held = [&row](testkit::ComparableRequest r) {
            if (row.relayed)
                std::erase_if(r.headers,
                              [](const std::string& h) { return h.starts_with("user-agent: ") || h == "accept: */*"; });
            return r;
        };
        const auto sent = held(testkit::comparable(send.received.at(row.name), Sender::app));
        // A command runs no folder script.
        if (row.place != Place::scripted && row.curl) {
            EXPECT_EQ(testkit::comparable(curl.received.at(row.name), Sender::curl), sent) << "curl";
        }
        Verdict expected{row.failsItsTest ? "answer:failed" : "answer:passed"};
        for (const auto& test : row.tests) expected.push_back(test + ":passed");
        if (!row.refusedWith.empty()) {
            // Sent alike, then refused by every program: no test passed on it, and each names why.
            EXPECT_NE(send.verdicts[row.name], Verdict{"answer:passed"}) << "Send";
            EXPECT_NE(errorOf(send, row.name).find(row.refusedWith), std::string::npos)
                << "Send: " << errorOf(send, row.name);
            for (const auto& [program, run] : runs) {
                ASSERT_TRUE(run.received.contains(row.name)) << program;
                EXPECT_EQ(held(testkit::comparable(run.received.at(row.name), Sender::tolvoCli)), sent) << program;
                EXPECT_NE(run.verdicts.count(row.name) ? run.verdicts.at(row.name) : Verdict{},
                          Verdict{"answer:passed"})
                    << program;
                EXPECT_NE(
                    run.errors.count(row.name) ? run.errors.at(row.name).find(row.refusedWith) : std::string::npos,
                    std::string::npos)
                    << program << ": " << (run.errors.count(row.name) ? run.errors.at(row.name) : "");
            }
            continue;
        }
        EXPECT_EQ(send.verdicts[row.name], expected) << "Send";
        for (const auto& [program, run] : runs) {
            ASSERT_TRUE(run.received.contains(row.name))
                << program << ": " << (run.errors.count(row.name) ? run.errors.at(row.name) : "") << "\n"
                << run.report;
            EXPECT_EQ(held(testkit::comparable(run.received.at(row.name), Sender::tolvoCli)), sent) << program;
            EXPECT_EQ(run.counts.count(row.name) ? run.counts.at(row.name) : 0, row.sends) << program;
            EXPECT_EQ(run.verdicts.count(row.name) ? run.verdicts.at(row.name) : Verdict{}, expected) << program;
        }
    }
    // What the others are held to: a blank typed in the path names the same resource, and a "+"
    // from a variable stays a "+" while one typed stays as written.
    EXPECT_EQ(send.received.at("blank-typed-in-the-path").target, "/r/blank-typed-in-the-path/seg/a%2Fb/c%20d");
    EXPECT_EQ(send.received.at("plus-in-a-query-variable").target,
              "/r/plus-in-a-query-variable?q=x%26y=z%2Bw%20v&typed=a+b");
    // The bytes of the files arrived whole, from every program.
    for (const auto& [program, run] : runs) {
        SCOPED_TRACE(program);
        if (run.received.contains("binary")) {
            EXPECT_EQ(run.received.at("binary").body, kBlob);
        }
        if (run.received.contains("multipart-with-a-file")) {
            const auto& parts = run.received.at("multipart-with-a-file").parts;
            ASSERT_TRUE(parts.contains("up"));
            EXPECT_EQ(parts.find("up")->second.content, kUploaded);
            EXPECT_EQ(parts.find("up")->second.filename, "up.txt");
        }
    }
    // Each part went with its own media type: the JSON part, the file's, and none for a text part without.
    const auto& typed = send.received.at("multipart-with-typed-parts").parts;
    ASSERT_EQ(typed.count("meta"), 1u);
    EXPECT_EQ(typed.find("meta")->second.content_type, "application/json");
    EXPECT_EQ(typed.find("meta")->second.content, R"({"who": "from-env", "s": "a;b"})");
    EXPECT_EQ(typed.find("plain")->second.content_type, "");
    EXPECT_EQ(typed.find("doc")->second.content_type, "text/markdown");
    EXPECT_EQ(typed.find("doc")->second.content, kUploaded);
    // The folder's script ran before the one request and not before the one that skips it.
    EXPECT_EQ(send.received.at("parent-scripts-run").header("X-Parent"), "folder");
    EXPECT_EQ(send.received.at("parent-scripts-skipped").headerValues("X-Parent").size(), 0u);
    // A redirect the request's settings do not follow was followed by no program.
    for (const auto& [program, run] : runs) EXPECT_FALSE(run.received.contains("")) << program;
    // A chain longer than the request's limit stopped at the same hop everywhere (compared above),
    // and a limit of 0 followed none.
    EXPECT_EQ(send.received.at("redirect-chain-past-the-limit").target, "/r/redirect-chain-past-the-limit/hop/2");
    EXPECT_EQ(send.received.at("redirect-chain-limit-of-zero").target, "/r/redirect-chain-limit-of-zero/hop/0");
    // The query written in the URL and in a row went once, its value escaped as a row's, as it
    // went written in the URL alone (every program was compared with Send above).
    EXPECT_EQ(send.received.at("url-and-row-query-with-plus").target,
              "/r/url-and-row-query-with-plus?res=x%26y=z%2Bw%20v");
    EXPECT_EQ(send.received.at("url-query-with-plus-alone").target,
              "/r/url-query-with-plus-alone?a=x%26y=z%2Bw%20v&b=1");
    // The host-only cookie went back to its host, and to no other host a redirect sent to.
    EXPECT_EQ(send.received.at("cookie-redirected-elsewhere").header("Cookie"), "wireSid=host-only");
    const std::map<std::string, const Outcome*> senders = [&] {
        std::map<std::string, const Outcome*> all{{"Send", &send}};
        for (const auto& [program, run] : runs) all[program] = &run;
        return all;
    }();
    for (const auto& [program, outcome] : senders) {
        ASSERT_EQ(outcome->elsewhere.size(), 1u) << program;
        EXPECT_EQ(outcome->elsewhere[0].target, "/r/cookie-redirected-elsewhere/landed") << program;
        EXPECT_TRUE(outcome->elsewhere[0].headerValues("Cookie").empty())
            << program << " sent " << outcome->elsewhere[0].header("Cookie");
    }
    // What the settings' headers rows are held to (every program was compared with Send above).
    const auto& headed = send.received.at("settings-headers");
    EXPECT_EQ(headed.headerValues("X-Replaced"), std::vector<std::string>{"settings"});
    EXPECT_EQ(headed.header("X-From-Settings"), "from-env");
    EXPECT_EQ(headed.header("Pragma"), "no-cache");
    EXPECT_EQ(headed.headerValues("Accept-Encoding").size(), 0u);
    EXPECT_EQ(send.received.at("settings-headers-only").headerValues("X-Own").size(), 0u);
    EXPECT_EQ(send.received.at("settings-headers-only").header("X-Only"), "1");
    // Every program went through the proxy with its credentials, and only the request that names it.
    EXPECT_EQ(proxy.relayed(), static_cast<int>(runs.size()) + 1);
    EXPECT_EQ(proxy.refused(), 0);
    // Only the request with the client certificate and a range the server speaks was answered.
    EXPECT_EQ(send.secureRequests, 1);
    for (const auto& [program, run] : runs) EXPECT_EQ(run.secureRequests, 1) << program;
    EXPECT_EQ(tls.lastVersion(), "TLSv1.2");
}

}  // namespace
}  // namespace tolvo
