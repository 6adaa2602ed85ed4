#include "model/request_data.h"

#include <gtest/gtest.h>

#include "model/method_type.h"
#include "model/variable.h"

namespace tolvo {
namespace {

constexpr const char* kDefaultJson =
    R"({"url":"","method":"GET","params":[],"headers":[],"body":{"type":"BodyType.none","rawContent":"",)"
    R"("rawMode":"JSON","binaryFilePath":"","formData":[],"urlEncoded":[],"graphqlQuery":"","graphqlVariables":"{}"},)"
    R"("auth":{"type":"AuthType.none"},"environmentId":null,"prescript":"","postscript":"","variablesData":"[]",)"
    R"("skipParentScripts":false})";

RequestData sample() {
    RequestData request{.url = "https://api.example.com/{{path}}", .method = "POST"};
    request.params = {Param{.key = "q", .value = "1", .order = 1}};
    request.headers = {Header{.key = "Accept", .value = "*/*"},
                       Header::makeAuto("AutoHeaderType.cookie", "Cookie", "a=b")};
    request.body.type = BodyType::formData;
    request.body.formData = {BodyFormData{.key = "f", .type = "File", .value = "/tmp/x"}};
    request.body.urlEncoded = {URLEncoded{.key = "u", .value = "v", .active = false}};
    request.auth = Auth{.type = AuthType::bearer, .token = "t"};
    request.environmentId = 7283100000000000001;
    request.prescript = "lumo.log(1)";
    request.variablesData = R"([{"id":"a","key":"k","value":"v","isEnabled":true,"order":0.0}])";
    request.skipParentScripts = true;
    return request;
}

TEST(RequestDataTest, BlankTextsReadAsTheDefaultRequest) {
    for (const char* text : {"", "   \n", "{}"}) {
        RequestData request = RequestData::fromJson(std::string_view(text));
        EXPECT_EQ(request, RequestData{.method = "GET"}) << text;
        EXPECT_EQ(request.toJson(), kDefaultJson);
    }
    EXPECT_EQ(RequestData::fromJson(R"({"url":null,"method":null,"body":null,"auth":null})").toJson(), kDefaultJson);
}

TEST(RequestDataTest, FullRecordRoundTripsWithKeysInOrder) {
    RequestData request = sample();
    std::string text = request.toJson();
    RequestData back = RequestData::fromJson(text);
    EXPECT_EQ(back, request);
    EXPECT_EQ(back.toJson(), text);
    EXPECT_NE(text.find(R"("order":1.0)"), std::string::npos);
    EXPECT_NE(text.find(R"("environmentId":7283100000000000001)"), std::string::npos);
    EXPECT_NE(text.find(R"("autoType":"AutoHeaderType.cookie")"), std::string::npos);
    std::vector<std::string> keys;
    Json parsed = Json::parse(text);
    for (const auto& [key, value] : parsed.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"url", "method", "params", "headers", "body", "auth", "environmentId",
                                              "prescript", "postscript", "variablesData", "skipParentScripts"}));
}

TEST(RequestDataTest, MethodIsTakenUnchanged) {
    EXPECT_EQ(RequestData::fromJson(R"({"method":"patch"})").method, "patch");
}

TEST(RequestDataTest, WrongShapesFail) {
    const char* cases[] = {
        "not json",
        "[]",
        R"({"url":3})",
        R"({"params":"x"})",
        R"({"environmentId":1.5})",
        R"({"body":[]})",
        R"({"params":[{"key":"a","value":"b"}]})",  // param without "active"
        R"({"params":[1]})",
        R"({"headers":[{"key":5}]})",
        R"({"body":{"formData":[{"key":"a","value":"b","active":true}]}})",  // form row without "type"
        R"({"body":{"urlEncoded":[{"key":"a","active":true}]}})",
        R"({"skipParentScripts":"yes"})",
        R"({"auth":{"type":1}})",
    };
    for (const char* text : cases) EXPECT_THROW(RequestData::fromJson(text), RecordReadError) << text;
}

TEST(RequestDataTest, HeaderEnabledFlag) {
    struct Case {
        const char* map;
        bool active;
    };
    const Case cases[] = {
        {R"({"isEnabled":1})", true},
        {R"({"isEnabled":true})", true},
        {R"({"isEnabled":false})", false},
        {R"({"isEnabled":0})", false},
        {R"({})", true},
        {R"({"active":null})", true},
        {R"({"active":false,"isEnabled":true})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Header::fromMap(Json::parse(c.map)).active, c.active) << c.map;
    Header header = Header::fromMap(Json::parse(R"({"value":"v"})"));
    EXPECT_EQ(header.key, "");
    EXPECT_FALSE(header.isAuto);
    EXPECT_EQ(header.autoType, std::nullopt);
}

TEST(RequestDataTest, RowIds) {
    Param first{.key = "a"}, second{.key = "a"};
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.id.find('_'), std::string::npos);
    EXPECT_EQ(Param::fromMap(Json::parse(R"({"id":"r1","key":"a","value":"b","active":true})")).id, "r1");
    EXPECT_FALSE(Param::fromMap(Json::parse(R"({"id":null,"key":"a","value":"b","active":true})")).id.empty());
    Param copy = first;
    copy.value = "changed";
    EXPECT_EQ(copy.id, first.id);
}

TEST(RequestDataTest, BodyTypes) {
    EXPECT_EQ(bodyTypeText(BodyType::urlEncoded), "BodyType.urlEncoded");
    EXPECT_EQ(Body::fromMap(Json::parse(R"({"type":"BodyType.graphql"})")).type, BodyType::graphql);
    EXPECT_EQ(Body::fromMap(Json::parse(R"({"type":"BodyType.multipart"})")).type, BodyType::none);
    EXPECT_EQ(Body::fromMap(Json::parse(R"({"type":"raw"})")).type, BodyType::none);
    EXPECT_EQ(Body::fromMap(Json::object()), Body{});
}

TEST(RequestDataTest, ParsedVariables) {
    struct Case {
        const char* variables;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"", {}},
        {"[]", {}},
        {"not json", {}},
        {R"({"key":"a"})", {}},
        {R"([{"key":"a","value":"1","isEnabled":false},{"key":"b","value":"2"}])", {{"b", "2"}}},
        {R"([{"key":"a","currentValue":"c"}])", {{"a", "c"}}},
        {R"([5,{"key":"a","value":"1"}])", {{"a", "1"}}},
        {R"([{"key":"a","value":"1"},{"key":"a","value":"2"}])", {{"a", "2"}}},
        {R"([{"key":"","value":"1"},{"key":"x","value":"1","enabled":false},{"key":"y","active":false}])", {}},
        {R"([{"key":"a","value":"1","isEnabled":1},{"key":"b","value":"2","isEnabled":null,"active":true}])",
         {{"a", "1"}, {"b", "2"}}},
        {R"([{"key":"a","value":1}])", {}},
        {R"([{"key":"a","value":"1","enabled":"no"}])", {}},
    };
    for (const Case& c : cases) {
        RequestData request{.variablesData = c.variables};
        EXPECT_EQ(request.parsedVariables(), c.expected) << c.variables;
    }
}

TEST(RequestDataTest, DuplicateKeys) {
    RequestData request{.variablesData = R"([{"key":"a"},{"key":"A"},{"key":"a"},{"key":""},{"key":""},{}])"};
    EXPECT_EQ(request.duplicateVariableKeys(), std::set<std::string>{"a"});
    EXPECT_TRUE(RequestData{.variablesData = "oops"}.duplicateVariableKeys().empty());
    request.headers = {Header{.key = "X"}, Header{.key = "x"}, Header{.key = "X", .active = false}, Header{.key = ""},
                       Header{.key = ""}};
    EXPECT_EQ(request.duplicateHeaderKeys(), std::set<std::string>{"X"});
}

TEST(RequestDataTest, ScriptsAndVariablesPresence) {
    EXPECT_FALSE((RequestData{.prescript = " \n\t", .postscript = "\r\n"}.hasScripts()));
    EXPECT_TRUE(RequestData{.postscript = "x"}.hasScripts());
    EXPECT_FALSE(RequestData{.variablesData = ""}.hasVariables());
    EXPECT_FALSE(RequestData{.variablesData = "[]"}.hasVariables());
    EXPECT_TRUE(RequestData{.variablesData = "[ ]"}.hasVariables());
}

TEST(RequestDataTest, ContentEqualityIgnoresIdsAndRunTimeFields) {
    RequestData a = sample();
    RequestData b = RequestData::fromJson(a.toJson());
    for (auto& param : b.params) param.id = "other";
    for (auto& header : b.headers) header.id = "other";
    b.body.graphqlQuery = "query { x }";
    EXPECT_TRUE(a.contentEqualsIgnoringIds(b));

    RequestData oauth = a.copyWith({.auth = Auth{.type = AuthType::oauth2, .oauth2ClientId = "c"}});
    RequestData refreshed = oauth;
    refreshed.auth.oauth2AccessToken = "new token";
    refreshed.auth.token = "not of this scheme";
    EXPECT_TRUE(oauth.contentEqualsIgnoringIds(refreshed));

    RequestData reordered = a;
    reordered.params[0].order = 2;
    EXPECT_FALSE(a.contentEqualsIgnoringIds(reordered));
    RequestData renamed = a;
    renamed.body.formData[0].type = "Text";
    EXPECT_FALSE(a.contentEqualsIgnoringIds(renamed));
    RequestData fewer = a;
    fewer.headers.pop_back();
    EXPECT_FALSE(a.contentEqualsIgnoringIds(fewer));
    RequestData otherEnvironment = a;
    otherEnvironment.environmentId.reset();
    EXPECT_FALSE(a.contentEqualsIgnoringIds(otherEnvironment));
}

TEST(RequestDataTest, CopyWithKeepsWhatIsNotGiven) {
    RequestData a = sample();
    EXPECT_TRUE(a.copyWith({}).contentEqualsIgnoringIds(a));
    RequestData b = a.copyWith({.url = "u", .skipParentScripts = false});
    EXPECT_EQ(b.url, "u");
    EXPECT_FALSE(b.skipParentScripts);
    EXPECT_EQ(b.environmentId, a.environmentId);
    EXPECT_EQ(b.headers, a.headers);
}

TEST(RequestDataTest, MethodShortNames) {
    EXPECT_EQ(MethodTypeEnum::getShortNameByValue("PATCH"), "PAT");
    EXPECT_EQ(MethodTypeEnum::getShortNameByValue("DELETE"), "DEL");
    EXPECT_EQ(MethodTypeEnum::getShortNameByValue("OPTIONS"), "OPT");
    EXPECT_EQ(MethodTypeEnum::getShortNameByValue("patch"), "GET");
    EXPECT_EQ(MethodTypeEnum::getShortNameByValue("TRACE"), "GET");
    EXPECT_EQ(MethodTypeEnum::values().front().value, "PUT");
}

TEST(VariableTest, JsonRoundTripAndLenientReading) {
    Variable variable{.id = "00000000-0000-4000-8000-000000000000", .key = "base_url", .value = "v", .order = 2};
    EXPECT_EQ(
        variable.toJson().dump(),
        R"({"id":"00000000-0000-4000-8000-000000000000","key":"base_url","value":"v","isEnabled":true,"order":2.0})");
    EXPECT_EQ(Variable::fromJson(variable.toJson()), variable);

    struct Case {
        const char* map;
        bool enabled;
    };
    const Case cases[] = {
        {R"({"isEnabled":1})", true},
        {R"({"isEnabled":0})", false},
        {R"({"isEnabled":"true"})", false},
        {R"({"enabled":false})", false},
        {R"({"isEnabled":null,"enabled":false})", false},
        {R"({})", true},
    };
    for (const Case& c : cases) EXPECT_EQ(Variable::fromJson(Json::parse(c.map)).isEnabled, c.enabled) << c.map;

    Variable fresh = Variable::fromJson(Json::parse(R"({"id":""})"));
    EXPECT_EQ(fresh.id.size(), 36u);
    EXPECT_EQ(fresh.id[14], '4');
    EXPECT_THROW(Variable::fromJson(Json::parse(R"({"key":5})")), RecordReadError);
    EXPECT_THROW(Variable::fromJson(Json::parse(R"({"order":"1"})")), RecordReadError);
}

TEST(VariableTest, ListsAndKeysAndText) {
    auto rows = Variable::listFromText(R"([{"id":"x","key":"a"},7])");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "x");
    EXPECT_EQ(rows[1].key, "");
    EXPECT_NE(rows[1].id, Variable::empty().id);
    EXPECT_EQ(Variable::listFromText(Variable::listToText(rows)), rows);

    for (const char* valid : {"base_url", "_x1", "A"}) EXPECT_TRUE(Variable::isValidKey(valid)) << valid;
    for (const char* invalid : {"", "1abc", "my-var", "a b"}) EXPECT_FALSE(Variable::isValidKey(invalid)) << invalid;

    EXPECT_EQ((Variable{.id = "i", .key = "k", .value = "v", .isEnabled = false, .order = 1.5}.toString()),
              "Variable(id: i, key: k, value: v, isEnabled: false, order: 1.5)");
}

}  // namespace
}  // namespace tolvo
