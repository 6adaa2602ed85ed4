// The authentication tester's own client: its time-outs, and answers and errors passed on as the
// transport gave them.
#include "network/auth_tester.h"

#include <gtest/gtest.h>

#include "testing/loopback_server.h"

namespace tolvo {
namespace {

TEST(AuthTesterTest, SendsThroughItsOwnClientUnderTenSecondTimeOutsAndPassesErrorsOn) {
    AuthTester tester;
    EXPECT_EQ(tester.transferOptions().connectTimeout, std::chrono::seconds(10));
    EXPECT_EQ(tester.transferOptions().receiveTimeout, std::chrono::seconds(10));
    EXPECT_EQ(tester.transferOptions().sendTimeout, std::chrono::seconds(10));
    EXPECT_EQ(tester.client().interceptors().size(), 1u);

    // The handler accepts exactly "Bearer t" and answers 401 to anything else, so the same request
    // gives both outcomes below just by keeping or removing its header.
    testkit::LoopbackServer server;
    server.http().Get("/me", [](const httplib::Request& req, httplib::Response& res) {
        res.status = req.get_header_value("Authorization") == "Bearer t" ? 200 : 401;
        res.set_content("{}", "application/json");
    });
    server.http().set_keep_alive_max_count(1);  // so that stopping it waits for no idle connection
    server.start();
    HttpRequest request;
    request.url = server.baseUrl() + "/me";
    request.headers.set("Authorization", "Bearer t");
    const auto ok = tester.send(request);
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
    EXPECT_EQ(ok->statusCode, 200);

    // A 401 comes back as a badResponse error, not as a value, and still carries the whole
    // response, so a caller can show the status the server gave.
    request.headers.remove("Authorization");
    const auto refused = tester.send(request);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, HttpError::Kind::badResponse);
    ASSERT_TRUE(refused.error().response.has_value());
    EXPECT_EQ(refused.error().response->statusCode, 401);

    // The address is copied while the server still runs. Once it has stopped, nothing listens on
    // that port, so the send fails while connecting and the error names the request instead of a
    // response.
    const std::string closed = server.baseUrl() + "/me";
    server.stop();
    request.url = closed;
    const auto unreachable = tester.send(request);
    ASSERT_FALSE(unreachable.has_value());
    EXPECT_EQ(unreachable.error().kind, HttpError::Kind::connectionError);
    EXPECT_EQ(unreachable.error().request.url, closed);
}

}  // namespace
}  // namespace tolvo
