/*
 * Converts auth settings between the local map and the three fields a sync carries: a type, a
 * config text and an override flag. Local maps prefix the type with "AuthType." and keep the
 * settings beside it, while the server form uses a bare type and a separate config. The extract
 * functions serve the push; buildAuthData and buildRequestAuth serve the way back and differ in
 * what they give for "none" and for missing fields.
 */
#include <gtest/gtest.h>

#include "services/sync/sync_auth_conversion.h"

namespace tolvo {
namespace {

// localAuth is the input, and the other three are what the extract functions must return for it.
// An empty authConfig means there are no settings to send.
struct PushCase {
    const char* localAuth;
    const char* authType;
    const char* authConfig;
    bool overridden;
};

TEST(SyncAuthConversionTest, PushedFieldsPerLocalAuthMap) {
    // Settings missing from the local map are filled in: a digest map with just a user name goes
    // out with an empty password and realm and with MD5. The flag is true for a type set on the
    // node, including "none", unless the map itself says false; inheriting, empty and unreadable
    // maps give false.
    const PushCase cases[] = {
        {R"({"type":"AuthType.bearer","token":"t"})", "bearer", R"({"bearerToken":"t"})", true},
        {R"({"type":"AuthType.digest","digestUsername":"u"})", "digest",
         R"({"digest":{"username":"u","password":"","realm":"","algorithm":"MD5"}})", true},
        {R"({"type":"AuthType.jwt","jwtSecretBase64":true})", "jwt",
         R"({"jwtAlgorithm":"HS256","jwtSecret":"","jwtSecretIsBase64":true,"jwtPayload":"{}","jwtHeaderName":"Authorization","jwtPrefix":"Bearer"})",
         true},
        {R"({"type":"AuthType.inheritFromParent"})", "inheritFromParent", "", false},
        {R"({"type":"AuthType.none"})", "none", "", true},
        {R"({"type":"AuthType.bearer","token":"t","is_auth_overridden":false})", "bearer", R"({"bearerToken":"t"})",
         false},
        {"", "none", "", false},
        {"{not json", "none", "", false},
    };
    for (const auto& c : cases) {
        std::optional<std::string> auth = c.localAuth;
        EXPECT_EQ(SyncAuthConversion::extractAuthType(auth), c.authType) << c.localAuth;
        EXPECT_EQ(SyncAuthConversion::extractAuthConfig(auth), c.authConfig) << c.localAuth;
        EXPECT_EQ(SyncAuthConversion::extractIsAuthOverridden(auth), c.overridden) << c.localAuth;
    }
    EXPECT_EQ(SyncAuthConversion::extractAuthType(std::nullopt), "none");
}

TEST(SyncAuthConversionTest, PulledAuthDataAndRequestAuth) {
    // With no flag from the server a concrete type counts as overridden, and with no config the
    // result holds just the type and the flag.
    EXPECT_EQ(SyncAuthConversion::buildAuthData("basic", std::nullopt, std::nullopt),
              R"({"type":"AuthType.basic","is_auth_overridden":true})");
    // A folder's "No auth" comes back as that choice; a "none" not overridden is an inheriting node.
    EXPECT_EQ(SyncAuthConversion::buildAuthData("none", R"({"x":1})", true),
              R"({"type":"AuthType.none","is_auth_overridden":true})");
    // Same type and config as above, but the flag decides: false gives no auth data at all, and so
    // does a missing flag.
    EXPECT_EQ(SyncAuthConversion::buildAuthData("none", R"({"x":1})", false), std::nullopt);
    EXPECT_EQ(SyncAuthConversion::buildAuthData("none", std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(SyncAuthConversion::extractIsAuthOverridden(R"({"type":"AuthType.none"})"), true);
    EXPECT_EQ(SyncAuthConversion::extractIsAuthOverridden(std::nullopt), false);
    EXPECT_EQ(SyncAuthConversion::buildAuthData("inheritFromParent", std::nullopt, std::nullopt),
              R"({"type":"AuthType.inheritFromParent","is_auth_overridden":false})");
    // The server's "api-key" becomes "apiKey" locally, and a config key with no special meaning is
    // copied behind the type and the flag.
    EXPECT_EQ(SyncAuthConversion::buildAuthData("api-key", R"({"k":"v"})", std::nullopt),
              R"({"type":"AuthType.apiKey","is_auth_overridden":true,"k":"v"})");
    // Nested and flat digest settings read the same.
    auto nested =
        SyncAuthConversion::buildAuthData("digest", R"({"digest":{"username":"u","algorithm":"SHA-256"}})", true);
    auto flat = SyncAuthConversion::buildAuthData("digest", R"({"username":"u","algorithm":"SHA-256"})", true);
    EXPECT_EQ(nested, flat);
    // The missing password and realm become empty text, while the given algorithm is kept instead
    // of the MD5 default.
    EXPECT_EQ(*flat, R"({"type":"AuthType.digest","is_auth_overridden":true,"digestUsername":"u","digestPassword":"",)"
                     R"("digestRealm":"","digestAlgorithm":"SHA-256"})");

    EXPECT_EQ(SyncAuthConversion::buildRequestAuth("bearer", R"({"bearerToken":"t"})", std::nullopt).dump(),
              R"({"type":"AuthType.bearer","is_auth_overridden":true,"token":"t"})");
    // Where buildAuthData returns nothing for this input, a request gets an object that says
    // "none" and is not overridden.
    EXPECT_EQ(SyncAuthConversion::buildRequestAuth("none", std::nullopt, std::nullopt).dump(),
              R"({"type":"AuthType.none","is_auth_overridden":false})");
    // A missing type is read as inheriting, not as "none".
    EXPECT_EQ(SyncAuthConversion::buildRequestAuth(std::nullopt, std::nullopt, std::nullopt).dump(),
              R"({"type":"AuthType.inheritFromParent","is_auth_overridden":false})");
    // Named outright, the inheriting type comes out as overridden here, unlike the missing type
    // above and unlike buildAuthData.
    EXPECT_EQ(SyncAuthConversion::buildRequestAuth("inheritFromParent", std::nullopt, std::nullopt).dump(),
              R"({"type":"AuthType.inheritFromParent","is_auth_overridden":true})");
    EXPECT_EQ(SyncAuthConversion::buildRequestAuth("api-key", R"({"key":"k"})", std::nullopt).dump(),
              R"({"type":"AuthType.apiKey","is_auth_overridden":true})");
    // Type names are matched by case: "basic" is known, "Basic" falls back to none.
    EXPECT_EQ(SyncAuthConversion::mapAuthType("Basic"), "AuthType.none");
}

}  // namespace
}  // namespace tolvo
