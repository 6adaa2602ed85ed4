#include <gtest/gtest.h>

#include "features/scripts/domain/services/request_data_from_script.h"
#include "testing/param_names.h"

namespace tolvo {
namespace {

using R = RequestDataFromScript;

RequestData sample() {
    RequestData r;
    r.url = "https://a.test";
    r.method = "GET";
    r.headers = {Header{.key = "Content-Type", .value = "text/plain"},
                 Header{.key = "X-Off", .value = "0", .active = false}};
    r.params = {Param{.key = "page", .value = "1"}};
    r.body.type = BodyType::raw;
    r.body.rawContent = "old";
    r.auth = Auth{.type = AuthType::bearer, .token = "tok"};
    return r;
}

RequestForScript carrierOf(const RequestData& r) {
    RequestForScript c;
    c.url = r.url;
    c.method = r.method;
    return c;
}

TEST(ApplyScriptChanges, HeadersAreUpdatedCaseInsensitivelyAndParamsExactly) {
    const RequestData r = sample();
    RequestForScript c = carrierOf(r);
    c.headers = {{"content-type", "application/json"}, {"x-off", "1"}, {"New", "n"}};
    c.queryParams = {{"Page", "2"}};
    const RequestData out = R::applyScriptModifications(r, std::nullopt, std::nullopt, c);
    ASSERT_EQ(out.headers.size(), 3u);
    EXPECT_EQ(out.headers[0].key, "Content-Type");
    EXPECT_EQ(out.headers[0].value, "application/json");
    EXPECT_EQ(out.headers[0].id, r.headers[0].id);
    // A disabled row a script sets is sent with the script's value.
    EXPECT_TRUE(out.headers[1].active);
    EXPECT_EQ(out.headers[1].value, "1");
    EXPECT_TRUE(out.headers[2].active);
    ASSERT_EQ(out.params.size(), 2u);
    EXPECT_EQ(out.params[1].key, "Page");
    EXPECT_EQ(out.body, r.body);

    // What a script removed is not sent: headers by name without case, parameters exactly.
    ModifiedRequest removed;
    removed.removedHeaders = {"CONTENT-TYPE"};
    removed.removedParams = {"Page"};
    const RequestData without = R::applyScriptModifications(r, std::nullopt, std::nullopt, c, removed);
    ASSERT_EQ(without.headers.size(), 2u);
    EXPECT_EQ(without.headers[0].key, "X-Off");
    ASSERT_EQ(without.params.size(), 1u);
    EXPECT_EQ(without.params[0].key, "page");
}

struct BodyCase {
    std::string name;
    std::optional<ModifiedBody> config;
    std::string text;
    Body expected;
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

Body raw(std::string text, std::string mode) {
    Body b;
    b.type = BodyType::raw;
    b.rawContent = std::move(text);
    b.rawMode = std::move(mode);
    return b;
}

class BodyChanges : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BodyChanges, RebuildTheBodyFromText) {
    Body current = raw("current", "JSON");
    Body out = R::applyBodyModification(GetParam().config, current, GetParam().text);
    // Row ids are fresh; compare without them.
    for (auto& row : out.formData) row.id = "";
    for (auto& row : out.urlEncoded) row.id = "";
    EXPECT_EQ(out, GetParam().expected);
}

Body formData(std::vector<std::pair<std::string, std::string>> rows) {
    Body b;
    b.type = BodyType::formData;
    for (auto& [k, v] : rows) b.formData.push_back(BodyFormData{.id = "", .key = k, .type = "Text", .value = v});
    return b;
}

Body urlEncoded(std::vector<std::pair<std::string, std::string>> rows) {
    Body b;
    b.type = BodyType::urlEncoded;
    for (auto& [k, v] : rows) b.urlEncoded.push_back(URLEncoded{.id = "", .key = k, .value = v});
    return b;
}

Body graphql(std::string query, std::string vars) {
    Body b;
    b.type = BodyType::graphql;
    b.graphqlQuery = std::move(query);
    b.graphqlVariables = std::move(vars);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BodyChanges,
    ::testing::Values(
        BodyCase{"form fields", ModifiedBody{"formData", ""},
                 R"([{"key":"a","value":"1","enabled":true},{"key":"b","value":"2"}])",
                 formData({{"a", "1"}, {"b", "2"}})},
        BodyCase{"form row without key", ModifiedBody{"formData", ""}, R"([{"key":"","value":"1"}])", formData({})},
        BodyCase{"form text not JSON", ModifiedBody{"formData", ""}, "a=1", raw("a=1", "JSON")},
        BodyCase{"url-encoded pairs", ModifiedBody{"urlEncoded", ""}, "a=1&b=x%3Dy&c",
                 urlEncoded({{"a", "1"}, {"b", "x=y"}, {"c", ""}})},
        BodyCase{"broken percent sequence", ModifiedBody{"urlEncoded", ""}, "a=%zz", raw("a=%zz", "JSON")},
        BodyCase{"graphql object", ModifiedBody{"graphql", "json"}, R"({"query":"{ me }","variables":{"id":1}})",
                 graphql("{ me }", R"({"id":1})")},
        BodyCase{"bare graphql query", ModifiedBody{"graphql", "json"}, "{ me }", graphql("{ me }", "{}")},
        BodyCase{"empty text with none clears", ModifiedBody{"none", ""}, "", Body{}},
        BodyCase{"empty text otherwise keeps", ModifiedBody{"raw", "json"}, "", raw("current", "JSON")},
        BodyCase{"raw json", ModifiedBody{"raw", "json"}, "{}", raw("{}", "JSON")},
        BodyCase{"raw without content type", ModifiedBody{"raw", ""}, "x", raw("x", "Text")},
        BodyCase{"raw by content type", ModifiedBody{"raw", "application/xml"}, "<a/>", raw("<a/>", "XML")},
        BodyCase{"no configuration", std::nullopt, "x", raw("x", "Text")}),
    [](const auto& info) { return testkit::rowName(info.index, info.param.name); });

TEST(ApplyScriptChanges, AnUntouchedBodyStaysAsTheRequestHadIt) {
    RequestData r = sample();
    r.body = Body{};
    r.body.type = BodyType::formData;
    r.body.formData = {BodyFormData{.key = "file", .type = "File", .value = "/tmp/a.bin"}};
    RequestForScript c = carrierOf(r);
    c.url = "https://b.test";
    const RequestData out = R::applyScriptModifications(r, std::nullopt, std::nullopt, c);
    EXPECT_EQ(out.url, "https://b.test");
    EXPECT_EQ(out.body, r.body);
}

TEST(ApplyScriptChanges, AuthIsReplacedWhole) {
    const RequestData r = sample();
    const RequestData basic = R::applyScriptModifications(
        r, ModifiedAuth{"basic", OrderedTextMap{{"username", "u"}, {"password", "p"}}, std::nullopt}, std::nullopt,
        std::nullopt);
    EXPECT_EQ(basic.auth.type, AuthType::basic);
    EXPECT_EQ(basic.auth.username, "u");
    EXPECT_EQ(basic.auth.token, "");
    EXPECT_EQ(basic.url, r.url);
    EXPECT_EQ(R::buildAuthFromModifiedAuth({"Bearer", OrderedTextMap{{"token", "t"}}, std::nullopt}).type,
              AuthType::none);
    const Auth jwt = R::buildAuthFromModifiedAuth({"jwt", OrderedTextMap{{"jwtSecretBase64", "true"}}, std::nullopt});
    EXPECT_TRUE(jwt.jwtSecretBase64);
    EXPECT_EQ(jwt.jwtPayload, "{}");
    EXPECT_EQ(R::buildAuthFromModifiedAuth({"api-key", OrderedTextMap{}, std::nullopt}).apiIn, "header");
}

}  // namespace
}  // namespace tolvo
