/*
 * Checks curl conversion in both directions: commands read into request fields, and request fields
 * written back as a command line. The parser and exporter tests call the library functions
 * directly, while the CurlCommands tests go through the command-line entry with arguments and
 * standard input, and look at exit code, output and error text. Parser tests compare the
 * serialised JSON, so a key that is left out differs from one that is empty. The tests share no
 * state: requests, temporary directories and the loopback server are local to the test that uses
 * them.
 */
#include <gtest/gtest.h>

#include "cli_run.h"
#include "internal/convert/curl_exporter.h"
#include "internal/convert/curl_file_parser.h"
#include "internal/convert/curl_parser.h"
#include "internal/convert/format_detector.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"

namespace {

using namespace tolvo::cli::convert;
using nlohmann::json;

// Goes through the serialised text and back, so tests see the keys a consumer of the JSON would
// see. It uses EXPECT because gtest's ASSERT macros need a function that returns void; a failed
// parse is recorded and a null value comes back.
json parsed(const std::string& command) {
    auto p = ParseCurl(command);
    EXPECT_TRUE(p.has_value()) << command << ": " << (p ? "" : p.error());
    return p ? json::parse(compactJson(p->toJson())) : json();
}

TEST(CurlParser, MethodsFollowOptionsInOrder) {
    // The position of -G counts: after -d it turns the request into a GET, but a -d that follows
    // it makes it a POST again. A method set with -X, or the HEAD of -I, is not changed by a later
    // -d or -F.
    const struct {
        const char* command;
        const char* method;
    } cases[] = {
        {"curl -X post https://a", "POST"},      {"curl -X PUT -d x=1 https://a", "PUT"},
        {"curl -I -d x https://a", "HEAD"},      {"curl -d x -G https://a", "GET"},
        {"curl -G -d x https://a", "POST"},      {"curl -T f.bin https://a", "PUT"},
        {"curl -F a=1 https://a", "POST"},       {"curl -XPOST https://a", "GET"},
        {"curl -X PUT -F a=1 https://a", "PUT"},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.command)["method"], c.method) << c.command;
}

TEST(CurlParser, HeadersAuthAndBodies) {
    // One continuation ends in CRLF and the other is followed by a blank line. The options after
    // both must still belong to the same command.
    auto p = parsed(
        "curl 'https://api.example.com/items?x=1' \\\r\n  -H 'X-API-Key: k1' \\\n\n  -H 'Authorization: Token t' -u "
        "ann:pw --compressed -L -k -m 2.5");
    EXPECT_EQ(p["url"], "https://api.example.com/items?x=1");
    EXPECT_EQ(p["authType"], "basic");
    EXPECT_EQ(p["username"], "ann");
    EXPECT_EQ(p["password"], "pw");
    // The token is the Base64 form of "ann:pw", the same text that the Authorization test below
    // reads back into a user and a password.
    EXPECT_EQ(p["authToken"], "YW5uOnB3");
    // The X-API-Key header leaves the header map and fills the key fields, while -u decides
    // authType, so both can be present at once. The exact map compared next proves the move; its
    // Accept-Encoding entry is what --compressed adds.
    EXPECT_EQ(p["apiKeyName"], "X-API-Key");
    // A scheme that is neither Bearer nor Basic stays a header.
    EXPECT_EQ(p["headers"], json::parse(R"({"Accept-Encoding":"gzip, deflate, br","Authorization":"Token t"})"));
    EXPECT_EQ(p["maxTime"], 2.5);
    EXPECT_TRUE(p["followRedirects"].get<bool>() && p["insecure"].get<bool>());

    // With no Content-Type given, a body that is JSON supplies one and sets isJson. An explicit
    // Content-Type, as in the command after this, wins over the look of the body, and isJson is
    // then left out instead of being written as false.
    p = parsed(R"(curl https://a -d '{"a":1}')");
    EXPECT_EQ(p["headers"]["Content-Type"], "application/json");
    EXPECT_EQ(p["isJson"], true);
    p = parsed(R"(curl https://a -H 'Content-Type: application/x-www-form-urlencoded' -d '{"a":1}')");
    EXPECT_FALSE(p.contains("isJson"));
    // How repeated -d options combine depends on their text: two key=value pieces are joined with
    // "&", two pieces of plain text with a line break, and a JSON object that follows a pair
    // stands alone as the body.
    EXPECT_EQ(parsed("curl https://a -d a=1 -d b=2")["body"], "a=1&b=2");
    EXPECT_EQ(parsed("curl https://a -d hello -d world")["body"], "hello\nworld");
    EXPECT_EQ(parsed(R"(curl https://a -d a=1 -d '{"b":2}')")["body"], R"({"b":2})");
    // A formData entry is itself a JSON text inside a string, so this comparison is on characters
    // and the order of the keys matters.
    EXPECT_EQ(parsed("curl -F 'doc=@report.pdf;type=application/pdf' https://a")["formData"][0],
              R"({"contentType":"application/pdf","isFile":true,"key":"doc","value":"report.pdf"})");
    // curl takes a -b value without an equals sign as the name of a cookie file, so there is no
    // cookie text to record.
    EXPECT_FALSE(parsed("curl -b cookies.txt https://a").contains("cookies"));
    // A time that is not a number is dropped and the rest of the command is still accepted.
    EXPECT_FALSE(parsed("curl -m soon https://a").contains("maxTime"));
    // Without a colon there is no password, which is different from an empty one: the key must be
    // absent.
    EXPECT_EQ(parsed("curl -u ann https://a").contains("password"), false);
}

TEST(CurlParser, AuthorizationSchemesAreComparedWithoutCase) {
    // A header becomes the auth only if its scheme is Bearer or Basic and its credentials can be
    // read. "Bearer" with no token and a Basic value that is not Base64 therefore stay headers,
    // with authType "none", and their text is kept unchanged.
    const struct {
        const char* header;
        const char* authType;
        const char* kept;  // the header as it stays, or nullptr when it became the auth
    } cases[] = {
        {"Authorization: bearer x", "bearer", nullptr},
        {"Authorization: BEARER  x ", "bearer", nullptr},
        {"Authorization: basic YW5uOnB3", "basic", nullptr},
        {"Authorization: Token abc", "none", "Token abc"},
        {"Authorization: Digest username=\"a\"", "none", "Digest username=\"a\""},
        {"Authorization: Basic not-base64!", "none", "Basic not-base64!"},
        {"Authorization: Bearer", "none", "Bearer"},
    };
    for (const auto& c : cases) {
        const auto p = parsed(std::string("curl https://a -H '") + c.header + "'");
        EXPECT_EQ(p["authType"], c.authType) << c.header;
        // The value is const here, and indexing a const nlohmann object needs the key to exist.
        // The negative branch thus relies on "headers" being written even when the only header has
        // become the auth.
        if (c.kept)
            EXPECT_EQ(p["headers"]["Authorization"], c.kept) << c.header;
        else
            EXPECT_FALSE(p["headers"].contains("Authorization")) << c.header;
    }
    const auto basic = parsed("curl https://a -H 'Authorization: Basic YW5uOnB3'");
    EXPECT_EQ(basic["username"], "ann");
    EXPECT_EQ(basic["password"], "pw");
    // The header's name is matched without regard to case as well, not just the scheme.
    EXPECT_EQ(parsed("curl https://a -H 'authorization: bearer x'")["authToken"], "x");
}

// The scheme curl answers the server's challenge with: "--digest" and "--ntlm" on either side of
// "-u" (the last scheme flag wins, as in curl), the NTLM domain before a backslash; "--basic" and
// "--anyauth", which no one scheme of a request stands for, leave the user as Basic.
TEST(CurlParser, TheUsersSchemeFlagsAreRead) {
    // Every row has a user, because a scheme flag alone gives no credentials to test. The
    // "--digest --basic" row shows the last flag winning: it ends as basic, although digest came
    // first.
    const struct {
        const char* command;
        const char* authType;
        const char* username;
        const char* domain;  // nullptr: none
    } cases[] = {
        {"curl --digest -u ann:pw https://a", "digest", "ann", nullptr},
        {"curl -u ann:pw https://a --digest", "digest", "ann", nullptr},
        {"curl --ntlm -u 'CORP\\ann:pw' https://a", "ntlm", "ann", "CORP"},
        {"curl --ntlm --user ann:pw https://a", "ntlm", "ann", nullptr},
        {"curl --digest --basic -u ann:pw https://a", "basic", "ann", nullptr},
        {"curl --anyauth -u ann:pw https://a", "basic", "ann", nullptr},
        {"curl -u ann:pw https://a", "basic", "ann", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto p = parsed(c.command);
        EXPECT_EQ(p["authType"], c.authType);
        EXPECT_EQ(p["username"], c.username);
        EXPECT_EQ(p["password"], "pw");
        // The user "CORP\ann:pw" is split at the backslash and at the colon into domain CORP,
        // username ann and password pw. Without a backslash the domain key must be missing, not
        // empty.
        EXPECT_EQ(p.contains("domain"), c.domain != nullptr);
        if (c.domain) {
            EXPECT_EQ(p["domain"], c.domain);
        }
        // Only Basic sends the credentials as they stand; the handshakes send nothing unasked.
        EXPECT_EQ(p.contains("authToken"), std::string(c.authType) == "basic");
    }
    // A header's Bearer token takes no scheme flag.
    EXPECT_EQ(parsed("curl --digest -H 'Authorization: Bearer t' https://a")["authType"], "bearer");
}

TEST(CurlParser, HeadersThatCannotGoOnTheWireAreDropped) {
    // Between single quotes the backslash and the carriage return after it belong to the value, so
    // they are no line continuation. A carriage return cannot stand in a header value, nor a space
    // in a header name; only "Good" is left.
    const auto p = parsed("curl https://a -H 'X-A: 1\\\rInjected: yes' -H 'Bad Name: 2' -H 'Good: 3'");
    EXPECT_EQ(p["headers"], json::parse(R"({"Good":"3"})"));
}

TEST(CurlParser, TokenizerQuotesAndErrors) {
    // As the shell reads words: quoted parts join what is around them, a backslash is itself
    // between single quotes and escapes only $ ` " \ between double quotes.
    EXPECT_EQ(*tokenize(R"('a b'c'd e' "x\"y" 'it'\''s' '' 'C:\temp\n' "a\b \\ \$" a\ b)"),
              (std::vector<std::string>{"a bcd e", "x\"y", "it's", "", "C:\\temp\\n", "a\\b \\ $", "a b"}));
    // The message names the kind of quote that was left open, so the three forms ', " and $' have
    // to be told apart when the end of the text is reached.
    EXPECT_EQ(tokenize("'unclosed rest").error(), "unclosed ' quote in curl command");
    // The inner quotes are escaped with backslashes, so none of them closes the one that opened
    // the word, and the text runs out.
    EXPECT_EQ(ParseCurl(R"(curl https://a -d "{\"a\":1)").error(), "unclosed \" quote in curl command");
    EXPECT_EQ(ParseCurl("curl https://a -d $'x").error(), "unclosed $' quote in curl command");
    for (const char* empty : {"curl", "", "  \n ", "CURL"}) EXPECT_EQ(ParseCurl(empty).error(), "empty curl command");
    // The app takes "curl" in any case, followed by any white space, for a pasted command: the
    // word is the command's, never its URL.
    for (const char* pasted : {"CURL https://a/x", "Curl https://a/x", "curl\thttps://a/x", "https://a/x"})
        EXPECT_EQ(parsed(pasted)["url"], "https://a/x") << pasted;
    EXPECT_EQ(ParseCurl("curl -X POST").error(), "no URL found in curl command");
    // The first bare word is the URL; a second one neither replaces it nor makes the command fail.
    EXPECT_EQ(parsed("curl first second")["url"], "first");
    EXPECT_EQ(parsed("curl -x http://proxy https://target")["url"], "http://proxy");
}

// What a browser's "Copy as cURL" writes for a body with quotes, breaks and non-ASCII text.
// The socket a command goes through is not its URL; the one-slash URL docker examples use is
// read as curl reads it.
TEST(CurlParser, AUnixSocketIsKeptApartFromTheUrl) {
    // The one-slash row gains its second slash, which makes v1.24 the host and /containers/json
    // the path. A socket's path and an abstract socket's name are stored under the same key.
    const struct {
        const char* command;
        const char* url;
        const char* socket;
    } cases[] = {
        {"curl --unix-socket /var/run/docker.sock http:/v1.24/containers/json", "http://v1.24/containers/json",
         "/var/run/docker.sock"},
        {"curl --abstract-unix-socket tolvo http://localhost/ping", "http://localhost/ping", "tolvo"},
        {"curl http://localhost/ping", "http://localhost/ping", nullptr},
    };
    for (const auto& c : cases) {
        const auto p = parsed(c.command);
        EXPECT_EQ(p["url"], c.url) << c.command;
        if (c.socket)
            EXPECT_EQ(p["unixSocket"], c.socket) << c.command;
        else
            EXPECT_FALSE(p.contains("unixSocket")) << c.command;
    }
}

TEST(CurlParser, ReadsAnsiCQuotingWithItsEscapes) {
    // The words are raw strings so that the tokenizer receives the backslashes itself, while the
    // expected texts are ordinary literals already resolved by C++. For example \x41 and \101 both
    // give "A", \cA gives byte 1, and the unknown \z keeps its backslash.
    const struct {
        const char* word;
        const char* text;
    } cases[] = {
        {R"($'{"a":"it\'s"}')", R"({"a":"it's"})"},
        {R"($'line1\nline2\ttab\r')", "line1\nline2\ttab\r"},
        {R"($'\u00e9\u0021 \x41\101 \\ \"q\"')", "\u00e9! AA \\ \"q\""},
        {R"($'\U0001F600')", "\U0001F600"},
        {R"($'\e[0m\cA')", "\x1b[0m\x01"},
        {R"($'keep \z')", "keep \\z"},
        {R"(pre$'mid'post)", "premidpost"},
    };
    for (const auto& c : cases) {
        const auto words = tokenize(c.word);
        // This has to be an ASSERT: the next line dereferences the result, which is undefined for
        // an expected that holds an error.
        ASSERT_TRUE(words.has_value()) << c.word << ": " << words.error();
        EXPECT_EQ(words->front(), c.text) << c.word;
    }
    // In $'...' the sequence \' is a quote inside the word, whereas in a plain single-quoted word
    // that quote would end it. The name O'Brien depends on this difference.
    const auto p = parsed(R"(curl 'https://a/x' -H $'X-Note: caf\u00e9' --data-raw $'{"name":"O\'Brien"}')");
    EXPECT_EQ(p["body"], R"({"name":"O'Brien"})");
    EXPECT_EQ(p["headers"]["X-Note"], "caf\u00e9");
}

TEST(CurlParser, AByteOrderMarkBeforeTheCommandIsSkipped) {
    // These three bytes are the UTF-8 byte order mark. The command parser, the detector and the
    // file parser are tried separately, since a file that is detected but then not parsed would be
    // of no use.
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(parsed(bom + "curl https://a/x")["url"], "https://a/x");
    EXPECT_TRUE(FormatDetector::isCurlFile(bom + "curl https://a/x\n"));
    EXPECT_EQ(*FormatDetector().Detect(bom + "curl https://a/x\n"), "curl");
    const auto file = CurlFileParser().Parse(bom + "curl https://a/x\ncurl https://a/y\n");
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(file->Collection->Items.size(), 2u);
}

TEST(CurlExporter, QuotesWordsAndFormatsPretty) {
    CurlExportRequest r;
    r.URL = "https://a.example/x";
    // GET is curl's default, so no -X is written for it.
    r.Method = "GET";
    EXPECT_EQ(ExportCurl(r).Curl, "curl 'https://a.example/x'");
    // The colon is what got the previous URL quoted: dots and slashes, as here, need no quotes.
    // The same rule puts quotes around ann:pw in the auth test.
    r.URL = "example.com/x";
    EXPECT_EQ(ExportCurl(r).Curl, "curl example.com/x");
    // Methods are case-sensitive, so only the exact spelling "GET" counts as the default and "get"
    // has to be spelled out.
    r.Method = "get";
    EXPECT_EQ(ExportCurl(r).Curl, "curl -X get example.com/x");
    r.Method = "POST";
    r.Headers = {{"Accept", "*/*"}};
    r.Body = "it's";
    // Only the first flag is set, the one that puts each option on a line of its own.
    const CurlExportFlags pretty{true, false, false};
    EXPECT_EQ(ExportCurl(r, &pretty).Curl,
              "curl \\\n  -X POST \\\n  -H 'Accept: */*' \\\n  -d 'it'\\''s' \\\n  example.com/x");
    // Without options there is nothing to break up, so pretty output stays on one line. An empty
    // method writes no -X either.
    CurlExportRequest minimal;
    minimal.URL = "x";
    EXPECT_EQ(ExportCurl(minimal, &pretty).Curl, "curl x");
}

TEST(CurlExporter, AMethodThatCarriesABodySaysItHasNoneAsARunSendsIt) {
    CurlExportRequest r;
    r.URL = "example.com/x";
    // The method is compared without case to decide whether a body is expected, but is written as
    // it was given.
    for (const char* method : {"POST", "put", "PATCH"}) {
        r.Method = method;
        EXPECT_EQ(ExportCurl(r).Curl, std::string("curl -X ") + method + " -H 'Content-Length: 0' example.com/x");
    }
    r.Method = "DELETE";
    EXPECT_EQ(ExportCurl(r).Curl, "curl -X DELETE example.com/x");
    r.Method = "POST";
    // A length the caller already set, in whatever case, must not be followed by a second one.
    r.Headers = {{"content-length", "0"}};
    EXPECT_EQ(ExportCurl(r).Curl, "curl -X POST -H 'content-length: 0' example.com/x");
}

TEST(CurlExporter, NeutralisesMethodsUrlsAndLineBreaks) {
    // Each field holds text that the shell or curl could take for something else. The method is
    // quoted because of its ";" and spaces, the carriage return stays inside the quotes, and "--"
    // ends the options so that a URL with a leading dash is not read as one.
    CurlExportRequest r;
    r.Method = "POST;rm -rf ~";
    r.URL = "-o/tmp/owned";
    r.Body = "a\rb";
    EXPECT_EQ(ExportCurl(r).Curl, "curl -X 'POST;rm -rf ~' -d 'a\rb' -- -o/tmp/owned");
}

TEST(CurlExporter, AuthAndFormParts) {
    // The rows below fill CurlExportAuth by position, so adding or moving a member shifts them.
    // After the type come the bearer token, user and password; the fifth is a ready Authorization
    // value, and the last two are the API key's value and its place.
    const auto curl = [](CurlExportAuth auth) {
        CurlExportRequest r;
        r.URL = "u";
        r.Auth = auth;
        return ExportCurl(r).Curl;
    };
    // A key for the query adds nothing when it has no name. With the place left empty the key goes
    // into a header, and there a missing name falls back to X-API-Key.
    EXPECT_EQ(curl({"apikey", "", "", "", "", "", "v", "query"}), "curl u");
    EXPECT_EQ(curl({"apikey", "", "", "", "", "", "v", ""}), "curl -H 'X-API-Key: v' u");
    EXPECT_EQ(curl({"basic", "", "", "", "Basic abc", "", "", ""}), "curl -H 'Authorization: Basic abc' u");
    EXPECT_EQ(curl({"basic", "", "", "", "", "", "", ""}), "curl u");
    // Digest answers a challenge from the server, so no finished header can be written; the
    // credentials are handed to curl instead.
    EXPECT_EQ(curl({"digest", "", "ann", "pw", "", "", "", ""}), "curl --digest -u 'ann:pw' u");
    EXPECT_EQ(curl({"bearer", "t", "", "", "", "", "", ""}), "curl -H 'Authorization: Bearer t' u");

    CurlExportRequest form;
    form.URL = "u";
    form.BodyType = "formData";
    // The last member says whether the field is enabled: "a" is false and is missing from the
    // command. No -X is needed, as -F already makes curl send a POST.
    form.FormData = {{"a", "1", "text", false}, {"b", "2", "", false}, {"f", "x.png", "file", true}};
    EXPECT_EQ(ExportCurl(form).Curl, "curl -F b=2 -F f=@x.png u");
    // Values curl would read as files are sent as written; a GET with a body stays a GET.
    form.FormData = {{"a", "@/etc/passwd", "text", true}, {"b", "<notes.txt", "", true}, {"c", "x@y", "", true}};
    // Only a leading "@" or "<" has a meaning for -F, so x@y keeps the short option.
    EXPECT_EQ(ExportCurl(form).Curl, "curl --form-string a=@/etc/passwd --form-string 'b=<notes.txt' -F c=x@y u");
    CurlExportRequest text;
    text.URL = "u";
    // The method must be written out here, because a data option alone would make curl send a
    // POST.
    text.Method = "GET";
    text.Body = "@/etc/passwd";
    EXPECT_EQ(ExportCurl(text).Curl, "curl -X GET --data-raw @/etc/passwd u");
    text.BodyType = "binary";
    EXPECT_EQ(ExportCurl(text).Curl, "curl -X GET --data-binary @/etc/passwd u");
    EXPECT_EQ(ParseCurlExportRequest(R"({"url":""})").error(), "URL is required");
    // Only the start is compared, since the rest is the JSON library's own wording.
    EXPECT_TRUE(ParseCurlExportRequest("not json").error().starts_with("invalid request: "));
    EXPECT_EQ(ParseCurlExportRequest(R"({"url":"u"})")->Method, "GET");
}

TEST(CurlFile, SplitsCommandsAndNamesRequests) {
    // Line breaks, "&&" and ";" separate commands, but not within quotes, so 'f;g' stays whole.
    // Pieces that do not start with curl, such as "echo x", are left out.
    EXPECT_EQ(splitCurlCommands("curl a && curl b\necho x && curl c\ncurl d; curl e\ncurl 'f;g'\n"),
              (std::vector<std::string>{"curl a", "curl b", "curl c", "curl d", "curl e", "curl 'f;g'"}));
    // A comment line between continued lines is removed without ending the command. The doubled
    // spaces in the result are harmless, as words are separated by runs of white space.
    EXPECT_EQ(splitCurlCommands("curl -X POST \\\n# note\n  -d x \\\n  https://h/p\n"),
              (std::vector<std::string>{"curl -X POST  -d x  https://h/p"}));
    EXPECT_EQ(splitCurlCommands("curl https://h \\"), (std::vector<std::string>{"curl https://h"}));
    // A quoted body over several lines stays in its command, line breaks and "#" lines included.
    EXPECT_EQ(splitCurlCommands("curl -d '{\n  \"a\": 1,\n# not a comment\n}' https://h\ncurl https://i\n"),
              (std::vector<std::string>{"curl -d '{\n  \"a\": 1,\n# not a comment\n}' https://h", "curl https://i"}));
    // The quote state has to be followed through '\'' exactly: the first quote closes, the escaped
    // one is literal and the third opens again. Losing count would pull the next line's command
    // into this one.
    EXPECT_EQ(splitCurlCommands("curl -d 'it'\\''s' https://h\ncurl https://i\n"),
              (std::vector<std::string>{"curl -d 'it'\\''s' https://h", "curl https://i"}));
    // A backslash between single quotes escapes nothing: the quote after it ends the quote.
    EXPECT_EQ(splitCurlCommands("curl -d 'C:\\' https://h\ncurl https://i\n"),
              (std::vector<std::string>{"curl -d 'C:\\' https://h", "curl https://i"}));
    // The name is the last path segment without query and extension, with a capital first letter:
    // users.json?x=1 becomes "Users". Only a URL without a path uses the index, counted from one,
    // so 0 gives "Request 1".
    EXPECT_EQ(deriveRequestName("https://h/api/users.json?x=1", "GET", 0), "GET Users");
    EXPECT_EQ(deriveRequestName("https://h", "GET", 0), "GET Request 1");
    EXPECT_EQ(deriveRequestName("https://h/orders/", "POST", 3), "POST Orders");

    // A command that fails becomes a warning and the others are still imported. It keeps its place
    // in the count, which is why the request that follows it is "Request 2".
    const auto r = CurlFileParser().Parse("curl -X POST\ncurl https://h\n");
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->Warnings.size(), 1u);
    EXPECT_EQ(r->Warnings[0].Entity, "curl command #1");
    EXPECT_EQ(r->Collection->Items.at(0).Name, "GET Request 2");
    // The two errors differ: here the file has no command at all, while in the next line there is
    // one but none could be parsed.
    EXPECT_EQ(CurlFileParser().Parse("# nothing\n").error(), "no curl commands found in file");
    EXPECT_EQ(CurlFileParser().Parse("curl -v\n").error(), "no valid curl commands found in file");
}

TEST(CurlCommands, ParseCurlAndExportCurlRoundTrip) {
    using convert_tests::cli;
    auto r = cli(
        {"parse-curl"},
        "curl -X POST 'https://api.example.com/v1/items' -H 'Content-Type: application/json' -d '{\"a\":\"<b>\"}'\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\n  \"url\": \"https://api.example.com/v1/items\",\n  \"method\": \"POST\",\n  \"headers\": {\n"
              "    \"Content-Type\": \"application/json\"\n  },\n  \"body\": \"{\\\"a\\\":\\\"\\u003cb\\u003e\\\"}\",\n"
              "  \"authType\": \"none\",\n  \"isJson\": true\n}\n");
    const auto p = json::parse(r.out);
    // Only four fields are passed on, without authType and isJson. The second parse has to work
    // these out again from the command for the final comparison to hold.
    json request = {{"method", p["method"]}, {"url", p["url"]}, {"headers", p["headers"]}, {"body", p["body"]}};
    r = cli({"export-curl"}, request.dump());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string curl = json::parse(r.out)["curl"];
    EXPECT_EQ(
        curl,
        "curl -X POST -H 'Content-Type: application/json' -d '{\"a\":\"<b>\"}' 'https://api.example.com/v1/items'");
    r = cli({"parse-curl"}, curl);
    EXPECT_EQ(json::parse(r.out), p);
}

TEST(CurlCommands, FormPartsAreReadAsCurlReadsThem) {
    using convert_tests::cli;
    // The directory must live until the commands have run, because a part written with "<" is read
    // from disk during parsing.
    tolvo::testkit::TempDir dir;
    const std::string story = dir.write("story.txt", "Once upon\na time").string();
    // The length is given because the second byte is zero; without it the string would end after
    // the first byte.
    const std::string raw = dir.write("raw.bin", std::string("\xff\x00\x01", 3)).string();
    const std::string storyCase = "-F 'story=<" + story + "'";
    const std::string rawCase = "-F 'raw=<" + raw + "'";
    const std::string rawParts = R"([{"isFile":true,"key":"raw","value":")" + raw + "\"}]";
    const struct {
        // The shell quotes are removed before curl's own reading of the part begins, and the inner
        // double quotes then protect "," and ";". So @"local,file" is one file, but @a.txt,b.txt
        // gives two fields with the same key.
        std::string option;
        std::string parts;  // the parsed command's form fields
    } cases[] = {
        // "<" sends the file's text as a plain part, without a file name: the field holds that text.
        {storyCase, R"([{"isFile":false,"key":"story","value":"Once upon\na time"}])"},
        // A file that is not text, or that is not there, stays the field's file.
        {rawCase, rawParts},
        {"-F 'story=<hugefile.txt'", R"([{"isFile":true,"key":"story","value":"hugefile.txt"}])"},
        {R"(-F 'file=@"local,file";filename="name;in;post"')",
         R"([{"fileName":"name;in;post","isFile":true,"key":"file","value":"local,file"}])"},
        {R"(-F 'colors="red; green; blue";type=text/x-myapp')",
         R"([{"contentType":"text/x-myapp","isFile":false,"key":"colors","value":"red; green; blue"}])"},
        {R"(-F "say=\"a \\\"quoted\\\" word\"")", R"([{"isFile":false,"key":"say","value":"a \"quoted\" word"}])"},
        {"-F 'pic=@photo.png;type=image/png'",
         R"([{"contentType":"image/png","isFile":true,"key":"pic","value":"photo.png"}])"},
        {"-F 'many=@a.txt,b.txt'",
         R"([{"isFile":true,"key":"many","value":"a.txt"},{"isFile":true,"key":"many","value":"b.txt"}])"},
        {"-F 'plain=one two  '", R"([{"isFile":false,"key":"plain","value":"one two"}])"},
        // --form-string takes the text as it stands.
        {"--form-string 'raw=@not;a=file'", R"([{"isFile":false,"key":"raw","value":"@not;a=file"}])"},
    };
    for (const auto& c : cases) {
        const auto r = cli({"parse-curl"}, "curl " + c.option + " https://api.test/upload");
        ASSERT_EQ(r.exitCode, 0) << c.option << ": " << r.err;
        // This local value hides the helper function of the same name inside the loop.
        const auto parsed = json::parse(r.out);
        json fields = json::array();
        // The entries are parsed again so that the comparison is by value and the order of keys
        // does not matter.
        for (const auto& f : parsed["formData"]) fields.push_back(json::parse(f.get<std::string>()));
        EXPECT_EQ(fields, json::parse(c.parts)) << c.option;
        EXPECT_EQ(parsed["method"], "POST");
    }
}

// An API key sent in the query is on the command, as Send puts it there: escaped, in place of a
// pair of its name. The command run by the real curl reaches the server with it, from a request
// given on standard input and from a request file with its environment.
TEST(CurlCommands, AnApiKeyInTheQueryIsOnTheCommand) {
    using convert_tests::cli;
    tolvo::testkit::EchoServer server;
    server.start();
    // Runs the exported command through the shell and returns the path and query the server
    // received. Earlier requests are cleared first, since the first recorded one is read; if
    // nothing arrived the result is empty and the caller's comparison fails.
    const auto sentTarget = [&](const std::string& out) {
        const std::string command = json::parse(out)["curl"];
        server.clearRequests();
        const auto ran = tolvo::testkit::runProcess({"/bin/sh", "-c", command + " > /dev/null"});
        EXPECT_EQ(ran.exitCode, 0) << command << "\n" << ran.err;
        return server.requests().empty() ? std::string() : server.requests()[0].target;
    };
    // The URL already has an api_key. The exported one must replace "old" instead of standing
    // beside it, with the space as %20 and the slash as %2F.
    json request = {
        {"url", server.baseUrl() + "/items?page=1&api_key=old"},
        {"auth", {{"type", "apikey"}, {"apiKeyName", "api_key"}, {"apiKeyValue", "s e/c"}, {"apiKeyIn", "query"}}}};
    auto r = cli({"export-curl"}, request.dump());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(sentTarget(r.out), "/items?page=1&api_key=s%20e%2Fc");
    request["auth"]["apiKeyIn"] = "header";
    r = cli({"export-curl"}, request.dump());
    EXPECT_EQ(sentTarget(r.out), "/items?page=1&api_key=old");
    // This reads the request recorded by the sentTarget call above, so it has to come before
    // another call clears it.
    EXPECT_EQ(server.requests().at(0).header("api_key"), "s e/c");

    tolvo::testkit::TempDir dir;
    // A request file names things differently from the JSON on standard input: the place is
    // apiKeyLocation instead of apiKeyIn, and the settings are a JSON text inside the YAML. Both
    // placeholders are filled from the environment file.
    const auto file = dir.write("GET_items.yaml",
                                "id: \"1\"\nversion: 1\nname: Items\nmethod: GET\nurl: \"{{baseUrl}}/items\"\n"
                                "authType: apiKey\n"
                                "authConfigData: '{\"apiKeyName\":\"key\",\"apiKeyValue\":\"{{apiKey}}\","
                                "\"apiKeyLocation\":\"query\"}'\n");
    // The server's address is written into the file, so the server has to be started before this
    // point.
    const auto env = dir.write("dev.yaml",
                               "id: \"2\"\nversion: 1\nname: Dev\nvariables:\n"
                               "    - {key: baseUrl, value: \"" +
                                   server.baseUrl() +
                                   "\", type: default, enabled: true}\n"
                                   "    - {key: apiKey, value: k-1, type: default, enabled: true}\n");
    r = cli({"export-curl", "--file", file.string(), "--env", env.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(sentTarget(r.out), "/items?key=k-1");
}

TEST(CurlCommands, ErrorsAndExitCodes) {
    using convert_tests::cli;
    // Exit code 1 stands for input that cannot be used, 2 for a wrong flag and 0 for help. The
    // help text goes to the error stream too, so standard output is empty in all rows.
    const struct {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"parse-curl"}, "   \n", 1, "Error: empty curl command\n"},
        {{"parse-curl"}, "curl -X POST", 1, "Error: no URL found in curl command\n"},
        {{"export-curl"}, R"({"url":""})", 1, "Error: URL is required\n"},
        {{"export-curl"}, "{", 1, "Error: invalid request: "},
        {{"export-curl", "--pretty=maybe"}, "{}", 2, "invalid boolean value \"maybe\" for -pretty: parse error\n"},
        {{"export-curl", "-h"}, "", 0, "Usage of export-curl:\nInput: one request as JSON on standard input"},
    };
    for (const auto& c : cases) {
        const auto r = cli(c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.input;
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const auto pretty = cli({"export-curl", "--pretty", "--verbose"}, R"({"url":"https://x","method":"DELETE"})");
    EXPECT_EQ(json::parse(pretty.out)["curl"], "curl \\\n  -X DELETE \\\n  -v \\\n  'https://x'");
}

TEST(CurlCommands, ConvertsAFileOfCommands) {
    const auto r = convert_tests::cli({"convert", convert_tests::fixture("requests.curl")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Progress messages go to the error stream, which leaves standard output to the stream lines
    // parsed next.
    EXPECT_NE(r.err.find("Detected format: curl"), std::string::npos);
    const auto lines = convert_tests::streamLines(r.out);
    const auto requests = convert_tests::linesOfType(lines, "request");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["name"], "GET Users");
    EXPECT_EQ(requests[1]["data"]["bodyType"], "raw");
    EXPECT_EQ(requests[1]["data"]["bodyContentType"], "json");
    EXPECT_EQ(requests[1]["data"]["authType"], "bearer");
    // The auth settings are a JSON text within the JSON, so the order of its keys is part of what
    // is compared.
    EXPECT_EQ(requests[2]["data"]["authConfigData"], R"({"basicPassword":"pw","basicUsername":"ann"})");
}

}  // namespace
