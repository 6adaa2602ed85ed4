/*
 * Pins the exact text that CurlGenerator produces for a request, its export options and its
 * variables. One function builds a table of cases, and a single test runs each through generate
 * and compares whole strings, so a change of spacing, quoting or option order fails. Further tests
 * cover the comment lines with their time stamp, the validation that decides whether a request can
 * be generated, and the way request settings turn into curl options. The cases reuse and edit one
 * request within a block, so the order of the lines there matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "services/export/curl_generator.h"
#include "testing/fake_clock.h"

namespace tolvo::testing {
namespace {

// Whatever is not passed stays at the defaults of RequestData, so a case spells out just what it
// is about. The method is stored as typed, which lets the cases hand in lower-case names.
RequestData request(std::string method, std::string url) {
    RequestData r;
    r.method = std::move(method);
    r.url = std::move(url);
    return r;
}

// Changes nothing but the layout. Cases that pass {} instead get the default layout, with a
// backslash and a line break between the options.
CurlExportOptions singleLine() {
    auto o = CurlExportOptions{};
    o.multiLine = false;
    return o;
}

struct Case {
    const char* name;
    RequestData request;
    CurlExportOptions options;
    // Without a map, references such as {{base}} stay in the command as typed.
    std::optional<CurlGenerator::Variables> variables;
    std::string expected;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    // The request is taken by value, so a caller can go on editing its own r after add without
    // touching the cases already stored. The variables come last here to allow a default, while
    // Case keeps expected last; the push_back below puts them in the order of the struct.
    const auto add = [&out](const char* name, RequestData r, CurlExportOptions o, std::string expected,
                            std::optional<CurlGenerator::Variables> vars = std::nullopt) {
        out.push_back({name, std::move(r), std::move(o), std::move(vars), std::move(expected)});
    };
    add("bare GET, one line", request("GET", "https://api.io/users"), singleLine(), "curl https://api.io/users");
    // In the multi-line layout the URL follows the last option on the same line. With no options
    // it follows curl itself, so no backslash is written at all.
    add("bare GET, multi-line: the URL never stands alone", request("get", "https://api.io/users"), {},
        "curl https://api.io/users");
    add("a lower-case method is sent upper-cased; a POST without a body says so as the send does",
        request("post", "https://api.io"), singleLine(), "curl -X POST -H \"Content-Length: 0\" https://api.io");
    add("HEAD is -I: curl waits for the body of an answer to -X HEAD", request("HEAD", "https://api.io"), singleLine(),
        "curl -I https://api.io");
    {
        auto r = request("POST", "https://api.io/users");
        r.headers = {Header{.key = "Content-Type", .value = "application/json"}};
        r.body.type = BodyType::raw;
        r.body.rawContent = R"({"a":1})";
        add("multi-line POST with its own Content-Type", r, {},
            "curl \\\n  -X POST \\\n  -H \"Content-Type: application/json\" \\\n  --data-raw \"{\\\"a\\\":1}\" "
            "https://api.io/users");
        // The header of the previous case has to go first: with its own Content-Type still there,
        // the type derived from the raw mode would not show.
        r.headers.clear();
        r.body.rawMode = "Text";
        add("a text body gets the type the send gives it", r, singleLine(),
            "curl -X POST -H \"Content-Type: text/plain\" --data-raw \"{\\\"a\\\":1}\" https://api.io/users");
        r.body.rawContent = "say \"hi\" \\ $HOME `id`";
        add("double quote, backslash, dollar and backquote are escaped", r, singleLine(),
            R"(curl -X POST -H "Content-Type: text/plain" --data-raw "say \"hi\" \\ \$HOME \`id\`" https://api.io/users)");
        r.method = "GET";
        add("a GET with a body says so: curl would send it as POST", r, singleLine(),
            R"(curl -X GET -H "Content-Type: text/plain" --data-raw "say \"hi\" \\ \$HOME \`id\`" https://api.io/users)");
    }
    {
        auto r = request("POST", "https://api.io/a?x=1&y=$z");
        r.body.type = BodyType::formData;
        // Each row takes another path. "Ada" goes through -F as it is; "@x" needs --form-string,
        // because -F would read a file named x. The file path has a comma, which -F takes as a
        // separator between files, so it gets quotes meant for curl inside the quotes meant for
        // the shell. The inactive row must not appear.
        r.body.formData = {BodyFormData{.key = "name", .value = "Ada"}, BodyFormData{.key = "at", .value = "@x"},
                           BodyFormData{.key = "up", .type = "File", .value = "/tmp/a,b.txt"},
                           BodyFormData{.key = "off", .value = "x", .active = false}};
        add("form rows: plain text bare, text curl would read otherwise literal, a file quoted for curl", r,
            singleLine(),
            "curl -X POST -F name=Ada --form-string at=@x -F "
            "\"up=@\\\"/tmp/a,b.txt\\\";type=application/octet-stream\" "
            "\"https://api.io/a?x=1&y=\\$z\"");
    }
    // The -g switches off curl's own globbing, which would otherwise read the braces as a set of
    // alternatives. It is expected where braces are left in the final URL; a URL whose references
    // are all resolved goes without it.
    add("a URL with an unresolved reference or a \"?\" is quoted: zsh reads them as patterns",
        request("GET", "{{base}}/a?b=c"), singleLine(), "curl -g \"{{base}}/a?b=c\"");
    {
        auto r = request("GET", "{{ base }}/u/{{id}}/{{missing}}");
        add("resolution trims the name and keeps unknown names", r, singleLine(),
            "curl -g \"https://api.io/u/7/{{missing}}\"",
            CurlGenerator::Variables{{"base", "https://api.io"}, {"id", "7"}});
        auto off = singleLine();
        // The map holds a value for base, yet the reference keeps even the spaces inside its
        // braces.
        off.resolveVariables = false;
        add("resolution off ignores the map", r, off, "curl -g \"{{ base }}/u/{{id}}/{{missing}}\"",
            CurlGenerator::Variables{{"base", "x"}});
    }
    {
        // The escapes %2F and %41 are neither decoded nor escaped again, flag gets no "=", the
        // space in "a b" is dropped to give sp=ab, and everything from "#" on is cut.
        auto r = request("GET", "https://api.io/p/a%2Fb/%41?q=%41%2F&flag&sp=a b#frag");
        add("the URL the send makes: escapes as typed, a flag stays a flag, no fragment", r, singleLine(),
            "curl \"https://api.io/p/a%2Fb/%41?q=%41%2F&flag&sp=ab\"");
        r.url = "https://api.io/s";
        // A space in a row's value is escaped as %20, unlike the space typed into a URL, which is
        // dropped in the case above. The flag row is written without "=", the inactive row is
        // skipped, and the API key follows the rows with its slash as %2F.
        r.params = {Param{.key = "q", .value = "a b"}, Param{.key = "only", .isFlag = true},
                    Param{.key = "off", .value = "1", .active = false}};
        r.auth.type = AuthType::apiKey;
        r.auth.apiKey = "api_key";
        r.auth.apiValue = "k/1";
        r.auth.apiIn = "query";
        add("params and an API key in the query", r, singleLine(),
            "curl \"https://api.io/s?q=a%20b&only&api_key=k%2F1\"");
        auto o = singleLine();
        // Only the api_key parameter disappears; the query that comes from the rows stays as it
        // was.
        o.includeAuth = false;
        add("without auth the key is not written", r, o, "curl \"https://api.io/s?q=a%20b&only\"");
    }
    {
        auto r = request("GET", "https://api.io");
        // The Cookie row turns into -b after the other headers. X-Dup is written once per row,
        // while the inactive row and the row with an empty value are left out.
        r.headers = {Header{.key = "Authorization", .value = "Token own"},
                     Header{.key = "Cookie", .value = "a=1"},
                     Header{.key = "User-Agent", .value = "me"},
                     Header{.key = "X-Dup", .value = "1"},
                     Header{.key = "X-Dup", .value = "2"},
                     Header{.key = "X-Off", .value = "1", .active = false},
                     Header{.key = "X-Empty", .value = ""}};
        add("the headers the send writes, a name twice too; the request's own Authorization without auth", r,
            singleLine(),
            "curl -H \"Authorization: Token own\" -H \"User-Agent: me\" -H \"X-Dup: 1\" -H \"X-Dup: 2\" -b a=1 "
            "https://api.io");
        auto o = singleLine();
        // With cookies off, the cookie is still sent, but as a plain -H at its own place among the
        // rows. The User-Agent, in contrast, is gone entirely.
        o.includeCookies = false;
        o.includeUserAgent = false;
        add("cookies off write the header; User-Agent off drops it", r, o,
            "curl -H \"Authorization: Token own\" -H \"Cookie: a=1\" -H \"X-Dup: 1\" -H \"X-Dup: 2\" https://api.io");
        // The request still holds its row "Authorization: Token own". Written beside the bearer
        // token it would make two such headers, so the row is dropped and the generated header
        // comes after the remaining rows.
        r.auth.type = AuthType::bearer;
        r.auth.token = "{{token}}";
        add("an auth takes the place of the request's header of its name", r, singleLine(),
            "curl -H \"User-Agent: me\" -H \"X-Dup: 1\" -H \"X-Dup: 2\" -H \"Authorization: Bearer t0k\" -b a=1 "
            "https://api.io",
            CurlGenerator::Variables{{"token", "t0k"}});
    }
    {
        auto r = request("GET", "https://api.io");
        r.auth.type = AuthType::digest;
        r.auth.digestUsername = "ada";
        r.auth.digestPassword = "pw";
        // The compare is exact, so both spaces after --digest count as part of the expected text.
        add("digest on one line", r, singleLine(), "curl --digest  -u ada:pw https://api.io");
        // Resets all fields, so that the digest credentials do not travel on into the next scheme.
        r.auth = {};
        r.auth.type = AuthType::ntlm;
        r.auth.ntlmDomain = "CORP";
        r.auth.ntlmUsername = "ada";
        r.auth.ntlmPassword = "pw";
        add("NTLM with its domain", r, singleLine(), "curl --ntlm  -u \"CORP\\\\ada:pw\" https://api.io");
        r.auth = {};
        r.auth.type = AuthType::hawk;
        add("a scheme curl cannot express writes nothing without comments", r, singleLine(), "curl https://api.io");
        r.auth.type = AuthType::basic;
        // The reference becomes ada before quoting. The space in the password then puts the whole
        // user:password word in quotes.
        r.auth.username = "{{user}}";
        r.auth.password = "p w";
        add("basic auth is resolved", r, singleLine(), "curl -u \"ada:p w\" https://api.io",
            CurlGenerator::Variables{{"user", "ada"}});
        // User name and password of the basic case are still set; the type alone decides that no
        // -u is written. The test passes an empty context, so there is no parent auth to take
        // over.
        r.auth.type = AuthType::inheritFromParent;
        add("an inheriting request without its tree's auth sends none", r, singleLine(), "curl https://api.io");
    }
    {
        auto r = request("POST", "https://api.io/graphql");
        r.body.type = BodyType::graphql;
        r.body.graphqlQuery = "{ me }";
        // The query is encoded as a JSON string, whereas the variables go in as the text typed:
        // the space after the colon in {"id": 1} survives.
        r.body.graphqlVariables = R"({"id": 1})";
        add("GraphQL as the send writes it", r, singleLine(),
            R"(curl -X POST -H "Content-Type: application/json" --data-raw "{\"query\":\"{ me }\",\"variables\":{\"id\": 1}}" https://api.io/graphql)");
    }
    {
        auto r = request("PUT", "https://api.io");
        r.body.type = BodyType::urlEncoded;
        // The form encoding writes the space as "+", so 1 2 becomes 1+2 and the word needs no
        // quotes. The inactive row is skipped.
        r.body.urlEncoded = {URLEncoded{.key = "a", .value = "1 2"},
                             URLEncoded{.key = "b", .value = "x", .active = false}};
        auto o = singleLine();
        o.followRedirects = true;
        o.ignoreSSLErrors = true;
        o.compressRequest = true;
        add("url-encoded rows and the extra flags", r, o,
            "curl -X PUT -H \"Content-Type: application/x-www-form-urlencoded\" --data-raw a=1+2 -L -k --compressed "
            "https://api.io");
        r.body.type = BodyType::binary;
        // The map has a value for x, but the braces stay, since this names a file. They sit
        // outside the URL, so no -g is expected.
        r.body.binaryFilePath = "/tmp/{{x}} file";
        add("a binary path is never resolved", r, o,
            "curl -X PUT -H \"Content-Type: application/octet-stream\" --data-binary \"@/tmp/{{x}} file\" -L -k "
            "--compressed https://api.io",
            CurlGenerator::Variables{{"x", "y"}});
    }
    add("no URL leaves curl alone", request("GET", ""), {}, "curl");
    return out;
}

TEST(CurlGeneratorTest, RequestsBecomeTheCommandsTheirOptionsAskFor) {
    // Generation takes the time from a clock argument; these cases write no comments, so the value
    // of the fake clock does not show.
    FakeClock clock;
    for (const auto& c : cases())
        EXPECT_EQ(CurlGenerator::generate(c.request, c.options, c.variables, {}, clock), c.expected) << c.name;
}

// The expected time stamps are fixed text, but the code formats local time. The test therefore
// sets the process to UTC and puts the former zone back at the end.
TEST(CurlGeneratorTest, CommentsFrameTheCommandInLocalTime) {
    const char* old = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer getenv returned. Afterwards old
    // serves only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // These seconds are the start of 2026 in UTC, and the 42 ms appear as the fraction .042.
    FakeClock clock(Clock::TimePoint(std::chrono::seconds(1767225600) + std::chrono::milliseconds(42)));
    auto r = request("post", "{{base}}/a");
    r.params = {Param{.key = "q", .value = "1"}};
    r.auth.type = AuthType::oauth1;
    auto o = CurlExportOptions{};
    o.includeComments = true;
    // The first comment shows the method as typed and the resolved URL without the params rows,
    // while the command has POST and ?q=1. OAuth 1 cannot be expressed, so it leaves a comment and
    // no option.
    EXPECT_EQ(CurlGenerator::generate(r, o, CurlGenerator::Variables{{"base", "https://api.io"}}, {}, clock),
              "# Generated cURL command for post https://api.io/a\n"
              "# Generated on 2026-01-01T00:00:00.042\n"
              "# OAuth 1.0 auth requires HMAC signature (not directly exportable to cURL)\n"
              "curl \\\n  -X POST \\\n  -H \"Content-Length: 0\" \"https://api.io/a?q=1\"\n# End of cURL command");
    // On one line the closing "# End of cURL command" is not written.
    o.multiLine = false;
    // Seven microseconds on top of 42 ms widen the fraction from three digits to six: .042 becomes
    // .042007.
    clock.setNow(clock.now() + std::chrono::microseconds(7));
    EXPECT_EQ(CurlGenerator::generate(request("GET", "https://x.io"), o, std::nullopt, {}, clock),
              "# Generated cURL command for GET https://x.io\n# Generated on 2026-01-01T00:00:00.042007\ncurl "
              "https://x.io");
    // An unset variable and an empty one are different states, so each is restored in its own way.
    // The tzset after it makes the C library take up the change, or later tests in this process
    // would still run in UTC.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(CurlGeneratorTest, OnlyAUrlAndOneOfTheSevenMethodsCanBeGenerated) {
    struct Check {
        RequestData request;
        bool can;
        std::vector<std::string> errors;
    };
    const Check checks[] = {
        {request("options", "https://a.io"), true, {}},
        {request("GET", ""), false, {"URL is required"}},
        {request("TRACE", "api.io/a b"),
         false,
         {"Invalid HTTP method: TRACE", "URL appears to contain spaces - make sure it's properly encoded"}},
        {request("get", "http://a.io/a b"), true, {}},
    };
    for (const auto& c : checks) {
        EXPECT_EQ(CurlGenerator::canGenerate(c.request), c.can) << c.request.url;
        // Messages are compared only where generation is refused; for the others the table says
        // nothing about them.
        if (!c.can) {
            EXPECT_EQ(CurlGenerator::getValidationErrors(c.request), c.errors) << c.request.url;
        }
    }
    // Five openings of double braces are in the text and 3 must be counted, so broken or empty
    // ones do not all add up.
    EXPECT_EQ(CurlGenerator::countVariableReferences("{{a}} {{ b }} {{}} {{c} {{{d}}"), 3);
}

// A request's settings become the curl options of the same meaning, only where they differ from
// a request without settings; a proxy password and a certificate passphrase never appear.
TEST(CurlGeneratorTest, TheRequestsSettingsBecomeTheOptionsOfTheSameMeaning) {
    struct Row {
        const char* name;
        std::function<void(RequestSettingsModel&)> set;
        // The wish of the export options. A row with true and settings that follow none expects no
        // -L, so both sides have to agree before it is written.
        bool follow;
        std::string options;  // between "curl" and the URL
    };
    const std::vector<Row> rows = {
        {"no settings of its own", [](RequestSettingsModel&) {}, true, " -L"},
        {"a redirect limit goes with -L", [](RequestSettingsModel& s) { s.httpConfiguration.maxRedirects = 3; }, true,
         " -L --max-redirs 3"},
        // curl fails a redirect "-L --max-redirs 0" may not follow: the command follows none.
        {"a limit of 0 follows none", [](RequestSettingsModel& s) { s.httpConfiguration.maxRedirects = 0; }, true, ""},
        {"settings that follow none", [](RequestSettingsModel& s) { s.httpConfiguration.followRedirects = false; },
         true, ""},
        {"no limit without -L", [](RequestSettingsModel& s) { s.httpConfiguration.maxRedirects = 3; }, false, ""},
        {"time-outs",
         [](RequestSettingsModel& s) {
             s.httpConfiguration.connectionTimeout = 4;
             s.httpConfiguration.totalTimeout = 60;
         },
         false, " --connect-timeout 4 --max-time 60"},
        {"no total time-out: curl has none either",
         [](RequestSettingsModel& s) { s.httpConfiguration.totalTimeout = 0; }, false, ""},
        {"connections not kept alive connect within 5 s",
         [](RequestSettingsModel& s) { s.performanceConfiguration.keepAlive = false; }, false, " --connect-timeout 5"},
        {"TLS 1.3 only",
         [](RequestSettingsModel& s) { s.securityConfiguration.tlsVersion.minimum = TLSVersion::tls13; }, false,
         " --tlsv1.3 --tls-max 1.3"},
        {"TLS 1.0 to 1.2 offers 1.2",
         [](RequestSettingsModel& s) {
             // The floor written is higher than the one set: from a range of 1.0 to 1.2 the
             // command offers 1.2 alone.
             s.securityConfiguration.tlsVersion = {TLSVersion::tls10, TLSVersion::tls12};
         },
         false, " --tlsv1.2 --tls-max 1.2"},
        {"a proxy with its user; curl asks for the password",
         [](RequestSettingsModel& s) {
             s.proxyConfiguration = {.enabled = true,
                                     .type = ProxyType::socks5,
                                     .host = "proxy.test",
                                     .port = 1080,
                                     .authentication = {.enabled = true, .username = "ann", .password = "proxy-secret"},
                                     .bypassList = {"localhost", "", "*.local"}};
         },
         false, " --proxy socks5://proxy.test:1080 --proxy-user ann --noproxy \"localhost,*.local\""},
        {"the system's proxy is curl's own",
         [](RequestSettingsModel& s) { s.proxyConfiguration = {.enabled = true, .type = ProxyType::system}; }, false,
         ""},
        {"a client certificate by its paths",
         [](RequestSettingsModel& s) {
             // For --cert, curl takes a colon as the start of the passphrase, so the one in the
             // file name needs a backslash. The shell needs that backslash doubled, and the C++
             // literal doubles it once more.
             s.securityConfiguration.clientCertificate = {
                 .enabled = true, .certificatePath = "/keys/c:1.p12", .passphrase = "cert-secret", .format = "P12"};
         },
         false, " --cert \"/keys/c\\\\:1.p12\" --cert-type P12"},
        {"a PEM certificate and its key",
         [](RequestSettingsModel& s) {
             s.securityConfiguration.clientCertificate = {
                 .enabled = true, .certificatePath = "/keys/c.pem", .keyPath = "/keys/k.pem"};
         },
         false, " --cert /keys/c.pem --key /keys/k.pem"},
        {"retries are left out",
         [](RequestSettingsModel& s) {
             s.retryConfiguration.enabled = true;
             s.retryConfiguration.maxRetries = 2;
         },
         false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh settings for each row, so no change made by one row leaks into the next.
        RequestSettingsModel settings;
        row.set(settings);
        auto options = singleLine();
        options.followRedirects = row.follow;
        const auto command = CurlGenerator::generate(request("GET", "https://api.io/x"), options, std::nullopt,
                                                     CurlRequestContext{.settings = settings});
        EXPECT_EQ(command, "curl" + row.options + " https://api.io/x");
        // The proxy password and the certificate passphrase in the rows both contain this word, so
        // one search covers the two.
        EXPECT_EQ(command.find("secret"), std::string::npos);
    }
}

}  // namespace
}  // namespace tolvo::testing
