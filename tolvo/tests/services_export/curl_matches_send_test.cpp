// The exported cURL command, run by the real curl, against the application's own send of the same
// request: a recording loopback server must see the same request from both (method, target,
// headers, body), curl's own User-Agent and Accept aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "network/dio_request_data_source.h"
#include "services/export/curl_generator.h"
#include "testing/comparable_request.h"
#include "testing/loopback_server.h"
#include "testing/process.h"
#include "testing/temp_dir.h"

namespace tolvo::testing {
namespace {

using testkit::comparable;
using testkit::ComparableRequest;

// GoogleTest builds a new fixture object for each test, so server and temporary files are not
// shared between tests.
class CurlMatchesSend : public ::testing::Test {
protected:
    // Each handler matches any path, so a wrong target shows up in the comparison and not as a
    // 404. HEAD has no line of its own because httplib answers it through the Get handlers.
    void SetUp() override {
        const auto answer = [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        };
        auto& http = server.http();
        http.Get(".*", answer);
        http.Post(".*", answer);
        http.Put(".*", answer);
        http.Patch(".*", answer);
        http.Delete(".*", answer);
        http.Options(".*", answer);
        server.start();
    }

    // The request once through the application's send and once as the command run by curl.
    std::pair<ComparableRequest, ComparableRequest> bothWays(const RequestData& request,
                                                             const CurlExportOptions& options,
                                                             const CurlGenerator::Variables& variables,
                                                             std::string& command) {
        // Exactly two requests may remain at the end. The send blocks until it is done and curl
        // starts after it, so index 0 is the application's request and index 1 is curl's.
        server.clearRequests();
        DioRequestDataSource send(DioRequestDataSource::Collaborators{});
        const auto sent = send.executeBlocking(request, nullptr, variables, std::nullopt);
        EXPECT_TRUE(sent.has_value()) << (sent ? "" : sent.error().message);
        command = CurlGenerator::generate(request, options, variables);
        // Running the command through a shell puts the quoting to the test along with the options.
        // The redirection is appended to the command's last line, which works as long as that line
        // is not a comment.
        const auto ran = testkit::runProcess({"/bin/sh", "-c", command + " > /dev/null"});
        EXPECT_EQ(ran.exitCode, 0) << command << "\n" << ran.err;
        const auto seen = server.requests();
        EXPECT_EQ(seen.size(), 2u) << command;
        // With fewer than two requests the indexing below would run past the end. The failed check
        // above is already recorded, so an empty pair is enough.
        if (seen.size() != 2) return {};
        return {comparable(seen[0], false), comparable(seen[1], true)};
    }

    testkit::LoopbackServer server;
    testkit::TempDir files;
};

Header header(std::string key, std::string value) {
    Header h;
    h.key = std::move(key);
    h.value = std::move(value);
    return h;
}

// With the type "File" the value is the path of a file to upload; otherwise it is the text of the
// field.
BodyFormData formRow(std::string key, std::string value, std::string type = "Text") {
    BodyFormData f;
    f.key = std::move(key);
    f.value = std::move(value);
    f.type = std::move(type);
    return f;
}

TEST_F(CurlMatchesSend, TheServerSeesTheSameRequestFromTheCommandAsFromTheSend) {
    // The comma, semicolon and quotes in this name each mean something to curl's -F or to the
    // shell, so the path has to survive two layers of quoting.
    const auto upload = files.write("local,file;with \"quotes\".txt", "file bytes\n");
    // The length is given because the content starts with a zero byte; without it the string would
    // end before its first character.
    const auto binary = files.write("blob.bin", std::string("\x00\x01\xFFz", 4));
    struct Case {
        const char* name;
        RequestData request;
    };
    std::vector<Case> cases;
    // The fill function edits the request before it is stored, so each case holds its complete
    // request.
    const auto add = [&](const char* name, std::string method, std::string url, auto fill) {
        RequestData r;
        r.method = std::move(method);
        r.url = std::move(url);
        fill(r);
        cases.push_back({name, std::move(r)});
    };
    const auto nothing = [](RequestData&) {};
    add("the URL the send makes: escapes kept, a flag, a space, the fragment left out", "POST",
        "{{base}}/p/a%2Fb/%41?q=%41%2F&flag&sp=a b#frag", nothing);
    add("params rows beside the URL's own query, and an API key in the query", "GET", "{{base}}/search?fixed=1",
        [](RequestData& r) {
            // The value "a b&c=d" would fall apart into two parameters if its "&" were not
            // escaped. The letters outside ASCII check that both sides escape the same bytes.
            r.params = {Param{.key = "q", .value = "a b&c=d"}, Param{.key = "tag", .value = "é/ü"},
                        Param{.key = "only", .isFlag = true}, Param{.key = "off", .value = "x", .active = false}};
            r.auth.type = AuthType::apiKey;
            r.auth.apiKey = "api key";
            r.auth.apiValue = "k/1+2";
            r.auth.apiIn = "query";
        });
    add("headers: an Authorization of its own without auth, a cookie and the agent", "GET", "{{base}}/h",
        [](RequestData& r) {
            r.headers = {header("X-One", "one"), header("Authorization", "Token own"), header("Cookie", "a=1; b=2"),
                         header("User-Agent", "mine/1"), header("X-Empty", "")};
        });
    add("a bearer token takes the place of the request's Authorization header", "DELETE", "{{base}}/items/7",
        [](RequestData& r) {
            // The lower-case name checks that the stale header is found without regard to case; if
            // it stayed, one side would send two Authorization headers.
            r.headers = {header("authorization", "Token stale"), header("X-Keep", "yes")};
            r.auth.type = AuthType::bearer;
            r.auth.token = "{{token}}";
        });
    add("basic auth", "GET", "{{base}}/basic", [](RequestData& r) {
        r.auth.type = AuthType::basic;
        r.auth.username = "ada";
        // The password has a colon of its own. As curl's -u splits at the first colon, only the
        // one after the user name separates; the space and the dollar sign test the shell quoting.
        r.auth.password = "p:ss w$rd";
    });
    add("a JWT signed as the send signs it", "GET", "{{base}}/jwt", [](RequestData& r) {
        r.auth.type = AuthType::jwt;
        // The token is signed twice, once by the send and once while generating the command, and
        // both must agree.
        r.auth.jwtSecret = "0123456789abcdef0123456789abcdef";
        r.auth.jwtPayload = R"({"sub":"ada"})";
        r.auth.jwtHeaderName = "X-Token";
        r.auth.jwtPrefix = "JWT";
    });
    add("a JSON body with quotes, dollars, backquotes and lines", "POST", "{{base}}/json", [](RequestData& r) {
        r.body.type = BodyType::raw;
        r.body.rawMode = "JSON";
        // The line breaks have to pass through the shell unchanged, and the 30-digit number would
        // lose digits if just one side parsed and rewrote the JSON.
        r.body.rawContent =
            "{\n  \"say\": \"hi \\\"there\\\" $HOME `id` !\",\n  \"n\": 123456789012345678901234567890\n}";
    });
    add("a text body that starts with @ is text, and a GET keeps its method with a body", "GET", "{{base}}/text",
        [](RequestData& r) {
            r.body.type = BodyType::raw;
            r.body.rawMode = "Text";
            // With plain --data curl would look for a file of this name; --data-raw takes the "@"
            // literally.
            r.body.rawContent = "@not-a-file\nline two";
        });
    add("a url-encoded form as the send encodes it", "PUT", "{{base}}/form", [](RequestData& r) {
        r.body.type = BodyType::urlEncoded;
        r.body.urlEncoded = {URLEncoded{.key = "a b", .value = "1&2=3"}, URLEncoded{.key = "e", .value = ""},
                             URLEncoded{.key = "z", .value = "é"},
                             URLEncoded{.key = "off", .value = "1", .active = false}};
    });
    add("a multipart form: text that curl would read otherwise, and a file", "POST", "{{base}}/upload",
        [&](RequestData& r) {
            r.body.type = BodyType::formData;
            // For -F a semicolon starts an attribute such as type=, "@" and "<" read a file, and
            // quotes are taken off. These rows must arrive as the text shown; the last one alone
            // is an upload.
            r.body.formData = {formRow("plain", "Ada"),       formRow("semi", "red; green"),
                               formRow("at", "@/etc/passwd"), formRow("lt", "<notes.txt"),
                               formRow("quoted", "\"q\""),    formRow("padded", " both "),
                               formRow("empty", ""),          formRow("up", upload.string(), "File")};
        });
    add("a binary body", "PATCH", "{{base}}/bin", [&](RequestData& r) {
        r.body.type = BodyType::binary;
        r.body.binaryFilePath = binary.string();
    });
    add("GraphQL with variables", "POST", "{{base}}/graphql", [](RequestData& r) {
        r.body.type = BodyType::graphql;
        r.body.graphqlQuery = "query($id: ID!) { user(id: $id) { name } }";
        r.body.graphqlVariables = "{\"id\": \"7\"}";
    });
    add("HEAD", "HEAD", "{{base}}/head", nothing);
    add("OPTIONS", "OPTIONS", "{{base}}/opts?x=1", nothing);

    // The address can be asked for here because SetUp has already started the server.
    const CurlGenerator::Variables variables{{"base", server.baseUrl()}, {"token", "t0k"}};
    for (const bool multiLine : {true, false}) {
        CurlExportOptions options;
        options.multiLine = multiLine;
        options.compressRequest = true;  // as the dialog opens: the send offers compressed answers
        for (const auto& c : cases) {
            // On one line the words are the same: the URL and the form, whose quoting matters most, suffice.
            if (!multiLine && c.request.body.type != BodyType::formData && &c != &cases.front()) continue;
            std::string command;
            // The pair holds the application's request first and curl's second.
            const auto [app, curl] = bothWays(c.request, options, variables, command);
            EXPECT_EQ(curl, app) << c.name << "\n" << command;
            // A fragment does not travel in an HTTP request, so the server could not reveal one
            // left in the command; the text itself has to be searched.
            EXPECT_EQ(command.find("#frag"), std::string::npos) << command;
        }
    }
}

}  // namespace
}  // namespace tolvo::testing
