/*
 * Holds the cookie validators to the exact wording and order of their errors and warnings. The
 * name, value and domain rules run over tables of cases; paths, security attributes and expiry are
 * checked one call at a time. Errors make a result invalid, warnings do not. Later tests send
 * whole cookies through validateCookie, which joins the findings of the single checks and sums
 * them up in one sentence. The simple service at the end judges a cookie by its name and tidies
 * the other fields.
 */
#include "core/cookies/cookie_validation_service.h"
#include "jar_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tolvo {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testkit::cookie;

// The first flag turns on the checks for dangerous characters and suspicious patterns in values,
// as the value cases show with the second held at false. With both off, even localhost passes as a
// domain. The two objects are const and shared by the tests below.
const CookieValidationService strict{true, true};
const CookieValidationService lenient{false, false};

TEST(CookieValidation, NameRules) {
    // 255 characters are the last accepted length. A tab breaks two rules and is reported twice, a
    // space just once. For "a=b;" the semicolon is reported before the equals sign although it
    // stands later, so errors follow the validator's own order of characters and not their place
    // in the name.
    struct Case {
        std::string name;
        std::vector<std::string> errors;
    } cases[] = {
        {"sid", {}},
        {"", {"Cookie name cannot be empty"}},
        {std::string(255, 'n'), {}},
        {std::string(256, 'n'), {"Cookie name exceeds maximum length (255)"}},
        {"a b", {"Cookie name contains forbidden character: \" \""}},
        {"a\tb",
         {"Cookie name contains forbidden character: \"\t\"", "Cookie name contains invalid character at position 1"}},
        {"é", {"Cookie name contains invalid character at position 0"}},  // one UTF-16 unit
        {"a=b;",
         {"Cookie name contains forbidden character: \";\"", "Cookie name contains forbidden character: \"=\""}},
    };
    for (const auto& c : cases) EXPECT_EQ(lenient.validateCookieName(c.name).errors, c.errors) << c.name;
}

TEST(CookieValidation, ValueRules) {
    // 4096 characters still pass and 4097 do not. The literal "a\\0" is three characters: a, a
    // backslash and the digit 0. It is reported once for the backslash and once for the pair, both
    // with the code of the backslash, U+005C. "ALERT (1)" shows that patterns ignore case.
    struct Case {
        std::string value;
        // Decides whether "a b" is an error or passes without a remark. Length, control characters
        // and quoting are also checked when this is false.
        bool strictMode;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    } cases[] = {
        {"", true, {}, {}},
        {std::string(4096, 'v'), false, {}, {}},
        {std::string(4097, 'v'), false, {"Cookie value exceeds maximum length (4096)"}, {}},
        {"a b", true, {"Cookie value contains dangerous character: \" \" (U+0020)"}, {}},
        {"a b", false, {}, {}},
        {"a\tb", true, {"Cookie value contains dangerous character: \"\t\" (U+0009)"}, {}},
        {"a\\0",
         true,
         {"Cookie value contains dangerous character: \"\\\" (U+005C)",
          "Cookie value contains dangerous character: \"\\0\" (U+005C)"},
         {}},
        {"javascript:x", true, {"Cookie value matches suspicious pattern (potential XSS): javascript:"}, {}},
        {"ALERT (1)",
         true,
         {"Cookie value contains dangerous character: \" \" (U+0020)",
          "Cookie value matches suspicious pattern (potential XSS): alert\\s*\\("},
         {}},
        {std::string("a\x01", 2), false, {}, {"Cookie value contains control character at position 1 (U+0001)"}},
        {"\"a\"b\"", false, {"Quoted cookie value contains unescaped quotes"}, {}},
        {"\"\"", false, {}, {}},
    };
    for (const auto& c : cases) {
        // Only the first flag varies, so a difference between two cases with the same value comes
        // from it alone.
        const CookieValidationService service(c.strictMode, false);
        const auto r = service.validateCookieValue(c.value);
        EXPECT_EQ(r.errors, c.errors) << c.value;
        EXPECT_EQ(r.warnings, c.warnings) << c.value;
    }
}

TEST(CookieValidation, DomainRules) {
    // Lists are compared with their order, and one domain can fill both. Lookups ignore case and a
    // leading dot, so ".LocalHost" is blocked as localhost, but messages repeat the spelling that
    // was given.
    struct Case {
        std::string domain;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    } cases[] = {
        {"example.com", {}, {}},
        {"", {"Cookie domain cannot be empty"}, {}},
        {"localhost", {"Cookie domain is blocked for security reasons: localhost"}, {}},
        {".LocalHost",
         {"Cookie domain is blocked for security reasons: .LocalHost",
          "Wildcard domain must have at least 2 labels after dot: .LocalHost"},
         {}},
        {"127.0.0.1",
         {"Cookie domain is blocked for security reasons: 127.0.0.1"},
         {"Using IP addresses as cookie domains is not recommended"}},
        {"com", {"Cookie domain is a public suffix and cannot accept cookies: com"}, {}},
        {".com",
         {"Cookie domain is a public suffix and cannot accept cookies: .com",
          "Wildcard domain must have at least 2 labels after dot: .com"},
         {}},
        {".example.com", {}, {"Cookie domain is very broad and may pose security risks: .example.com"}},
        {"999.1.1.1", {}, {}},
        {"1.2.3.4", {}, {"Using IP addresses as cookie domains is not recommended"}},
        {".1.2.3.4",
         {"IP address domains cannot have leading dot: .1.2.3.4"},
         {"Using IP addresses as cookie domains is not recommended"}},
        {"example.com.", {"Cookie domain contains empty label at position 2"}, {}},
        {"a..b",
         {"Cookie domain contains double dots (security risk): a..b",
          "Cookie domain contains empty label at position 1"},
         {}},
        {"-a.b", {"Cookie domain cannot start or end with hyphen: -a.b"}, {}},
        {"пример.рф",
         {"Cookie domain contains invalid characters"},
         {"Cookie domain contains potentially suspicious international characters"}},
        {std::string(63, 'a') + ".io", {}, {}},
        {std::string(64, 'a') + ".io",
         {"Cookie domain label exceeds 63 characters at position 0: " + std::string(64, 'a')},
         {}},
    };
    for (const auto& c : cases) {
        const auto r = strict.validateDomain(c.domain);
        EXPECT_EQ(r.errors, c.errors) << c.domain;
        EXPECT_EQ(r.warnings, c.warnings) << c.domain;
    }
    // The domain that strict refuses above is accepted here.
    EXPECT_TRUE(lenient.validateDomain("localhost").isValid);
}

TEST(CookieValidation, PathSecurityAndExpiry) {
    EXPECT_THAT(lenient.validatePath("api").errors, ElementsAre("Cookie path must start with \"/\""));
    // A ".." in the path is just a warning, while a line break is an error.
    EXPECT_THAT(lenient.validatePath("/a/../b").warnings,
                ElementsAre("Cookie path contains potential directory traversal"));
    EXPECT_THAT(lenient.validatePath("/a\nb").errors, ElementsAre("Cookie path contains control characters"));
    // The slash plus 1024 letters makes 1025 characters, one over the limit.
    EXPECT_THAT(lenient.validatePath("/" + std::string(1024, 'p')).errors,
                ElementsAre("Cookie path exceeds maximum length (1024)"));

    // Secure and HttpOnly are left unset. The name "session_id" counts as sensitive, which is what
    // brings the HttpOnly warning.
    auto none = cookie("session_id", "1", "example.com");
    none.sameSite = "None";
    const auto security = lenient.validateSecurityAttributes(none);
    EXPECT_THAT(security.errors,
                ElementsAre("SameSite=None requires Secure attribute to be set (RFC 6265bis requirement)"));
    EXPECT_THAT(security.warnings, ElementsAre("Cookie should use Secure attribute for HTTPS transmission",
                                               "Sensitive cookie should use HttpOnly attribute"));
    // The security errors do not enter the combined answer.
    const auto combined = lenient.validateCookie(none);
    EXPECT_TRUE(combined.isValid);
    // The two warnings of the security check do enter the combined result, unlike its error.
    EXPECT_EQ(combined.summary(), "Cookie validation passed with 2 warnings");
    none.sameSite = "Relaxed";
    EXPECT_THAT(lenient.validateSecurityAttributes(none).errors,
                Contains("Invalid SameSite value: Relaxed. Must be Strict, Lax, or None"));

    auto timed = cookie("a", "1", "example.com");
    // Zero is a legal Max-Age, -1 is the first value refused.
    timed.maxAge = 0;
    EXPECT_TRUE(lenient.validateExpiration(timed).isValid);
    timed.maxAge = -1;
    EXPECT_THAT(lenient.validateExpiration(timed).errors, ElementsAre("Cookie Max-Age cannot be negative"));
    // 2147483648 is 2^31, one more than a signed 32-bit integer can hold. Together with an Expires
    // one second in the past it gives three warnings and no claim about errors here.
    timed.maxAge = 2147483648LL;
    timed.expires = cookieNow() - std::chrono::seconds(1);
    EXPECT_THAT(lenient.validateExpiration(timed).warnings,
                ElementsAre("Cookie has both Expires and Max-Age attributes (Max-Age takes precedence)",
                            "Cookie Max-Age is very large and may cause issues", "Cookie is already expired"));
    // Must be cleared first, or the warning about having both attributes would join the list
    // below.
    timed.maxAge.reset();
    // 731 days are one day more than two years of 365 days.
    timed.expires = cookieNow() + std::chrono::hours(24 * 731);
    EXPECT_THAT(lenient.validateExpiration(timed).warnings,
                ElementsAre("Cookie has very long expiration (potential privacy concern)"));
}

TEST(CookieValidation, CombinedResultAndSummary) {
    // HttpOnly stays unset without a warning, because "a" is not a sensitive name.
    auto perfect = cookie("a", "1", "example.com");
    perfect.secure = true;
    perfect.sameSite = "Lax";
    EXPECT_EQ(strict.validateCookie(perfect).summary(), "Cookie validation passed");

    // Name, value, domain and path each break one rule. Checking goes on after the first error,
    // and the messages arrive in the order name, value, domain, path.
    auto bad = cookie("", "a b", "localhost", "x");
    const auto r = strict.validateCookie(bad);
    EXPECT_FALSE(r.isValid);
    EXPECT_THAT(
        r.errors,
        ElementsAre("Cookie name cannot be empty", "Cookie value contains dangerous character: \" \" (U+0020)",
                    "Cookie domain is blocked for security reasons: localhost", "Cookie path must start with \"/\""));
    EXPECT_EQ(r.summary(), "Cookie validation failed with 4 errors and 2 warnings");
    EXPECT_TRUE(lenient.validateCookie(cookie("a", "1", "localhost")).isValid);
}

TEST(SimpleCookieValidation, NameOnlyAndTidying) {
    // Blanks around the name do not make it invalid, and the padded domain and blank path are not
    // held against the cookie.
    auto c = cookie("  sid ", "1", " example.com ", "  ");
    EXPECT_TRUE(SimpleCookieValidationService::isValid(c));
    EXPECT_EQ(SimpleCookieValidationService::getValidationMessage(c), "Cookie is valid and ready to use");
    // Trims name and domain; a path that is blank after trimming becomes "/".
    const auto fixed = SimpleCookieValidationService::autoFixCookie(c);
    EXPECT_EQ(fixed.name, "sid");
    EXPECT_EQ(fixed.domain, "example.com");
    EXPECT_EQ(fixed.path, "/");
    // A name of blanks counts as empty.
    c.name = "  ";
    EXPECT_EQ(SimpleCookieValidationService::getValidationMessage(c), "Cookie name cannot be empty");
}

}  // namespace
}  // namespace tolvo
