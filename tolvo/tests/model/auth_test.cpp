#include "model/auth.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

Auth read(const char* json) {
    return Auth::fromMap(Json::parse(json));
}

TEST(AuthTest, TypeTextFormsRoundTripInDeclarationOrder) {
    for (std::size_t i = 0; i < kAllAuthTypes.size(); ++i) {
        AuthType type = kAllAuthTypes[i];
        EXPECT_EQ(static_cast<std::size_t>(type), i);
        EXPECT_EQ(authTypeFromText(authTypeText(type)), type);
    }
    EXPECT_EQ(authTypeText(AuthType::inheritFromParent), "AuthType.inheritFromParent");
    EXPECT_EQ(authTypeFromText("apiKey"), std::nullopt);
}

TEST(AuthTest, EmptyMapIsTheDefaultRecord) {
    Auth auth = read("{}");
    EXPECT_EQ(auth, Auth{});
    EXPECT_EQ(auth.toMap().dump(), R"({"type":"AuthType.none"})");
    EXPECT_EQ(auth.apiIn, "header");
    EXPECT_EQ(auth.oauth2RedirectURI, "http://localhost:8080/callback");
}

TEST(AuthTest, MapWritesOnlyTheSchemeInForceInOrder) {
    Auth auth;
    auth.type = AuthType::basic;
    auth.username = "u";
    auth.password = "p";
    auth.jwtSecret = "kept in memory only";
    auth.oauth2ClientId = "client";
    Json map = auth.toMap();
    EXPECT_EQ(map.dump(), R"({"type":"AuthType.basic","username":"u","password":"p"})");
    Auth back = Auth::fromMap(map);
    EXPECT_EQ(back.username, "u");
    EXPECT_EQ(back.jwtSecret, "");
    EXPECT_EQ(back.oauth2ClientId, "");

    Auth jwt{.type = AuthType::jwt};
    EXPECT_EQ(jwt.toMap().dump(),
              R"({"type":"AuthType.jwt","jwtAlgorithm":"HS256","jwtSecret":"","jwtSecretBase64":false,)"
              R"("jwtPayload":"{}","jwtHeaderName":"Authorization","jwtPrefix":"Bearer"})");
}

TEST(AuthTest, EverySchemeRoundTripsThroughItsMap) {
    for (AuthType type : kAllAuthTypes) {
        Auth auth{.type = type};
        // Fill every scheme so a field written under the wrong key would show.
        auth.username = auth.password = auth.token = auth.apiKey = auth.apiValue = "x1";
        auth.apiIn = "query";
        auth.jwtSecret = auth.oauth2ClientId = auth.oauth2AccessToken = auth.digestRealm = "x2";
        auth.jwtSecretBase64 = true;
        auth.awsSigV4SessionToken = auth.oauth1Realm = auth.hawkDlg = auth.ntlmDomain = "x3";
        Json map = auth.toMap();
        Auth back = Auth::fromMap(map);
        EXPECT_EQ(back.toMap(), map) << authTypeText(type);
        EXPECT_TRUE(back.sameSchemeContent(auth)) << authTypeText(type);
    }
}

TEST(AuthTest, TypeTextsAndShortNames) {
    struct Case {
        const char* type;
        AuthType expected;
    };
    const Case cases[] = {
        {"AuthType.bearer", AuthType::bearer},
        {"bearer", AuthType::bearer},
        {"api_key", AuthType::apiKey},
        {"api-key", AuthType::apiKey},
        {"API-KEY", AuthType::none},
        {"none", AuthType::none},
        {"inherit", AuthType::inheritFromParent},
        {"inheritFromParent", AuthType::inheritFromParent},
        {"AuthType.unknown", AuthType::none},
        {"Bearer", AuthType::none},
    };
    for (const Case& c : cases) EXPECT_EQ(Auth::fromMap(Json{{"type", c.type}}).type, c.expected) << c.type;
    EXPECT_EQ(read(R"({"type":"api-key"})").apiIn, "header");
}

TEST(AuthTest, AlternativeKeys) {
    EXPECT_EQ(read(R"({"type":"bearer","bearerToken":"b"})").token, "b");
    EXPECT_EQ(read(R"({"type":"bearer","token":"t","bearerToken":"b"})").token, "t");
    EXPECT_EQ(read(R"({"type":"bearer","token":null,"bearerToken":"b"})").token, "b");
    EXPECT_EQ(read(R"({"type":"basic","basicUsername":"u","basicPassword":"p"})").password, "p");
    Auth apiKey = read(R"({"type":"apiKey","apiKeyName":"X-Key","apiKeyValue":"v","apiKeyLocation":"query"})");
    EXPECT_EQ(apiKey.apiKey, "X-Key");
    EXPECT_EQ(apiKey.apiValue, "v");
    EXPECT_EQ(apiKey.apiIn, "query");
    EXPECT_TRUE(read(R"({"type":"AuthType.jwt","jwtSecretIsBase64":true})").jwtSecretBase64);
    EXPECT_FALSE(read(R"({"type":"AuthType.jwt"})").jwtSecretBase64);
    Auth hawk = read(R"({"type":"AuthType.hawk","id":"i","key":"k","algorithm":"sha1"})");
    EXPECT_EQ(hawk.hawkId, "");
    EXPECT_EQ(hawk.hawkKey, "");
    EXPECT_EQ(hawk.hawkAlgorithm, "sha1");
}

TEST(AuthTest, NestedSchemeObjectReplacesTheMap) {
    Auth oauth2 = read(R"({"type":"AuthType.oauth2","oauth2ClientId":"outer","oauth2":{"clientId":"inner"}})");
    EXPECT_EQ(oauth2.oauth2ClientId, "inner");
    EXPECT_EQ(oauth2.oauth2RedirectURI, kDefaultOAuth2RedirectUri);
    Auth digest = read(R"({"type":"AuthType.digest","digest":"not an object","digestUsername":"flat"})");
    EXPECT_EQ(digest.digestUsername, "flat");
    Auth ntlm = read(R"({"type":"ntlm","ntlm":{"username":"u","domain":"d"}})");
    EXPECT_EQ(ntlm.ntlmUsername, "u");
    EXPECT_EQ(ntlm.ntlmDomain, "d");
    // Basic has no nested form.
    EXPECT_EQ(read(R"({"type":"basic","basic":{"username":"u"}})").username, "");
}

TEST(AuthTest, WrongKindsFailTheRead) {
    const char* cases[] = {
        R"({"type":3})",
        R"({"type":"AuthType.bearer","token":5})",
        R"({"type":"AuthType.oauth2","oauth2ClientId":true})",
        R"({"type":"AuthType.jwt","jwtSecretBase64":"true"})",
        R"([])",
    };
    for (const char* json : cases) EXPECT_THROW(read(json), RecordReadError) << json;
    // Keys that are not read are ignored whatever their kind.
    EXPECT_NO_THROW(read(R"({"type":"AuthType.none","token":5})"));
    EXPECT_NO_THROW(read(R"({"type":"AuthType.basic","token":5})"));
}

TEST(AuthTest, JwtAlgorithmFromString) {
    EXPECT_EQ(jwtAlgorithmFromString(""), JwtAlgorithm::hs256);
    EXPECT_EQ(jwtAlgorithmFromString("RS256"), JwtAlgorithm::hs256);
    EXPECT_EQ(jwtAlgorithmFromString("hs512"), JwtAlgorithm::hs512);
    EXPECT_EQ(jwtAlgorithmFromString("HS384"), JwtAlgorithm::hs384);
    EXPECT_EQ(jwtAlgorithmInfo(JwtAlgorithm::hs384).label, "HMAC SHA-384");
}

}  // namespace
}  // namespace tolvo
