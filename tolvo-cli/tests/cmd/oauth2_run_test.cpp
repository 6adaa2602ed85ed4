// OAuth 2.0 in a run of tolvo-cli, against a loopback API whose tokens expire: a stored token
// that has run out is renewed with its refresh token before the request goes, the renewal is
// shared by the requests after it, and a request whose token the run cannot get or renew is not
// sent and says why, naming the grant.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/oauth_api_server.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "tolvo-cli/tests/convert/cli_run.h"

namespace {

using nlohmann::json;
using tolvo::testkit::OAuthApiServer;

// An expiry as the app stores it: ISO 8601 local time, milliseconds, no zone.
std::string localIso(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000", &local);
    return text;
}

std::vector<json> results(const std::string& out) {
    std::vector<json> found;
    for (const auto& line : convert_tests::streamLines(out))
        if (line["type"] == "result") found.push_back(line);
    return found;
}

class OAuth2Run : public ::testing::Test {
protected:
    void SetUp() override { api.start(); }

    // A request of the run payload with an OAuth 2.0 auth of `grant`.
    json request(const std::string& name, json auth) const {
        return {{"name", name}, {"method", "GET"}, {"url", api.baseUrl() + "/api/" + name}, {"auth", std::move(auth)}};
    }
    json storedToken(const OAuthApiServer::Issued& token, const std::string& grant = "password") const {
        return {{"type", "oauth2"},
                {"grantType", grant},
                {"token", token.accessToken},
                {"refreshToken", token.refreshToken},
                {"tokenExpiresAt", localIso(std::chrono::system_clock::now() - std::chrono::seconds(60))},
                {"tokenUrl", api.tokenUrl()},
                {"clientId", "ledger app"},
                {"clientSecret", " s3cret "},
                {"clientAuthentication", "header"}};
    }
    tolvo::testkit::ProcessResult run(const json& requests) const {
        return convert_tests::cli({"--format", "ndjson"}, json{{"version", "1.0"}, {"requests", requests}}.dump());
    }

    OAuthApiServer api;
};

// Three requests carry one stored token that has run out: the first renews it (the client as
// HTTP Basic, its secret as typed, blanks and all), and all three reach the API with the new one.
TEST_F(OAuth2Run, AnExpiredTokenIsRenewedOnceAndTheApiGetsTheNewOne) {
    const auto stored = api.issueExpired();
    const auto r = run(json::array({request("one", storedToken(stored)), request("two", storedToken(stored)),
                                    request("three", storedToken(stored))}));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto renewals = api.tokenRequests();
    ASSERT_EQ(renewals.size(), 1u);
    EXPECT_EQ(renewals[0].form, "grant_type=refresh_token&refresh_token=" + stored.refreshToken);
    // "ledger app" and " s3cret ", each form-encoded before base64 (a blank as "+"), as Send has them.
    EXPECT_EQ(renewals[0].authorization, "Basic bGVkZ2VyK2FwcDorczNjcmV0Kw==");
    EXPECT_EQ(api.apiBearers(), (std::vector<std::string>{"access-2", "access-2", "access-2"}));
    for (const auto& result : results(r.out)) EXPECT_EQ(result["statusCode"], 200) << result.dump();
}

// A token without a refresh token, a refresh the server refuses, and the grants a run does not
// request tokens for: none of those requests leaves, each says why and names its grant; the
// client-credentials grant gets its token.
TEST_F(OAuth2Run, ARequestWhoseTokenTheRunCannotGetIsNotSentAndNamesTheGrant) {
    auto noRefresh = storedToken(api.issueExpired());
    noRefresh.erase("refreshToken");
    json passwordWithoutToken = {{"type", "oauth2"},     {"grantType", "password"},  {"tokenUrl", api.tokenUrl()},
                                 {"clientId", "ledger"}, {"clientSecret", "s3cret"}, {"username", "ann"},
                                 {"password", "pw"}};
    json browserGrant = passwordWithoutToken;
    browserGrant["grantType"] = "authorization_code";
    json machine = {{"type", "oauth2"},
                    {"grantType", "client_credentials"},
                    {"tokenUrl", api.tokenUrl()},
                    {"clientId", "ledger"},
                    {"clientSecret", "s3cret"}};
    const auto r = run(json::array({request("no-refresh", noRefresh), request("password", passwordWithoutToken),
                                    request("browser", browserGrant), request("machine", machine)}));
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const auto got = results(r.out);
    ASSERT_EQ(got.size(), 4u) << r.out;
    const struct {
        const char* name;
        const char* says;
    } refused[] = {
        {"no-refresh", "The access token of the OAuth 2.0 Password grant expired at "},
        {"password", "The request has no access token for the OAuth 2.0 Password grant"},
        {"browser", "The request has no access token for the OAuth 2.0 Authorization Code grant"},
    };
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(refused[i].name);
        EXPECT_EQ(got[i]["notSent"], true) << got[i].dump();
        EXPECT_EQ(got[i]["errorName"], "Access Token Unavailable") << got[i].dump();
        EXPECT_NE(got[i]["error"].get<std::string>().find(refused[i].says), std::string::npos) << got[i].dump();
    }
    EXPECT_NE(got[0]["error"].get<std::string>().find("it has no refresh token"), std::string::npos);
    EXPECT_EQ(got[3]["statusCode"], 200) << got[3].dump();
    // Only the client-credentials grant asked for a token, and only its request reached the API.
    ASSERT_EQ(api.tokenRequests().size(), 1u);
    EXPECT_EQ(api.tokenRequests()[0].form, "client_id=ledger&client_secret=s3cret&grant_type=client_credentials")
        << "a record without a client-authentication choice keeps the body";
    EXPECT_EQ(api.apiBearers(), (std::vector<std::string>{"access-2"}));

    api.refuseRefreshes();
    const auto refusedRefresh = run(json::array({request("refused", storedToken(api.issueExpired()))}));
    EXPECT_EQ(refusedRefresh.exitCode, 1);
    const auto one = results(refusedRefresh.out);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]["notSent"], true);
    EXPECT_NE(
        one[0]["error"].get<std::string>().find("renewing it failed: the token endpoint answered 400 invalid_grant"),
        std::string::npos)
        << one[0].dump();
    EXPECT_EQ(api.apiBearers().size(), 1u) << "the refused request never reached the API";
}

// The app's git export of a request whose token ran out (its refresh token a secret in .env):
// the directory's run renews it as the payload's run does.
TEST_F(OAuth2Run, AGitDirectoryRunRenewsTheExpiredTokenItsExportKept) {
    const auto stored = api.issueExpired();
    const json settings = {{"oauth2",
                            {{"grantType", "password"},
                             {"tokenURL", api.tokenUrl()},
                             {"clientId", "ledger"},
                             {"clientSecret", "s3cret"},
                             {"accessToken", stored.accessToken},
                             {"refreshToken", stored.refreshToken},
                             {"tokenExpiresAt", localIso(std::chrono::system_clock::now() - std::chrono::seconds(60))},
                             {"clientAuthentication", "body"}}}};
    const json entity = {{"prescript", ""}, {"postscript", ""}, {"variables", json::array()}};
    json collection = entity;
    collection.update({{"id", 100},
                       {"name", "Ledger"},
                       {"authType", "none"},
                       {"authConfigData", ""},
                       {"sortOrder", 0},
                       {"isHidden", false},
                       {"isSharedWithAI", false}});
    json request = entity;
    request.update({{"id", 200},
                    {"name", "Balance"},
                    {"method", "GET"},
                    {"url", api.baseUrl() + "/api/balance"},
                    {"collectionId", 100},
                    {"folderId", nullptr},
                    {"bodyType", "none"},
                    {"bodyContentType", ""},
                    {"bodyData", ""},
                    {"authType", "oauth2"},
                    {"isAuthOverridden", true},
                    {"authConfigData", settings.dump()},
                    {"skipParentScripts", false},
                    {"sortOrder", 0},
                    {"description", ""},
                    {"headers", json::array()},
                    {"parameters", json::array()}});
    const json payload = {{"version", "1.0"},
                          {"workspace", {{"id", 1}, {"name", "W"}}},
                          {"collections", json::array({collection})},
                          {"folders", json::array()},
                          {"requests", json::array({request})},
                          {"environments", json::array()},
                          {"runnerPresets", json::array()}};
    tolvo::testkit::TempDir dir;
    const auto exported = convert_tests::cli({"git-export", "--output", dir.path().string()}, payload.dump());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const auto r = convert_tests::cli({"--format", "ndjson", dir.file("ledger").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_EQ(api.tokenRequests().size(), 1u);
    EXPECT_EQ(api.tokenRequests()[0].form, "grant_type=refresh_token&refresh_token=" + stored.refreshToken +
                                               "&client_id=ledger&client_secret=s3cret");
    EXPECT_EQ(api.apiBearers(), (std::vector<std::string>{"access-2"}));
}

}  // namespace
