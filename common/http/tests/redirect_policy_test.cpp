/*
 * Checks the decisions taken when a response redirects: where the next request goes, with which
 * method and body, which headers it leaves behind and how many redirects are followed.
 * planRedirect yields a plan, or nothing when the target is refused, and dropsHeader takes such a
 * plan to judge one header at a time. leavesOrigin and redirectsFollowed are checked on their own.
 */
#include "common/http/redirect_policy.h"

#include <gtest/gtest.h>

namespace tolvo::http_redirect {
namespace {

TEST(RedirectPolicy, TargetsResolveAgainstTheRequestUrl) {
    struct Case {
        const char* from;
        // A relative location replaces the last path segment and the old query: "z?k=2" against
        // /x/y?q=1 gives /x/z?k=2. "//b.test/p" takes over only the scheme, so port 8080 is gone.
        // The fragment is dropped, and blanks and non-ASCII bytes are percent-encoded, é as its
        // two UTF-8 bytes.
        const char* location;
        // Empty where no redirect may be planned: a scheme other than http or https, a line break
        // that could start another header, or an empty location.
        std::optional<std::string> target;
    } cases[] = {
        {"http://a.test/x/y?q=1", "/next", "http://a.test/next"},
        {"http://a.test/x/y?q=1", "z?k=2", "http://a.test/x/z?k=2"},
        {"http://a.test:8080/x", "//b.test/p", "http://b.test/p"},
        {"https://a.test/x", "http://b.test/p#frag", "http://b.test/p"},
        {"http://a.test/x", "/with space/é", "http://a.test/with%20space/%C3%A9"},
        {"http://a.test/x", "ftp://a.test/file", std::nullopt},
        {"http://a.test/x", "javascript:alert(1)", std::nullopt},
        {"http://a.test/x", "/bad\r\nSet-Cookie: x=1", std::nullopt},
        {"http://a.test/x", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto plan = planRedirect(c.from, "GET", 302, c.location);
        EXPECT_EQ(plan ? std::optional(plan->url) : std::nullopt, c.target) << c.location;
    }
}

TEST(RedirectPolicy, MethodAndBodyByStatus) {
    struct Case {
        int status;
        // Methods are read without case and come out in capitals: "patch" with 308 goes on as
        // PATCH with its body. 303 turns DELETE into GET but leaves HEAD, which must not start to
        // fetch a body.
        const char* method;
        const char* next;
        bool body;
    } cases[] = {
        {301, "POST", "GET", false},  {302, "put", "GET", false},  {303, "DELETE", "GET", false},
        {303, "HEAD", "HEAD", false}, {307, "POST", "POST", true}, {308, "patch", "PATCH", true},
    };
    for (const auto& c : cases) {
        const auto plan = planRedirect("http://a.test/", c.method, c.status, "/n");
        // ASSERT ends the test here, because the lines below would dereference an empty plan.
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->method, c.next) << c.status << " " << c.method;
        EXPECT_EQ(plan->keepsBody, c.body) << c.status << " " << c.method;
    }
    EXPECT_TRUE(isFollowedStatus(308));
    EXPECT_FALSE(isFollowedStatus(304));
    EXPECT_FALSE(isFollowedStatus(300));
}

TEST(RedirectPolicy, OriginChangesOfHostPortAndDowngrade) {
    struct Case {
        const char* from;
        const char* to;
        // Scheme, host and port must all agree, after ignoring the host's case and filling in the
        // default port. Port 8443 on both sides still leaves the origin when https becomes http,
        // and so does a sub-domain.
        bool leaves;
    } cases[] = {
        {"http://a.test/x", "http://A.TEST/y", false},
        {"http://a.test/x", "http://a.test:80/y", false},
        {"https://a.test/x", "https://a.test:443/y", false},
        {"http://a.test/x", "http://b.test/x", true},
        {"http://a.test/x", "http://sub.a.test/x", true},
        {"http://a.test:8080/x", "http://a.test:8081/x", true},
        {"https://a.test/x", "http://a.test/x", true},
        {"https://a.test:8443/x", "http://a.test:8443/x", true},
        {"http://127.0.0.1:5000/x", "http://[::1]:5000/x", true},
    };
    for (const auto& c : cases) EXPECT_EQ(leavesOrigin(c.from, c.to), c.leaves) << c.from << " -> " << c.to;
}

TEST(RedirectPolicy, HeadersThatStayBehind) {
    // Stands for a header that carries the request's own credentials under a name no fixed list
    // has; the row spells it in lower case to show that case does not matter.
    const std::vector<std::string> scheme{"X-Custom-Key"};
    // The two plans differ in both respects: this one stays on the host but loses the body, the
    // next keeps the body but changes host. So Content-Type goes only here, credentials go only
    // there, and Content-Length goes in both.
    RedirectPlan sameOrigin{"http://a.test/n", "GET", false, false};
    RedirectPlan otherHost{"http://b.test/n", "POST", true, true};
    struct Case {
        const char* name;
        bool droppedSameOrigin;
        bool droppedOtherHost;
    } cases[] = {
        {"Authorization", false, true},
        {"proxy-authorization", false, true},
        {"Cookie", false, true},
        {"X-API-KEY", false, true},
        {"X-Amz-Security-Token", false, true},
        {"x-amz-date", false, true},
        {"x-custom-key", false, true},
        {"Host", false, true},
        {"Content-Length", true, true},
        {"Content-Type", true, false},
        {"Accept", false, false},
        {"X-Trace", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dropsHeader(c.name, sameOrigin, scheme), c.droppedSameOrigin) << c.name;
        EXPECT_EQ(dropsHeader(c.name, otherHost, scheme), c.droppedOtherHost) << c.name;
    }
}

// "Maximum Redirects" as the settings page offers it, 0 to 50: 0 follows none, as a request that
// does not follow redirects at all.
TEST(RedirectPolicy, TheLimitIsTheRedirectsFollowedAndZeroFollowsNone) {
    EXPECT_EQ(redirectsFollowed(true, 0), 0);
    EXPECT_EQ(redirectsFollowed(true, 1), 1);
    EXPECT_EQ(redirectsFollowed(true, 10), 10);
    // A negative limit counts as 0, and the switch being off wins over any limit.
    EXPECT_EQ(redirectsFollowed(true, -3), 0);
    EXPECT_EQ(redirectsFollowed(false, 10), 0);
}

}  // namespace
}  // namespace tolvo::http_redirect
