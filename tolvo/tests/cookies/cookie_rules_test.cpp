// Dates, matching rules and text parsing of the cookie jar.
#include "core/cookies/cookie_matcher_service.h"
#include "core/cookies/cookie_parser_service.h"
#include "jar_fixture.h"
#include "model/cookies/cookie_time.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

using testkit::cookie;
using namespace std::chrono;

TEST(CookieTime, ReadsIsoAndHttpDates) {
    const CookieTime utc = cookieTimeFromSeconds(1894701600);  // 2030-01-15T10:00:00Z
    // The readable forms that carry an offset are brought to UTC by subtracting it: 12:00 at
    // +02:00 and 11:30 at +0130 are both 10:00 UTC. Separators, fractions and a lower-case z may
    // vary in ISO text, while the HTTP form must match exactly.
    struct Case {
        const char* text;
        std::optional<CookieTime> expected;
    } cases[] = {
        {"2030-01-15T10:00:00Z", utc},
        {"2030-01-15T10:00:00.250z", utc + milliseconds(250)},
        {"20300115T100000Z", utc},
        {"2030-01-15 12:00:00+02:00", utc},
        {"2030-01-15T11:30+0130", utc},
        {"Tue, 15 Jan 2030 10:00:00 GMT", utc},
        {"Tue, 15 Jan 2030 10:00:00", std::nullopt},  // no GMT
        {"15 Jan 2030 10:00:00 GMT", std::nullopt},   // no weekday
        {"Jan 15, 2030 10:00:00", std::nullopt},
        {"Tue, 15 jan 2030 10:00:00 GMT", std::nullopt},  // month names are exact
        {"soon", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseCookieExpiration(c.text), c.expected) << c.text;
    // Without a zone the text is local time.
    EXPECT_TRUE(parseIsoDateTime("2030-01-15T10:00:00").has_value());
    // Day 32 of January becomes 1 February 2030, 00:00 UTC. That day is a Friday, so the "Thu" in
    // the text is not held against the resulting date.
    EXPECT_EQ(parseRfc7231Date("Thu, 32 Jan 2030 00:00:00 GMT"), cookieTimeFromSeconds(1896134400));  // rolls over
}

TEST(CookieTime, WritesIsoUtcWithMilliseconds) {
    const CookieTime t = cookieTimeFromSeconds(1894701600);
    EXPECT_EQ(formatIsoUtc(t), "2030-01-15T10:00:00.000Z");
    // 1500 microseconds do not fit into three digits, so the fraction grows to six: .001500. Whole
    // milliseconds would lose the last 500.
    EXPECT_EQ(formatIsoUtc(t + microseconds(1500)), "2030-01-15T10:00:00.001500Z");
    // Reading back what was written must give the same instant, down to the microsecond.
    EXPECT_EQ(parseIsoDateTime(formatIsoUtc(t + microseconds(1500))), t + microseconds(1500));
}

TEST(CookieMatcher, DomainPathAndSecureRules) {
    // A domain covers its subdomains with or without the leading dot, but only at a label
    // boundary: "badexample.com" ends in "example.com" and still does not match. Paths work alike:
    // "/api" covers "/api/v1" but not "/apiv1", and an empty path counts as "/".
    struct Case {
        const char* domain;
        const char* path;
        bool secure;
        const char* url;
        bool included;
    } cases[] = {
        {"example.com", "/", false, "http://example.com/", true},
        {"example.com", "/", false, "http://api.example.com/x", true},
        {".example.com", "/", false, "http://example.com/", true},
        {".example.com", "/", false, "http://api.example.com/", true},
        {"example.com", "/", false, "http://badexample.com/", false},
        {"EXAMPLE.com", "/", false, "http://Example.COM/", true},
        {"example.com", "/api", false, "http://example.com/api", true},
        {"example.com", "/api", false, "http://example.com/api/v1", true},
        {"example.com", "/api", false, "http://example.com/apiv1", false},
        {"example.com", "/api/", false, "http://example.com/api/v1", true},
        {"example.com", "", false, "http://example.com", true},
        {"example.com", "/", true, "http://example.com/", false},
        {"example.com", "/", true, "https://example.com/", true},
        {"example.com", "/", false, "not a url", false},
    };
    for (const auto& c : cases) {
        auto k = cookie("a", "1", c.domain, c.path);
        k.secure = c.secure;
        // The service is told by the caller whether the request is secure. rfind with position 0
        // is a prefix test, and it is enough here because the schemes in the table are lower case.
        const bool https = std::string(c.url).rfind("https", 0) == 0;
        EXPECT_EQ(CookieMatcherService::shouldIncludeCookieInRequest(k, c.url, https), c.included)
            << c.domain << " " << c.path << " " << c.url;
    }
}

TEST(CookieMatcher, ExpiryEnabledAndOrder) {
    auto expired = cookie("old", "1", "example.com");
    expired.expires = cookieNow() - seconds(10);
    auto expiredSession = expired;
    expiredSession.name = "session";
    expiredSession.sessionCookie = true;  // never counts as expired
    auto disabled = cookie("off", "1", "example.com");
    disabled.enabled = false;
    auto root = cookie("root", "1", "example.com", "/");
    auto deep = cookie("deep", "1", "example.com", "/api");
    // Five go in and three come out: expiredSession, root and deep. The upper-case scheme must not
    // stop the URL from being read.
    const auto matched = CookieMatcherService::getMatchingCookies({expired, expiredSession, disabled, root, deep},
                                                                  "HTTP://example.com/api");
    // ASSERT ends the test on a wrong count, before sorted[0] could index an empty list.
    ASSERT_EQ(matched.size(), 3u);
    EXPECT_FALSE(expiredSession.isExpired());
    const auto sorted = CookieMatcherService::sortCookiesForRequest(matched);
    // "/api" is longer than "/", and the more specific path is sent first.
    EXPECT_EQ(sorted[0].name, "deep");
}

TEST(CookieParser, CookieHeaderPairs) {
    // The text is cut at semicolons and each piece at its first "=", so "b=x=y" has the value
    // "x=y". "=z" has no name and "c" has no "=", so both are skipped and two cookies remain.
    const auto cookies = CookieParserService::parseCookieHeader("a=1; b=x=y; =z; c", "Example.com", 7);
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].name, "a");
    EXPECT_EQ(cookies[0].value, "1");
    EXPECT_EQ(cookies[1].value, "x=y");
    for (const auto& c : cookies) {
        EXPECT_EQ(c.path, "/");
        EXPECT_EQ(c.source, "curl_paste");
        // The domain is taken over as given, capitals included.
        EXPECT_EQ(c.domain, "Example.com");
        EXPECT_TRUE(c.sessionCookie);
        EXPECT_EQ(c.workspaceId, 7);
    }
    // A Cookie header names no domain itself, so without one from the caller nothing can be
    // stored.
    EXPECT_TRUE(CookieParserService::parseCookieHeader("a=1", "", 7).empty());
}

TEST(CookieParser, RawSetCookieLines) {
    // Outer blanks are trimmed, "strict" is written back as "Strict", and Domain loses its dot but
    // keeps its capitals. With neither Expires nor Max-Age the result is a session cookie.
    const auto full = CookieParserService::parseRawCookie(
        " sid=abc; Path=/api; Secure; HttpOnly; SameSite=strict; Domain=.Example.com ", 3);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->name, "sid");
    EXPECT_EQ(full->path, "/api");
    EXPECT_TRUE(full->secure && full->httpOnly);
    EXPECT_EQ(full->sameSite, "Strict");
    EXPECT_EQ(full->domain, "Example.com");
    EXPECT_EQ(full->source, "manual");
    EXPECT_TRUE(full->sessionCookie);

    // An unknown SameSite value is dropped, and the cookie itself is kept.
    EXPECT_FALSE(CookieParserService::parseRawCookie("a=1; SameSite=Relaxed", 3)->sameSite);
    // The first piece must be name=value; the "=" in "Path=/" does not count for it. Blank text
    // and an empty name also give no cookie.
    EXPECT_FALSE(CookieParserService::parseRawCookie("novalue; Path=/", 3));
    EXPECT_FALSE(CookieParserService::parseRawCookie("   ", 3));
    EXPECT_FALSE(CookieParserService::parseRawCookie("=1", 3));

    const CookieTime oct2030 = cookieTimeFromSeconds(1918798080);  // Mon, 21 Oct 2030 07:28:00 GMT
    const auto expires = CookieParserService::parseRawCookie("a=1; Expires=Mon, 21 Oct 2030 07:28:00 GMT", 3);
    EXPECT_EQ(expires->expires, oct2030);
    EXPECT_FALSE(expires->sessionCookie);
    const auto maxAge = CookieParserService::parseRawCookie("a=1; Max-Age=3600", 3);
    // Max-Age is turned into a point in time, now plus 3600 seconds. The leeway of 5 seconds
    // covers the time between parsing and this check.
    EXPECT_NEAR(duration_cast<seconds>(*maxAge->expires - cookieNow()).count(), 3600, 5);
    EXPECT_EQ(maxAge->maxAge, 3600);
    // With both attributes, expires holds the date from Expires and not now plus 3600.
    const auto both =
        CookieParserService::parseRawCookie("a=1; Expires=Mon, 21 Oct 2030 07:28:00 GMT; Max-Age=3600", 3);
    EXPECT_EQ(both->expires, oct2030);
    // An Expires that cannot be read leaves expires empty, even though Max-Age=3600 came before
    // it.
    const auto unreadable = CookieParserService::parseRawCookie("a=1; Max-Age=3600; Expires=whenever", 3);
    EXPECT_FALSE(unreadable->expires);
}

}  // namespace
}  // namespace tolvo
