#include <gtest/gtest.h>

#include "core/validation/input_sanitizer.h"
#include "core/validation/url_param_utils.h"

namespace tolvo {
namespace {

TEST(InputSanitizerTest, EmailsAndNames) {
    EXPECT_EQ(InputSanitizer::sanitizeEmail("  Ada.Lovelace @Example.COM "), "ada.lovelace@example.com");
    EXPECT_EQ(InputSanitizer::sanitizeEmail(""), "");
    EXPECT_EQ(InputSanitizer::sanitizeName("  Mary   O'Neil-Smith3 "), "Mary O'Neil-Smith");
    EXPECT_EQ(InputSanitizer::sanitizeName("Agent 007"), "Agent ");
    // Names keep the letters of every script.
    EXPECT_EQ(InputSanitizer::sanitizeName("  José   Müller "), "José Müller");
    EXPECT_EQ(InputSanitizer::sanitizeName("Łukasz Żółw; Дмитрий 李"), "Łukasz Żółw Дмитрий 李");
}

TEST(InputSanitizerTest, MaliciousPatterns) {
    for (const std::string& text :
         std::vector<std::string>{"a--b", "x;y", "../etc", "~root", "<SCRIPT>", "' or '", "javascript:alert(1)",
                                  "img onerror =x", "UNION  select", std::string("a\0b", 3)}) {
        EXPECT_TRUE(InputSanitizer::containsMaliciousPatterns(text)) << text;
    }
    for (const std::string text : {"", "plain words", "ada@example.com", "O'Neil"}) {
        EXPECT_FALSE(InputSanitizer::containsMaliciousPatterns(text)) << text;
    }
}

std::string rows(const std::vector<Param>& params) {
    std::string out;
    for (const auto& p : params) out += "[" + p.key + "=" + p.value + "]";
    return out;
}

TEST(UrlParamUtilsTest, ParamsFromPartialUrls) {
    struct Case {
        std::string url, rows;
    };
    const std::vector<Case> cases = {
        {"https://a.example/x", ""},
        {"https://a.example/x?", "[=]"},
        {"https://a.example/x?a=1&", "[a=1][=]"},
        {"https://a.example/x?a=1&&b", "[a=1][b=]"},
        {"?q=a%20b+c&k=x=y", "[q=a b+c][k=x=y]"},
        {"https://a.example/x?a=%zz", ""},
        {"https://a.example/x?a=caf\xc3\xa9", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(UrlParamUtils::extractParamsFromUrlIncludingPartial(c.url)), c.rows) << c.url;
    auto parsed = UrlParamUtils::extractParamsFromUrlIncludingPartial("?a=1");
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_TRUE(parsed[0].active);
    EXPECT_FALSE(parsed[0].id.empty());
}

TEST(UrlParamUtilsTest, BaseUrls) {
    struct Case {
        std::string url, base;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"HTTPS://API.Example.com:443/v1/users?x=1#top", "https://api.example.com/v1/users#top"},
        {"https://api.example.com:80/v1", "https://api.example.com:80/v1"},
        {"http://api.example.com:80/v1", "http://api.example.com/v1"},
        {"http://localhost:8080/a?b=c", "http://localhost:8080/a"},
        {"https://user:pw@api.example.com/a", "https://user:pw@api.example.com/a"},
        {"http://ann:p%40ss@127.0.0.1:9/a?x=1", "http://ann:p%40ss@127.0.0.1:9/a"},
        {"{{baseUrl}}/users?page=1", "{{baseUrl}}/users"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlParamUtils::extractBaseUrl(c.url), c.base) << c.url;
}

TEST(UrlParamUtilsTest, UrlFromBaseAndRows) {
    auto row = [](std::string k, std::string v, bool active = true) {
        Param p;
        p.key = std::move(k);
        p.value = std::move(v);
        p.active = active;
        return p;
    };
    struct Case {
        std::string base;
        std::vector<Param> params;
        std::string url;
    };
    const std::vector<Case> cases = {
        {"https://a.example:443/x", {row("q", "1")}, "https://a.example/x?q=1"},
        {"http://a.example:443/x", {row("q", "1")}, "http://a.example:443/x?q=1"},
        {"https://a.example/x?old=1#frag", {row(" q ", "a&b#c ")}, "https://a.example/x?q=a%26b%23c #frag"},
        {"{{host}}/x", {row("t", "{{a&b}}&")}, "{{host}}/x?t={{a&b}}%26"},
        {"https://a.example/x", {row("", "")}, "https://a.example/x?"},
        {"https://a.example/x", {row("q", "1", false)}, "https://a.example/x"},
        {"", {row("q", "1")}, "?q=1"},
        {"not a url", {row("q", "1")}, "not a url?q=1"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlParamUtils::constructUrlWithParams(c.base, c.params), c.url) << c.base;
}

}  // namespace
}  // namespace tolvo
