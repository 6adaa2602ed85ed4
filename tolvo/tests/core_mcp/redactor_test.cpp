// What leaves for an agent or goes into the audit log, with secrets masked.
#include <gtest/gtest.h>

#include "core/mcp/security/sensitive_data_redactor.h"

namespace tolvo::mcp {
namespace {

using R = McpSensitiveDataRedactor;
using Json = R::Json;

TEST(McpRedactor, ErrorMessagesLoseTheirPathsAndTokensAndAreCut) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"cannot read /var/data/app/settings.json now", "cannot read [PATH_REDACTED] now"},
        {"missing /tmp", "missing /tmp"},
        {"GET http://host/a/b failed", "GET http:[PATH_REDACTED] failed"},
        {"sent Bearer abcdefghijklmnopqrst", "sent [TOKEN_REDACTED]"},
        {"sent bearer abcdefghijklmnopqrst", "sent bearer abcdefghijklmnopqrst"},
        {"key ghp_1234567890abcdef leaked", "key [TOKEN_REDACTED] leaked"},
        {"aws AKIAIOSFODNN7EXAMPLE", "aws [TOKEN_REDACTED]"},
    };
    for (const auto& c : cases) EXPECT_EQ(R::sanitizeErrorMessage(c.in), c.out) << c.in;
    EXPECT_EQ(R::sanitizeErrorMessage(std::string(500, 'x')), std::string(500, 'x'));
    const auto cut = R::sanitizeErrorMessage(std::string(600, 'x'));
    EXPECT_EQ(cut, std::string(500, 'x') + "...");
}

TEST(McpRedactor, EverySecretOfEveryAuthSchemeIsMasked) {
    const auto auth = Json::parse(R"({
        "type":"oauth2","basicUsername":"u","basicPassword":"p","bearerToken":"t",
        "apiKeyName":"X-Key","apiKeyValue":"k","jwtSecret":"j",
        "oauth2":{"clientId":"id","clientSecret":"cs","password":"op","accessToken":"at","refreshToken":"rt"},
        "digest":{"username":"du","password":"dp"},
        "ntlm":{"username":"nu","password":"np","domain":"d"},
        "awsSigV4":{"accessKey":"AK","secretKey":"sk","sessionToken":"st","region":"eu"},
        "oauth1":{"consumerKey":"ck","consumerSecret":"cs1","token":"t1","tokenSecret":"ts1"},
        "hawk":{"hawkId":"hid","hawkKey":"hk","algorithm":"sha256"},
        "apiKey":{"key":"X-Api","value":"v","in":"header"},
        "empty":{"password":""},"nulled":{"password":null}})");
    const auto out = R::redactAuthConfig(auth);
    const std::string text = out.dump();
    for (const char* secret : {"\"p\"", "\"t\"", "\"k\"", "\"j\"", "\"cs\"", "\"op\"", "\"at\"", "\"rt\"", "\"dp\"",
                               "\"np\"", "\"sk\"", "\"st\"", "\"cs1\"", "\"t1\"", "\"ts1\"", "\"hk\"", "\"v\""}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    }
    EXPECT_EQ(out["oauth2"]["clientId"], "id");
    EXPECT_EQ(out["awsSigV4"]["region"], "eu");
    EXPECT_EQ(out["empty"]["password"], "");
    EXPECT_EQ(out["nulled"]["password"], "[REDACTED]");
}

TEST(McpRedactor, ListsOfHeadersParamsAndVariablesMaskByNameOrFlag) {
    const auto headers = R::redactHeaderList(Json::parse(
        R"([{"key":"X-Custom-Key","value":"v"},{"key":"Accept","value":"json"},{"key":"a","value":"","isSecret":true},5])"));
    EXPECT_EQ(headers, Json::parse(R"([{"key":"X-Custom-Key","value":"[REDACTED]","isRedacted":true},)"
                                   R"({"key":"Accept","value":"json"},{"key":"a","value":"","isSecret":true}])"));
    EXPECT_EQ(R::redactParamList(Json::parse(R"([{"key":"auth","value":"x"},{"key":"author","value":"y"}])")),
              Json::parse(R"([{"key":"auth","value":"[REDACTED]","isRedacted":true},{"key":"author","value":"y"}])"));
    EXPECT_EQ(
        R::redactVariableList(Json::parse(
            R"([{"key":"host","value":"h","type":"SeCrEt"},{"key":"monkey","value":"m"},{"key":"x","value":"1"}])")),
        Json::parse(R"([{"key":"host","value":"[REDACTED]","type":"SeCrEt"},{"key":"monkey","value":"[REDACTED]"},)"
                    R"({"key":"x","value":"1"}])"));
    EXPECT_THROW(R::redactVariableList(Json::parse(R"([{"key":5,"value":"v"}])")), std::invalid_argument);
    EXPECT_EQ(R::redactResponseHeaders(Json::parse(R"({"set-cookie":["a","b"],"content-type":"json"})")),
              Json::parse(R"({"set-cookie":["[REDACTED]","[REDACTED]"],"content-type":"json"})"));
}

TEST(McpRedactor, AuditDetailsKeepNoSecretNoCurlTextAndNoImportedFile) {
    const auto details = Json::parse(R"({
        "authorization":{"a":1},"author":"me","name":"n",
        "curl":"curl -H 'Authorization: Bearer abcdefghijklmnop' https://x",
        "content":"{\"info\":{\"name\":\"secret collection\"}}",
        "headers":[{"key":"Authorization","value":"Basic dXNlcjpwYXNz"},{"key":"Accept","value":"json"}],
        "variables":[{"key":"host","value":"h","isSecret":true}],
        "body":"{\"password\":\"hunter2\",\"user\":\"u\"}",
        "url":"https://x/?q=1 Bearer abcdefghijklmnop"})");
    const auto out = R::sanitizeAuditDetails(details);
    const std::string text = out.dump();
    EXPECT_EQ(out["authorization"], "[REDACTED]");
    EXPECT_EQ(out["author"], "[REDACTED]");
    EXPECT_EQ(out["name"], "n");
    EXPECT_EQ(text.find("curl -H"), std::string::npos);
    EXPECT_EQ(text.find("secret collection"), std::string::npos);
    EXPECT_EQ(text.find("dXNlcjpwYXNz"), std::string::npos);
    EXPECT_EQ(out["headers"][1]["value"], "json");
    EXPECT_EQ(out["variables"][0]["value"], "[REDACTED]");
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find("abcdefghijklmnop"), std::string::npos);
}

TEST(McpResponseSanitizerTest, ABodyKeepsItsShapeAndLosesEveryValue) {
    const auto r = McpResponseSanitizer::sanitizeBody(R"({"n":1,"s":"x","l":["a","b"],"b":true,"z":null})");
    EXPECT_EQ(Json::parse(r.sanitizedBody),
              Json::parse(R"({"n":0,"s":"[REDACTED]","l":["[REDACTED]"],"b":false,"z":null})"));
    EXPECT_EQ(r.fieldsReplaced, 4);
    EXPECT_EQ(McpResponseSanitizer::sanitizeBody("[]").fieldsReplaced, 0);
    EXPECT_EQ(McpResponseSanitizer::sanitizeBody("[1,2,3]").sanitizedBody, "[\n  0\n]");
    EXPECT_EQ(McpResponseSanitizer::sanitizeBody("\n\n<html></html>").sanitizedBody,
              "[Non-JSON response body (XML/HTML, 15 chars). Raw content redacted to prevent credential leakage. "
              "Use the app to view the full response.]");
    EXPECT_NE(McpResponseSanitizer::sanitizeBody("name: value").sanitizedBody.find("(YAML, 11 chars)"),
              std::string::npos);
    EXPECT_NE(McpResponseSanitizer::sanitizeBody("just words").sanitizedBody.find("body (10 chars)"),
              std::string::npos);
    EXPECT_EQ(R::redactSensitiveBodyContent(R"({"Password" : "x", "n": 1})"), R"({"Password" : "[REDACTED]", "n": 1})");
}

}  // namespace
}  // namespace tolvo::mcp
