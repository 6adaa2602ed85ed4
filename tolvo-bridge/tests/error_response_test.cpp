/*
 * Compares the whole text that makeErrorResponse gives with a literal, so member order, spacing
 * and escaping count as much as the values. One test varies the request from which the id is
 * taken, the other the message text.
 */
#include "error_response.h"

#include <gtest/gtest.h>

namespace tolvo::bridge {
namespace {

// The id is the request's own, or null where it has none that can be read: a 0 would answer a
// request the client sent with the id 0.
TEST(ErrorResponseTest, CarriesTheRequestIdOrNullWithMembersInOrder) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so that row fails if the id ever
    // passes through floating point. An object as id gives null instead of being echoed.
    const struct {
        const char* request;  // nullptr: no parsed request
        const char* expected;
    } cases[] = {
        {R"({"id":"abc","method":"x"})", R"({"error":{"code":-32603,"message":"m"},"id":"abc","jsonrpc":"2.0"})"},
        {R"({"id":42})", R"({"error":{"code":-32603,"message":"m"},"id":42,"jsonrpc":"2.0"})"},
        {R"({"id":9007199254740993})",
         R"({"error":{"code":-32603,"message":"m"},"id":9007199254740993,"jsonrpc":"2.0"})"},
        {R"({"id":0})", R"({"error":{"code":-32603,"message":"m"},"id":0,"jsonrpc":"2.0"})"},
        {R"({"method":"notifications/x"})", R"({"error":{"code":-32603,"message":"m"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"id":null})", R"({"error":{"code":-32603,"message":"m"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"id":{"a":1}})", R"({"error":{"code":-32603,"message":"m"},"id":null,"jsonrpc":"2.0"})"},
        {nullptr, R"({"error":{"code":-32603,"message":"m"},"id":null,"jsonrpc":"2.0"})"},
    };
    for (const auto& c : cases) {
        if (c.request == nullptr) {
            EXPECT_EQ(makeErrorResponse(nullptr, kInternalError, "m"), c.expected);
            continue;
        }
        const auto request = nlohmann::json::parse(c.request);
        EXPECT_EQ(makeErrorResponse(&request, kInternalError, "m"), c.expected) << c.request;
    }
}

TEST(ErrorResponseTest, EscapesMarkupCharactersAndKeepsOtherTextReadable) {
    EXPECT_EQ(makeErrorResponse(nullptr, kParseError, "<b> & \"q\" \u2192"),
              R"({"error":{"code":-32700,"message":"\u003cb\u003e \u0026 \"q\" )"
              "\u2192"
              R"("},"id":null,"jsonrpc":"2.0"})");
}

}  // namespace
}  // namespace tolvo::bridge
