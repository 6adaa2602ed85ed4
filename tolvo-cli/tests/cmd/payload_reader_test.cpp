#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "internal/config/payload_reader.h"

namespace {

using namespace tolvo::cli;

config::PayloadResult parse(const std::string& text, std::size_t limit = config::kMaxPayloadBytes) {
    std::istringstream in(text);
    return config::ParseStdinWithLogger(in, *logger::Nop(), limit);
}

std::string errorOf(const std::string& text) {
    const auto r = parse(text);
    const auto* e = std::get_if<std::string>(&r);
    return e ? *e : "<no error>";
}

config::InputPayload payloadOf(const std::string& text) {
    auto r = parse(text);
    if (auto* e = std::get_if<std::string>(&r)) ADD_FAILURE() << *e;
    return std::get_if<config::InputPayload>(&r) ? std::get<config::InputPayload>(r) : config::InputPayload{};
}

// The payload's requests as the run reads them.
std::vector<config::Request> requestsOf(const config::InputPayload& p) {
    std::vector<config::Request> out = p.requests;
    for (std::size_t i = 0; p.requestSource && i < p.requestSource->size(); ++i) {
        auto loaded = p.requestSource->load(i);
        if (auto* e = std::get_if<std::string>(&loaded)) ADD_FAILURE() << *e;
        out.push_back(std::get_if<config::Request>(&loaded) ? std::get<config::Request>(loaded) : config::Request{});
    }
    return out;
}

const std::string kGet = R"({"method":"GET","url":"http://x/"})";

std::string withRequests(const std::string& requests, const std::string& extra = "") {
    return "{" + extra + R"("requests":[)" + requests + "]}";
}

TEST(PayloadReader, ReportsTheFirstBrokenRule) {
    const struct {
        std::string input;
        std::string error;
    } cases[] = {
        {"", "failed to parse stdin JSON: "},
        {"{}", "'requests' array is required and must not be empty"},
        {withRequests(""), "'requests' array is required and must not be empty"},
        {withRequests(kGet, R"("version":"1.1",)"), "unsupported protocol version '1.1' (supported: 1.0)"},
        {withRequests(kGet, R"("mode":"random",)"), "'mode' must be 'sequential' or 'parallel', got 'random'"},
        {withRequests(kGet, R"("parallelLimit":-1,)"), "'parallelLimit' must be >= 0, got -1"},
        {withRequests(kGet, R"("delay":-0.5,)"), "'delay' must be >= 0, got -0.500000"},
        {withRequests(R"({"url":"http://x/"})"), "request[0]: 'method' is required"},
        {withRequests(R"({"method":"FETCH","url":"http://x/"})"), "request[0]: invalid HTTP method 'FETCH'"},
        {withRequests(kGet + R"(,{"method":"GET"})"), "request[1]: 'url' is required"},
        {withRequests(R"({"method":"GET","url":"u","timeout":-1})"),
         "request[0]: 'timeout' must be >= 0, got -1.000000"},
        {withRequests(R"({"method":"GET","url":"u","receiveTimeout":-2})"),
         "request[0]: 'receiveTimeout' must be >= 0, got -2.000000"},
        {withRequests(R"({"method":"GET","url":"u","auth":{"type":"Bearer"}})"),
         "request[0]: invalid auth type 'Bearer'"},
        {withRequests(R"({"method":"GET","url":"u","body":{"type":"xml"}})"), "request[0]: invalid body type 'xml'"},
        {withRequests(R"({"method":"GET","url":"u","headers":[{"key":"a","enabled":true},{"key":"","enabled":true}]})"),
         "request[0]: header[1] has empty key"},
        {withRequests(R"({"method":"GET","url":"u","parameters":[{"key":"","enabled":true}]})"),
         "request[0]: parameter[0] has empty key"},
        {withRequests(R"({"id":"a","method":"GET","url":"u"},{"id":"a","method":"GET","url":"u"})"),
         "request[1]: duplicate request ID 'a'"},
        {withRequests(R"({"method":"GET","url":"u","timeout":"5"})"), "failed to parse stdin JSON: "},
    };
    for (const auto& c : cases) {
        const std::string e = errorOf(c.input);
        EXPECT_EQ(e.substr(0, c.error.size()), c.error) << c.input;
    }
}

TEST(PayloadReader, AcceptsLooseButValidInput) {
    const auto p = payloadOf(
        withRequests(R"({"METHOD":"get","Url":"http://x/","headers":[{"key":"","enabled":false}],"auth":{"type":""}},)"
                     R"({"id":"req_1","method":"GET","url":"u","timeout":0.5},{"method":"GET","url":"u"})",
                     R"("parallelLimit":0,)") +
        " trailing text");
    EXPECT_EQ(p.version, "1.0");
    EXPECT_EQ(p.mode, "sequential");
    EXPECT_EQ(p.parallelLimit, 5);
    const auto requests = requestsOf(p);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "get");
    EXPECT_EQ(requests[0].id, "req_0");
    EXPECT_EQ(requests[0].timeout, 30);
    EXPECT_EQ(requests[1].id, "req_1");
    EXPECT_EQ(requests[1].timeout, 0.5);
    EXPECT_EQ(requests[2].id, "req_2");
}

TEST(PayloadReader, ReadsEveryPartOfThePayload) {
    const auto p = payloadOf(R"({"version":"1.0","mode":"parallel","delay":0.25,"parallelLimit":1,
        "variables":{"a":"1"},"environmentVariables":{"b":"2"},
        "collectionScripts":{"prescript":"pre","postscript":"post"},
        "folderScripts":[{"folderId":"f","name":"F","prescript":"p1","postscript":"p2"}],
        "requests":[{"id":"r","name":"n","folderId":"f","method":"POST","url":"u",
          "headers":[{"key":"h","value":"v","enabled":true}],"parameters":[{"key":"q","value":"w","enabled":true}],
          "body":{"type":"raw","content":"c","contentType":"text/plain"},"auth":{"type":"bearer","token":"t"},
          "prescript":"a","postscript":"b","timeout":3,"receiveTimeout":1.5,"followRedirects":true,"verifySsl":false,
          "skipParentScripts":true,"connectTimeout":4,"maxRedirects":2,
          "tlsVersion":{"minimum":"tls11","maximum":"tls12"},
          "retry":{"maxRetries":2,"retryInterval":5,"backoffStrategy":"linear","statusCodes":[503,"x"],
                   "networkErrors":false,"timeoutErrors":true},
          "proxy":{"type":"socks5","host":"p","port":1080,"username":"u","password":"{{pw}}","bypassList":["*.x"]},
          "clientCertificate":{"certificatePath":"files/c.pem","keyPath":"files/c.key","passphrase":"{{pp}}",
                               "format":"P12"},
          "customHeaders":[{"key":"X-S","value":"{{v}}","enabled":false},{"key":"X-T","value":"t"}],
          "overrideDefaultHeaders":true,"cachePolicy":"noCache","compression":false,
          "maxResponseSizeMB":3}]})");
    EXPECT_EQ(p.mode, "parallel");
    EXPECT_EQ(p.delay, 0.25);
    EXPECT_EQ(p.parallelLimit, 1);
    EXPECT_EQ(p.variables.at("a"), "1");
    EXPECT_EQ(p.environmentVariables.at("b"), "2");
    ASSERT_TRUE(p.collectionScripts);
    EXPECT_EQ(p.collectionScripts->postscript, "post");
    ASSERT_EQ(p.folderScripts.size(), 1u);
    EXPECT_EQ(p.folderScripts[0].postscript, "p2");
    const auto requests = requestsOf(p);
    const auto& r = requests.at(0);
    EXPECT_EQ(r.folderId, "f");
    EXPECT_EQ(r.headers.at(0), (config::Header{"h", "v", true}));
    EXPECT_EQ(r.parameters.at(0), (config::Parameter{"q", "w", true}));
    EXPECT_EQ(r.body, (config::RequestBody{"raw", "c", "text/plain"}));
    EXPECT_EQ(r.auth->token, "t");
    EXPECT_EQ(r.postscript, "b");
    EXPECT_EQ(r.timeout, 3);
    EXPECT_EQ(r.receiveTimeout, 1.5);
    EXPECT_TRUE(r.followRedirects);
    EXPECT_FALSE(r.verifySsl);
    EXPECT_TRUE(r.skipParentScripts);
    convert::TransportSettings transport;
    transport.connectTimeout = 4;
    transport.maxRedirects = 2;
    transport.tlsMinimum = "tls12";  // TLS 1.1 is not offered
    transport.tlsMaximum = "tls12";
    transport.retry = {.enabled = true,
                       .maxRetries = 2,
                       .retryIntervalMs = 5,
                       .backoffStrategy = "linear",
                       .statusCodes = {503},
                       .networkErrors = false,
                       .timeoutErrors = true};
    transport.proxy = {.enabled = true,
                       .type = "socks5",
                       .host = "p",
                       .port = 1080,
                       .authenticate = true,
                       .username = "u",
                       .password = "{{pw}}",
                       .bypassList = {"*.x"}};
    transport.clientCertificate = {.enabled = true,
                                   .certificatePath = "files/c.pem",
                                   .keyPath = "files/c.key",
                                   .passphrase = "{{pp}}",
                                   .format = "P12"};
    transport.customHeaders = {{"X-S", "{{v}}", false}, {"X-T", "t", true}};
    transport.overrideDefaultHeaders = true;
    transport.cachePolicy = "noCache";
    transport.compression = false;
    transport.maxResponseSizeMB = 3;
    EXPECT_EQ(r.transport, transport);
    // Left out, each is what a request without it runs with.
    const auto plain = requestsOf(payloadOf(withRequests(kGet))).at(0);
    EXPECT_TRUE(plain.verifySsl);
    EXPECT_FALSE(plain.skipParentScripts);
    EXPECT_EQ(plain.receiveTimeout, 0);
    EXPECT_EQ(plain.transport, convert::TransportSettings{});
}

// A long payload's requests are kept aside as they are read and each comes back whole, in its
// place, also to several threads at once: short and long texts, some longer than the reader
// writes aside at a time.
TEST(PayloadReader, EveryRequestOfALongPayloadComesBackWholeInItsPlace) {
    constexpr int kRequests = 3000;
    std::string list;
    for (int i = 0; i < kRequests; ++i) {
        const std::string body(i % 997 == 0 ? 100000 + i : i % 50, static_cast<char>('a' + i % 26));
        list += (i ? "," : "") + std::string(R"({"method":"POST","url":"http://x/)") + std::to_string(i) +
                R"(","body":{"type":"raw","content":")" + body + R"("}})";
    }
    const auto p = payloadOf(withRequests(list));
    ASSERT_TRUE(p.requestSource);
    ASSERT_EQ(p.requestCount(), static_cast<std::size_t>(kRequests));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = kRequests - 1 - t; i >= 0; i -= 4) {
                const auto loaded = p.requestSource->load(static_cast<std::size_t>(i));
                const auto* r = std::get_if<config::Request>(&loaded);
                const std::size_t length = i % 997 == 0 ? 100000 + i : i % 50;
                if (!r || r->url != "http://x/" + std::to_string(i) || !r->body ||
                    r->body->content != std::string(length, static_cast<char>('a' + i % 26)))
                    ++wrong;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(PayloadReader, AnInputCutByTheLimitFailsAsUnexpectedEnd) {
    const std::string doc = withRequests(kGet);
    EXPECT_TRUE(std::holds_alternative<config::InputPayload>(parse(doc, doc.size())));
    const auto cut = parse(doc, doc.size() - 1);
    ASSERT_TRUE(std::holds_alternative<std::string>(cut));
    EXPECT_NE(std::get<std::string>(cut).find("unexpected end of input"), std::string::npos);
}

// A stream that hands out its text `piece` bytes at a time and holds nothing more, as a pipe
// whose writer sends small pieces does: a reader that waits for a whole block, or reads only
// what it holds, would stall or stop early.
class PiecesBuf : public std::streambuf {
public:
    PiecesBuf(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (at_ >= text_.size()) return traits_type::eof();
        const std::size_t n = std::min(piece_, text_.size() - at_);
        setg(text_.data() + at_, text_.data() + at_, text_.data() + at_ + n);
        at_ += n;
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string text_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

// What the reader makes of a payload: the error, or the requests' URLs and bodies.
std::string outcomeOf(const config::PayloadResult& r) {
    if (const auto* e = std::get_if<std::string>(&r)) return "error: " + *e;
    std::string out;
    for (const auto& request : requestsOf(std::get<config::InputPayload>(r)))
        out += request.url + " " + (request.body ? request.body->content : "-") + "\n";
    return out;
}

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Read whole, a byte at a time or in pieces that split its characters, a payload reads the same:
// the same requests, the same errors for invalid UTF-8, a cut document, and nesting past the
// depth every later walk of the document may recurse to (a request holding it was dumped
// recursively, which a document 100,000 deep would end the program with).
TEST(PayloadReader, ReadsTheSameInAnyPiecesWithinItsLimits) {
    std::string longBody;
    for (int i = 0; i < 40000; ++i) longBody += i % 3 ? "\u00e9" : "é€";
    const std::string utf8 =
        withRequests(R"({"method":"POST","url":"http://x/ü","body":{"type":"raw","content":"aé€𝄞"}},)"
                     R"({"method":"POST","url":"http://x/2","body":{"type":"raw","content":")" +
                     longBody + R"("}})") +
        " and text after it";
    const struct {
        std::string input;
        std::string want;  // the start of what it reads as
    } cases[] = {
        {utf8, "http://x/ü aé€𝄞\nhttp://x/2 " + std::string("é€")},
        {withRequests(R"({"method":"GET","url":"http://x/)" + std::string("\xff") + R"("})"),
         "error: failed to parse stdin JSON: [json.exception.parse_error.101] parse error at line 1, column 46: "
         "syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
        {withRequests(kGet).substr(0, 20),
         "error: failed to parse stdin JSON: [json.exception.parse_error.101] parse "
         "error at line 1, column 21: syntax error while parsing object key"},
        {withRequests(R"({"method":"GET","url":"u","x":)" + nested(254) + "}"),
         "error: failed to parse stdin JSON: [json.exception.parse_error.101] parse error at byte 297: JSON nested "
         "deeper than 256 levels"},
        {"{\"variables\":" + nested(100000) + ",\"requests\":[" + kGet + "]}",
         "error: failed to parse stdin JSON: [json.exception.parse_error.101] parse error at byte 269: JSON nested "
         "deeper than 256 levels"},
        {withRequests(R"({"method":"GET","url":"u","x":)" + nested(253) + "}"), "u -\n"},
    };
    for (const auto& c : cases) {
        const std::string whole = outcomeOf(parse(c.input));
        EXPECT_EQ(whole.substr(0, c.want.size()), c.want) << c.input.substr(0, 200);
        for (const std::size_t piece : {1u, 3u, 7u, 4096u}) {
            PiecesBuf buf(c.input, piece);
            std::istream in(&buf);
            EXPECT_EQ(outcomeOf(config::ParseStdinWithLogger(in, *logger::Nop())), whole)
                << "in pieces of " << piece << ": " << c.input.substr(0, 200);
        }
    }
}

// Requests passed over by the JSON parser's events still count: an error after them is placed,
// and its last text quoted, as the parser does on the whole text.
TEST(PayloadReader, AnErrorAfterRequestsPassedOverIsPlacedAsTheParserPlacesIt) {
    const std::string multiLine = "{\"method\": \"GET\",\n  \"url\": \"u\",\r\n  \"headers\": [\n  ]\n}";
    const std::string texts[] = {
        withRequests(kGet + ",\n" + multiLine + ",\n  x"),
        withRequests(multiLine + "," + multiLine + R"(,{"method":"GET","url":"u","timeout":01})"),
        withRequests(multiLine + R"(,{"method":"GET","url":"\ud800"})"),
    };
    for (const auto& text : texts) {
        std::string want;
        try {
            const auto doc = nlohmann::json::parse(text);
            ADD_FAILURE() << "parsed: " << doc.size();
        } catch (const nlohmann::json::parse_error& e) {
            want = std::string("failed to parse stdin JSON: ") + e.what();
        }
        ASSERT_FALSE(want.empty()) << text;
        EXPECT_EQ(errorOf(text), want) << text;
    }
}

TEST(PayloadReader, WarnsAboutRequestsThatRunOddly) {
    config::InputPayload p;
    p.requests = {
        config::Request{.method = "GET", .url = "u"},
        config::Request{
            .name = "b", .body = config::RequestBody{"none", "x", ""}, .auth = config::AuthConfig{.type = "bearer"}}};
    const std::vector<std::string> want = {
        "request[0]: 'name' is empty — results will be harder to read",
        "request[1] 'b': bearer auth has empty token",
        "request[1] 'b': body type is 'none' but content is not empty",
    };
    EXPECT_EQ(config::Warn(p), want);
}

}  // namespace

// A request's auth is kept apart from the request; a copy still owns an auth of its own, as the
// runner changes its copy of a request (a script's lumo.request.setAuth) and not the payload.
TEST(PayloadRequest, ACopiedRequestOwnsItsAuth) {
    config::Request stored;
    stored.auth = config::AuthConfig{.type = "bearer", .token = "t"};
    config::Request copy = stored;
    ASSERT_TRUE(copy.auth);
    EXPECT_EQ(copy, stored);
    copy.auth->token = "changed";
    EXPECT_EQ(stored.auth->token, "t");
    EXPECT_NE(copy, stored);
    copy.auth = std::nullopt;
    EXPECT_FALSE(copy.auth);
    EXPECT_TRUE(stored.auth);
    const std::optional<config::AuthConfig> asOptional = stored.auth;
    EXPECT_EQ(asOptional, (config::AuthConfig{.type = "bearer", .token = "t"}));
}
