#include <gtest/gtest.h>

#include <random>

#include "core/validation/url_param_utils.h"

namespace tolvo {
namespace {

// A row as the text holds it: key=value, a flag as the key alone.
std::string pairs(const std::vector<Param>& params) {
    std::string out;
    for (const auto& p : params)
        out += "[" + p.key + (p.isFlag && p.value.empty() ? std::string() : "=" + p.value) + "]";
    return out;
}

Param row(std::string key, std::string value, bool active = true, bool isFlag = false) {
    Param p;
    p.key = std::move(key);
    p.value = std::move(value);
    p.active = active;
    p.isFlag = isFlag;
    return p;
}

TEST(UrlRoundTrip, TextSplitsIntoItsBaseAndRows) {
    struct Case {
        std::string text, base, rows;
    };
    const std::vector<Case> cases = {
        {"https://a.example/x", "https://a.example/x", ""},
        {"https://a.example/x?", "https://a.example/x", "[=]"},
        {"https://a.example/x?a=1&", "https://a.example/x", "[a=1][=]"},
        {"https://a.example/x?a=1&&b", "https://a.example/x", "[a=1][b]"},
        {"?q=a%20b+c&k=x=y", "", "[q=a b+c][k=x=y]"},
        // Text outside ASCII, typed or escaped, is UTF-8; other escapes stay as typed.
        {"http://127.0.0.1:9/echo?x=1&name=Zo\xC3\xAB", "http://127.0.0.1:9/echo", "[x=1][name=Zo\xC3\xAB]"},
        {"https://a.example/x?a=caf%C3%A9&b=%2B%26%3d", "https://a.example/x", "[a=caf\xC3\xA9][b=%2B%26%3d]"},
        {"https://a.example/x?a=%zz&b=100%&e=%E9", "https://a.example/x", "[a=%zz][b=100%][e=%E9]"},
        // Nothing of the address is dropped or rewritten.
        {"HTTP://bob:p%40w@Host.Example:80/p/q?a=1#frag", "HTTP://bob:p%40w@Host.Example:80/p/q#frag", "[a=1]"},
        {"https://h.example/p#frag?not=query", "https://h.example/p#frag?not=query", ""},
        {"{{baseUrl}}/users?token={{a&b=c}}&x={{y}}#{{f#g}}", "{{baseUrl}}/users#{{f#g}}",
         "[token={{a&b=c}}][x={{y}}]"},
        {"{{a?b}}/x?q=1", "{{a?b}}/x", "[q=1]"},
        {"http://h/echo?debug&x=&keep=1", "http://h/echo", "[debug][x=][keep=1]"},
        {"http://h/p?q={{pl", "http://h/p", "[q={{pl]"},
    };
    for (const auto& c : cases) {
        const auto parts = UrlParamUtils::split(c.text);
        EXPECT_EQ(parts.base, c.base) << c.text;
        EXPECT_EQ(pairs(parts.params), c.rows) << c.text;
        EXPECT_TRUE(std::ranges::all_of(parts.params, [](const Param& p) { return p.active && !p.id.empty(); }));
    }
}

TEST(UrlRoundTrip, RowsAndBaseMakeTheText) {
    struct Case {
        std::string base;
        std::vector<Param> params;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"https://a.example:443/x", {row("q", "1")}, "https://a.example:443/x?q=1"},
        {"https://u:p@a.example/x#frag",
         {row(" q ", "a&b#c "), row("k=1", "v")},
         "https://u:p@a.example/x? q =a%26b%23c &k%3D1=v#frag"},
        {"https://a.example/x?old=1", {row("q", "1")}, "https://a.example/x?old=1&q=1"},
        {"{{host}}/x", {row("t", "{{a&b}}&")}, "{{host}}/x?t={{a&b}}%26"},
        {"https://a.example/x",
         {row("debug", "", true, true), row("x", ""), row("keep", "1")},
         "https://a.example/x?debug&x=&keep=1"},
        // A flag that got a value is a pair again.
        {"https://a.example/x", {row("debug", "1", true, true)}, "https://a.example/x?debug=1"},
        {"https://a.example/x", {row("", "")}, "https://a.example/x?"},
        {"https://a.example/x#f", {row("", "")}, "https://a.example/x?#f"},
        {"https://a.example/x", {row("q", "1", false)}, "https://a.example/x"},
        {"https://a.example/x", {row("a", "1"), row("a", "2")}, "https://a.example/x?a=1&a=2"},
        {"", {row("q", "1")}, "?q=1"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlParamUtils::constructUrlWithParams(c.base, c.params), c.text) << c.base;
}

TEST(UrlRoundTrip, TheWireGetsTheTextWithOnlyIllegalBytesEscaped) {
    struct Case {
        std::string base;
        std::vector<Param> params;
        std::string url;
    };
    const std::vector<Case> cases = {
        {"http://h/p",
         {row("name", "Zo\xC3\xAB"), row("sp", "a b"), row("pct", "100%"), row("esc", "%41"), row("plus", "a+b"),
          row("amp", "a&b"), row("f", "", true, true), row("e", "")},
         "http://h/p?name=Zo%C3%AB&sp=a%20b&pct=100%25&esc=%41&plus=a+b&amp=a%26b&f&e="},
        {"http://h/p", {row("", "")}, "http://h/p"},
        {"http://h/p?own=a b", {}, "http://h/p?own=a%20b"},
        {"http://h/p?own=1", {row("t", "{{x}}")}, "http://h/p?own=1&t=%7B%7Bx%7D%7D"},
        {"http://h/p#frag", {row("a", "\"<>|")}, "http://h/p?a=%22%3C%3E%7C#frag"},
        // The path the same way; scheme, credentials, host and port as they are.
        {"http://h/env/a%20b/c/end", {}, "http://h/env/a%20b/c/end"},
        {"http://u:p@h:8080/caf\xC3\xA9/100%/%41/a%2Fb/x|y",
         {row("q", "1")},
         "http://u:p@h:8080/caf%C3%A9/100%25/%41/a%2Fb/x%7Cy?q=1"},
        {"http://[::1]:9/p", {}, "http://[::1]:9/p"},
        {"h.example/\"x\"", {}, "h.example/%22x%22"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlParamUtils::sendUrl(c.base, c.params), c.url) << c.base;
}

// What the user typed loses its blanks and invisible characters, but for a space inside the path,
// which goes as "%20" (dropped, it would name another resource); a value put into the text keeps
// them as escapes, so that cleaning the resolved text leaves it whole.
TEST(UrlRoundTrip, CleaningTakesOutTypedBlanksAndValuesKeepTheirsAsEscapes) {
    const std::string typed =
        " http://h/a b\t/\xE2\x80\x8Bp\xC2\xA0?q=\xEF\xBB\xBF"
        "1\n";
    EXPECT_EQ(cleanUrlText(typed), "http://h/a%20b/p?q=1");
    for (const auto& [text, clean] : std::vector<std::pair<std::string, std::string>>{
             {"http://h/seg/a%2Fb/c d", "http://h/seg/a%2Fb/c%20d"},
             {"h.example/x y#f g", "h.example/x%20y#fg"},
             {"http://h ost/p", "http://host/p"},
             {"http://h?x=/y z", "http://h?x=/yz"},
             {"  http://h/p  ", "http://h/p"},
         })
        EXPECT_EQ(cleanUrlText(text), clean) << text;
    EXPECT_EQ(queryTextOfValue("x&y=z+w v"), "x&y=z%2Bw v");
    const std::vector<std::pair<std::string, std::string>> values{
        {"a b/c", "a%20b/c"},
        {"x\ty\r\n", "x%09y%0D%0A"},
        {"nb\xC2\xA0sp\xE2\x80\x8D", "nb%C2%A0sp%E2%80%8D"},
        {"caf\xC3\xA9?q=1&r=%41#f", "caf\xC3\xA9?q=1&r=%41#f"},
        {"{{next}}", "{{next}}"},
        {"", ""},
    };
    for (const auto& [value, text] : values) {
        EXPECT_EQ(urlTextOfValue(value), text) << value;
        EXPECT_EQ(cleanUrlText(urlTextOfValue(value)), text) << value;
    }
}

TEST(UrlRoundTrip, AnEditOfTheTextReplacesTheRowsThatAreOnAndKeepsTheOthers) {
    Param a = row("a", "1"), off = row("b", "2", false), c = row("c", "3");
    a.order = 1;
    off.order = 2;
    c.order = 3;
    const auto parsed = UrlParamUtils::split("http://h/p?x=9&y&z=").params;
    const auto rows = UrlParamUtils::rowsAfterTextEdit({a, off, c}, parsed);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(pairs(rows), "[x=9][b=2][y][z=]");
    EXPECT_EQ(rows[0].id, a.id);
    EXPECT_EQ(rows[0].order, 1);
    EXPECT_EQ(rows[1], off);
    EXPECT_EQ(rows[2].id, c.id);
    EXPECT_EQ(rows[3].id, parsed[2].id);
    // A text without a query leaves only the rows it never showed.
    EXPECT_EQ(UrlParamUtils::rowsAfterTextEdit({a, off, c}, {}), std::vector<Param>{off});
}

TEST(UrlRoundTrip, AQueryLeftInTheUrlBecomesTheRows) {
    RequestData pasted{.url = "http://h/p?a=1&b=two#f", .method = "GET"};
    auto moved = UrlParamUtils::withQueryAsParams(pasted);
    EXPECT_EQ(moved.url, "http://h/p#f");
    EXPECT_EQ(pairs(moved.params), "[a=1][b=two]");
    // Rows that already are the query are not doubled; other rows follow it.
    pasted.params = {row("a", "1"), row("b", "two")};
    EXPECT_EQ(pairs(UrlParamUtils::withQueryAsParams(pasted).params), "[a=1][b=two]");
    pasted.params = {row("c", "3")};
    EXPECT_EQ(pairs(UrlParamUtils::withQueryAsParams(pasted).params), "[a=1][b=two][c=3]");
    const RequestData plain{.url = "{{base}}/p", .params = {row("c", "3")}};
    EXPECT_EQ(UrlParamUtils::withQueryAsParams(plain), plain);
}

// Generated addresses and rows: the text keeps the address, the rows in order, and the wire gets
// what the text shows.
TEST(UrlRoundTrip, GeneratedUrlsSurviveTextToRowsToText) {
    std::mt19937 random(20240611);
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(1, 100)(random) <= percent; };
    const std::vector<std::string> plainPieces{"a",
                                               "Z",
                                               "0",
                                               "-",
                                               "_",
                                               ".",
                                               "~",
                                               " ",
                                               "+",
                                               "/",
                                               ":",
                                               "@",
                                               "!",
                                               "'",
                                               "\xC3\xAB",
                                               "\xE2\x82\xAC",
                                               "\xF0\x9F\x98\x80",
                                               "{{v}}",
                                               "{{a b}}",
                                               "?",
                                               ";",
                                               ","};
    std::vector<std::string> anyPieces = plainPieces;
    for (const char* piece : {"&", "#", "=", "%", "%20", "%2F", "%C3%A9", "%zz", "{{x&y}}", "{{"})
        anyPieces.push_back(piece);
    const auto text = [&](const std::vector<std::string>& from, int most) {
        std::string out;
        const int n = std::uniform_int_distribution<int>(0, most)(random);
        for (int i = 0; i < n; ++i) out += pick(from);
        return out;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string base = pick({"http://", "https://", "HTTP://", "", "{{baseUrl}}"});
        if (base != "{{baseUrl}}") {
            if (chance(30)) base += pick({"bob:pw@", "u%40x:p@", "user@"});
            base += pick({"127.0.0.1", "api.example.com", "[::1]", "Host.Example", "{{host}}"});
            if (chance(50)) base += pick({":80", ":443", ":8080", ":{{port}}"});
        }
        base += pick({"", "/", "/v1/users", "/a%20b/c", "/caf\xC3\xA9"});
        if (chance(30)) base += pick({"#top", "#", "#{{frag}}"});
        const bool exact = chance(50);
        std::vector<Param> rows;
        const int count = std::uniform_int_distribution<int>(0, 5)(random);
        for (int i = 0; i < count; ++i) {
            Param p = row(text(exact ? plainPieces : anyPieces, 3), text(exact ? plainPieces : anyPieces, 4),
                          chance(85), chance(30));
            if (exact) p.key = "k" + std::to_string(i) + p.key + "k";  // no blank keys, nothing trimmed
            // A key that reads as blank from the text ("%20") is a row the text cannot hold.
            if (UrlParamUtils::split("?" + UrlParamUtils::encodeQueryComponent(p.key, true) + "=")
                    .params.front()
                    .key.find_first_not_of(" \t") == std::string::npos)
                p.key = "k" + p.key;
            rows.push_back(std::move(p));
        }
        const std::string shown = UrlParamUtils::constructUrlWithParams(base, rows);
        const auto parts = UrlParamUtils::split(shown);
        const std::string context = "base " + base + " text " + shown;
        EXPECT_EQ(parts.base, base) << context;
        EXPECT_EQ(UrlParamUtils::sendUrl(parts.base, parts.params), UrlParamUtils::sendUrl(base, rows)) << context;
        const std::string again = UrlParamUtils::constructUrlWithParams(parts.base, parts.params);
        EXPECT_EQ(
            UrlParamUtils::constructUrlWithParams(UrlParamUtils::split(again).base, UrlParamUtils::split(again).params),
            again)
            << context;
        if (!exact) continue;
        std::vector<Param> on;
        for (const auto& p : rows)
            if (p.active) on.push_back(p);
        ASSERT_EQ(parts.params.size(), on.size()) << context;
        for (std::size_t i = 0; i < on.size(); ++i) {
            EXPECT_EQ(parts.params[i].key, on[i].key) << context;
            EXPECT_EQ(parts.params[i].value, on[i].value) << context;
            EXPECT_EQ(parts.params[i].isFlag, on[i].isFlag && on[i].value.empty()) << context;
        }
        if (testing::Test::HasFailure()) break;
    }
}

}  // namespace
}  // namespace tolvo
