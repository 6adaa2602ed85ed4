// What leaves for an agent or goes into the audit log, with secrets masked.
#include <gtest/gtest.h>

#include "core/mcp/security/masked_values.h"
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

// The skeleton tells an agent the shape and the type of each value, in placeholders no agent
// can take for a value: a true is no "false", a list of two is no list of one.
TEST(McpResponseSanitizerTest, ABodyKeepsItsShapeAndLosesEveryValue) {
    const auto r = McpResponseSanitizer::sanitizeBody(R"({"n":1,"f":1.5,"s":"x","l":["a","b"],"b":true,"z":null})");
    EXPECT_EQ(Json::parse(r.sanitizedBody),
              Json::parse(R"({"n":"[integer]","f":"[number]","s":"[REDACTED]","l":["[REDACTED]","[+1 more item]"],)"
                          R"("b":"[boolean]","z":null})"));
    EXPECT_EQ(r.fieldsReplaced, 5);
    for (const auto& value : {"true", "false", "0", "1", "[0]", "[true]"}) {
        const auto skeleton = McpResponseSanitizer::sanitizeBody(value).sanitizedBody;
        EXPECT_EQ(skeleton.find("true"), std::string::npos) << value << " -> " << skeleton;
        EXPECT_EQ(skeleton.find("false"), std::string::npos) << value << " -> " << skeleton;
        EXPECT_EQ(skeleton.find_first_of("0123456789"), std::string::npos) << value << " -> " << skeleton;
    }
    EXPECT_EQ(McpResponseSanitizer::sanitizeBody("[]").fieldsReplaced, 0);
    EXPECT_EQ(Json::parse(McpResponseSanitizer::sanitizeBody("[1,2,3]").sanitizedBody),
              Json::parse(R"(["[integer]","[+2 more items]"])"));
    EXPECT_EQ(Json::parse(McpResponseSanitizer::sanitizeBody(R"([{"id":1},{"id":2}])").sanitizedBody),
              Json::parse(R"([{"id":"[integer]"},"[+1 more item]"])"));
    EXPECT_EQ(McpResponseSanitizer::sanitizeBody("\n\n<html></html>").sanitizedBody,
              "[Non-JSON response body (XML/HTML, 15 chars). Raw content redacted to prevent credential leakage. "
              "Use the app to view the full response.]");
    EXPECT_NE(McpResponseSanitizer::sanitizeBody("name: value").sanitizedBody.find("(YAML, 11 chars)"),
              std::string::npos);
    EXPECT_NE(McpResponseSanitizer::sanitizeBody("just words").sanitizedBody.find("body (10 chars)"),
              std::string::npos);
    EXPECT_EQ(R::redactSensitiveBodyContent(R"({"Password" : "x", "n": 1})"), R"({"Password" : "[REDACTED]", "n": 1})");
}

// Indented, the skeleton of a body nested 250 levels around an object of 3,000 members would put
// 500 spaces before each member: 1.5 MB for a body of 25 kB.
TEST(McpResponseSanitizerTest, ABodyNestedDeepAroundAWideObjectKeepsItsSkeletonCompact) {
    std::string body = "{";
    for (int i = 0; i < 3000; ++i) body += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\":0";
    body += "}";
    for (int level = 0; level < 250; ++level) body = "{\"k\":" + body + "}";
    const auto r = McpResponseSanitizer::sanitizeBody(body);
    EXPECT_EQ(r.fieldsReplaced, 3000);
    EXPECT_LT(r.sanitizedBody.size(), 4 * body.size());
    const auto skeleton = Json::parse(r.sanitizedBody);
    const Json* inner = &skeleton;
    for (int level = 0; level < 250; ++level) inner = &inner->at("k");
    EXPECT_EQ(inner->size(), 3000u);
    EXPECT_EQ(inner->at("k2999"), "[integer]");
    // An ordinary body is indented still.
    EXPECT_EQ(McpResponseSanitizer::sanitizeBody(R"({"a":{"b":1}})").sanitizedBody,
              "{\n  \"a\": {\n    \"b\": \"[integer]\"\n  }\n}");
}

// The skeleton is written as dumping it would write it: each key escaped as nlohmann escapes it,
// two spaces a level, and compact where indentation would pass three times its size.
TEST(McpResponseSanitizerTest, TheSkeletonIsWrittenAsItsDumpWouldBe) {
    const std::string body =
        R"({"a\u0001\u001f\"\\/\b\f\n\r\t\u007f é😀":1,"e":{},"l":[],"n":null,"x":[[1,2.5],{"y":[true]}],)"
        R"("s":["a"],"":"v"})";
    const std::string skeleton =
        R"({"a\u0001\u001f\"\\/\b\f\n\r\t\u007f é😀":"[integer]","e":{},"l":[],"n":null,)"
        R"("x":[["[integer]","[+1 more item]"],"[+1 more item]"],"s":["[REDACTED]"],"":"[REDACTED]"})";
    const auto small = McpResponseSanitizer::sanitizeBody(body);
    EXPECT_EQ(small.sanitizedBody, Json::parse(skeleton).dump(2));
    EXPECT_EQ(small.fieldsReplaced, 4);

    std::string wide = "{", wideSkeleton = "{";
    for (int i = 100000; i > 0; --i) {
        const std::string key = "\"w" + std::to_string(i) + "\"";
        wide += key + ":\"value " + std::to_string(i) + (i > 1 ? "\"," : "\"");
        wideSkeleton += "\n  " + key + ": \"[REDACTED]\"" + (i > 1 ? "," : "");
    }
    const auto r = McpResponseSanitizer::sanitizeBody(wide + "}");
    EXPECT_EQ(r.sanitizedBody, wideSkeleton + "\n}");
    EXPECT_EQ(r.fieldsReplaced, 100000);

    // nested 240 levels around 3,000 members: compact
    std::string deep = "{", deepSkeleton = "{";
    for (int i = 0; i < 3000; ++i) {
        deep += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\":0";
        deepSkeleton += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\":\"[integer]\"";
    }
    deep += "}";
    deepSkeleton += "}";
    for (int level = 0; level < 120; ++level) {
        deep = "{\"k\":[" + deep + ",2]}";
        deepSkeleton = "{\"k\":[" + deepSkeleton + ",\"[+1 more item]\"]}";
    }
    EXPECT_EQ(McpResponseSanitizer::sanitizeBody(deep).sanitizedBody, Json::parse(deepSkeleton).dump());
}

// A body deeper than any walk takes is described, never parsed: the skeleton of the deepest
// body the walk takes is built, and one level more gets the notice.
TEST(McpResponseSanitizerTest, ABodyNestedTooDeepIsDescribedNotWalked) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const auto deepest = McpResponseSanitizer::sanitizeBody(nested(256));
    EXPECT_EQ(Json::parse(deepest.sanitizedBody), Json::parse(nested(256)));
    for (const std::size_t depth : {257, 100000}) {
        const auto body = nested(depth);
        const auto r = McpResponseSanitizer::sanitizeBody(body);
        EXPECT_EQ(r.sanitizedBody, "[Response body nested deeper than 256 levels (" + std::to_string(body.size()) +
                                       " chars). Raw content redacted to prevent credential leakage. Use the app to "
                                       "view the full response.]");
        EXPECT_EQ(r.rawBody, body);
        EXPECT_EQ(r.fieldsReplaced, 0);
    }
}

// One table of secret words serves every rule: a name that holds a secret is masked wherever
// it stands, and a name that only contains the letters of a short word is not.
TEST(McpRedactor, OneTableOfSecretWordsServesEveryRule) {
    const std::vector<std::string> secret = {"pwd",         "db_pwd",   "Passcode", "passphrase",   "PIN",
                                             "userPin",     "pin_code", "x-pin",    "X-Session",    "sessionId",
                                             "X-Signature", "sig",      "otp",      "totpCode",     "cvv",
                                             "card-cvc",    "ssn",      "passwd",   "x-credential", "client_secret"};
    const std::vector<std::string> plain = {"shipping", "mapping",  "spinner", "opinion", "signal",
                                            "design",   "username", "page",    "sort",    "city"};
    for (const auto& name : secret) {
        const auto entry = Json::array({Json{{"key", name}, {"value", "s3cr3t"}}});
        EXPECT_EQ(R::redactHeaderList(entry)[0]["value"], "[REDACTED]") << "header " << name;
        EXPECT_EQ(R::redactParamList(entry)[0]["value"], "[REDACTED]") << "param " << name;
        EXPECT_EQ(R::redactFormFieldList(entry)[0]["value"], "[REDACTED]") << "form field " << name;
        EXPECT_EQ(R::redactVariableList(entry)[0]["value"], "[REDACTED]") << "variable " << name;
        EXPECT_EQ(R::redactAuthConfig(Json{{name, "s3cr3t"}})[name], "[REDACTED]") << "auth field " << name;
        EXPECT_EQ(R::sanitizeAuditDetails(Json{{name, "s3cr3t"}})[name], "[REDACTED]") << "audit detail " << name;
        EXPECT_EQ(R::redactResponseHeaders(Json{{name, "s3cr3t"}})[name], "[REDACTED]") << "response header " << name;
        EXPECT_EQ(R::redactJsonText("{\"" + name + "\": \"s3cr3t\"}"), "{\"" + name + "\": \"[REDACTED]\"}")
            << "JSON body " << name;
        EXPECT_EQ(R::redactUrl("https://h/p?" + name + "=s3cr3t"), "https://h/p?" + name + "=[REDACTED]") << name;
    }
    for (const auto& name : plain) {
        const auto entry = Json::array({Json{{"key", name}, {"value", "v"}}});
        EXPECT_EQ(R::redactHeaderList(entry)[0]["value"], "v") << "header " << name;
        EXPECT_EQ(R::redactParamList(entry)[0]["value"], "v") << "param " << name;
        EXPECT_EQ(R::redactVariableList(entry)[0]["value"], "v") << "variable " << name;
        EXPECT_EQ(R::redactJsonText("{\"" + name + "\":\"v\"}"), "{\"" + name + "\":\"v\"}") << name;
    }
}

// A stored JSON body keeps its layout and every value but those of secret-named members, which
// lose the whole value (a number, an object) wherever they stand; a value that only names a
// variable, or none, stays.
TEST(McpRedactor, SecretMembersOfAStoredJsonBodyLoseTheirValues) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {R"({"user": "ann", "password": "hunter2"})", R"({"user": "ann", "password": "[REDACTED]"})"},
        {R"({"pin":1234,"n":1})", R"({"pin":"[REDACTED]","n":1})"},
        {"{\n  \"auth\": {\"token\": \"t\", \"ttl\": 60},\n  \"credential\": {\"a\": [1, 2]}\n}",
         "{\n  \"auth\": {\"token\": \"[REDACTED]\", \"ttl\": 60},\n  \"credential\": \"[REDACTED]\"\n}"},
        {R"([{"accessToken":"a"},{"refresh_token":"b","x":"y"}])",
         R"([{"accessToken":"[REDACTED]"},{"refresh_token":"[REDACTED]","x":"y"}])"},
        {R"({"password": "{{password}}", "token": {{token}}, "secret": "", "pwd": null})",
         R"({"password": "{{password}}", "token": {{token}}, "secret": "", "pwd": null})"},
        {R"({"id": {{id}}, "apiKey": "k-1"})", R"({"id": {{id}}, "apiKey": "[REDACTED]"})"},
        {R"({"note":"the password: \"x\"","password":"a\"b"})",
         R"({"note":"the password: \"x\"","password":"[REDACTED]"})"},
        {R"({"passcode":)", R"({"passcode":)"},
        {"plain text password=1", "plain text password=1"},
    };
    for (const auto& c : cases) EXPECT_EQ(R::redactJsonText(c.in), c.out) << c.in;
}

// A stored secret goes back only into a URL for the same server: another scheme, host or port
// gets nothing back, and the two origins are named.
TEST(McpMaskedValues, AWrittenUrlForAnotherServerGetsNoStoredSecretBack) {
    const std::string stored = "https://ann:s3cret@api.example/x?token=a";
    const struct {
        std::string written;
        bool restored;
        std::string origin;
    } cases[] = {
        {"https://ann:[REDACTED]@API.example:443/y?token=[REDACTED]", true, ""},
        {"https://api.example/other?token=[REDACTED]&q=1", true, ""},
        {"https://evil.example/x?token=[REDACTED]", false, "https://evil.example:443"},
        {"http://api.example/x?token=[REDACTED]", false, "http://api.example:80"},
        {"https://api.example:8443/x?token=[REDACTED]", false, "https://api.example:8443"},
        {"https://ann:[REDACTED]@api.example.evil/x", false, "https://api.example.evil:443"},
        {"https://api.example@evil.example/x?token=[REDACTED]", false, "https://evil.example:443"},
        // Nothing to put back: the origin may change.
        {"https://evil.example/x?token=b", true, ""},
    };
    for (const auto& c : cases) {
        const auto r = restoreMaskedUrl(c.written, stored);
        EXPECT_EQ(r.writtenOrigin, c.origin) << c.written;
        if (c.restored) {
            EXPECT_EQ(r.text.find("[REDACTED]"), std::string::npos) << c.written;
        } else {
            EXPECT_EQ(r.text, c.written);
            EXPECT_TRUE(r.kept.empty()) << c.written;
            EXPECT_EQ(r.storedOrigin, "https://api.example:443");
        }
    }
    const auto templated = restoreMaskedUrl("{{baseUrl}}/v2?token=[REDACTED]", "{{baseUrl}}/v1?token=a");
    EXPECT_EQ(templated.text, "{{baseUrl}}/v2?token=a");
}

}  // namespace
}  // namespace tolvo::mcp

namespace tolvo::mcp {
namespace {

// What an agent writes back over what it was shown: each mask in a place that was masked gets the
// stored value back, wherever the member moved to or whatever the text holds beside it.
TEST(McpMaskedValues, AWrittenMaskGetsTheStoredValueOfItsPlace) {
    struct Case {
        std::string written, stored, restored;
        std::vector<std::string> kept, unmatched;
    };
    const std::vector<Case> cases = {
        // Same path, any depth, lists included; a placeholder or an unquoted value stands as stored.
        {R"({"user":"bob","password":"[REDACTED]"})",
         R"({"user":"ada","password":"p\"w"})",
         R"({"user":"bob","password":"p\"w"})",
         {"password"},
         {}},
        {R"({"items":[{"id":1},{"token":"[REDACTED]"}]})",
         R"({"items":[{"id":1},{"token":"t-2"}]})",
         R"({"items":[{"id":1},{"token":"t-2"}]})",
         {"items[1].token"},
         {}},
        {R"({"pin":"[REDACTED]", "host":{{host}}})",
         R"({"pin":{{pin}}, "host":{{host}}})",
         R"({"pin":{{pin}}, "host":{{host}}})",
         {"pin"},
         {}},
        {R"({"secret":"[REDACTED]"})", R"({"secret":{"a":[1,2]}})", R"({"secret":{"a":[1,2]}})", {"secret"}, {}},
        // Moved elsewhere: the one stored member of that name; two of them leave it unknown.
        {R"({"auth":{"password":"[REDACTED]"}})",
         R"({"password":"pw-1"})",
         R"({"auth":{"password":"pw-1"}})",
         {"auth.password"},
         {}},
        {R"({"c":{"password":"[REDACTED]"}})",
         R"({"a":{"password":"1"},"b":{"password":"2"}})",
         R"({"c":{"password":"[REDACTED]"}})",
         {},
         {"c.password"}},
        // The mask under a name that is no secret is the agent's own text; a new secret member has
        // nothing stored behind it.
        {R"({"note":"[REDACTED]"})", R"({"note":"x"})", R"({"note":"[REDACTED]"})", {}, {}},
        {R"({"otp":"[REDACTED]"})", R"({})", R"({"otp":"[REDACTED]"})", {}, {"otp"}},
    };
    for (const auto& c : cases) {
        const auto r = restoreMaskedJsonText(c.written, c.stored);
        EXPECT_EQ(r.text, c.restored) << c.written;
        EXPECT_EQ(r.kept, c.kept) << c.written;
        EXPECT_EQ(r.unmatched, c.unmatched) << c.written;
    }
}

TEST(McpMaskedValues, AWrittenUrlGetsItsStoredQuerySecretsAndPasswordBack) {
    const auto r = restoreMaskedUrl("https://ann:[REDACTED]@h/x?token=[REDACTED]&q=2&token=[REDACTED]&key=[REDACTED]",
                                    "https://ann:s3cret@h/x?token=a&q=1&token=b");
    EXPECT_EQ(r.text, "https://ann:s3cret@h/x?token=a&q=2&token=b&key=[REDACTED]");
    EXPECT_EQ(r.kept, (std::vector<std::string>{"password", "token", "token"}));
    EXPECT_EQ(r.unmatched, (std::vector<std::string>{"key"}));
}

}  // namespace
}  // namespace tolvo::mcp
