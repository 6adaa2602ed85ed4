#include <gtest/gtest.h>

#include <re2/re2.h>

#include "common/json/ordered_json.h"
#include "services/sync/sync_body_helpers.h"

namespace tolvo {
namespace {

using nlohmann::json;

struct Pushed {
    std::string type;
    std::string contentType;
    std::optional<std::string> data;
};

Pushed push(const json& body) {
    return {SyncBodyHelpers::mapBodyTypeToServer(body.value("type", "BodyType.none")),
            SyncBodyHelpers::extractBodyContentType(body), SyncBodyHelpers::wrapBodyForServer(body)};
}

tolvo::common::OrderedJson roundTrip(const json& body) {
    auto p = push(body);
    return SyncBodyHelpers::buildLocalBody(p.data, p.contentType, p.type);
}

TEST(SyncBodyHelpersTest, RawBodiesRoundTripByMode) {
    auto pushed = push({{"type", "BodyType.raw"}, {"rawMode", "JSON"}, {"rawContent", R"({"a":1})"}});
    EXPECT_EQ(pushed.type, "raw");
    EXPECT_EQ(pushed.contentType, "json");
    auto wrapped = json::parse(*pushed.data);
    EXPECT_EQ(wrapped["rawJSON"], R"({"a":1})");
    EXPECT_EQ(wrapped["activeRawContentType"], "json");
    EXPECT_EQ(wrapped.size(), 12u);

    auto back = roundTrip({{"type", "BodyType.raw"}, {"rawMode", "JSON"}, {"rawContent", R"({"a":1})"}});
    EXPECT_EQ(back["rawContent"], "{\n  \"a\": 1\n}");
    EXPECT_EQ(back["rawMode"], "JSON");

    auto xml = roundTrip({{"type", "BodyType.raw"}, {"rawMode", "XML"}, {"rawContent", "<a><b>1</b></a>"}});
    EXPECT_EQ(xml["rawContent"], "<a>\n  <b>1</b>\n</a>");
    auto html = roundTrip({{"type", "BodyType.raw"}, {"rawMode", "HTML"}, {"rawContent", "<p><br></p>"}});
    EXPECT_EQ(html["rawContent"], "<p><br></p>");

    auto css = push({{"type", "BodyType.raw"}, {"rawMode", "CSS"}, {"rawContent", "a{}"}});
    EXPECT_EQ(css.contentType, "text");
    EXPECT_EQ(json::parse(*css.data)["rawJSON"], "a{}");
    auto cssBack = SyncBodyHelpers::buildLocalBody(css.data, css.contentType, css.type);
    EXPECT_EQ(cssBack["rawMode"], "Text");
    EXPECT_EQ(cssBack["rawContent"], "a{}");

    std::string big = "[" + std::string(10300, ' ') + "1]";
    EXPECT_EQ(SyncBodyHelpers::prettyPrintRawContent(big, "JSON"), big);
}

// A pulled JSON body is laid out again, but each token stays as typed: re-encoding a parsed value
// would round a wide number, drop an exponent or a trailing zero and keep only one of two keys.
TEST(SyncBodyHelpersTest, PrettyPrintingJsonKeepsEveryTokenAsWritten) {
    struct Case {
        std::string typed;
        std::string shown;
    };
    const std::vector<Case> cases{
        {R"({"id":12345678901234567890123,"price":1.10,"e":1E2})",
         "{\n  \"id\": 12345678901234567890123,\n  \"price\": 1.10,\n  \"e\": 1E2\n}"},
        {R"({"tag":"a","tag":"b"})", "{\n  \"tag\": \"a\",\n  \"tag\": \"b\"\n}"},
        {R"( [ {} , [ ] , "a,b:{\"c\"}" , -0.0 ] )", "[\n  {},\n  [],\n  \"a,b:{\\\"c\\\"}\",\n  -0.0\n]"},
        {R"({"a":"caf\u00e9 \/"})", "{\n  \"a\": \"caf\\u00e9 \\/\"\n}"},
        {R"({"a":})", R"({"a":})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SyncBodyHelpers::prettyPrintRawContent(c.typed, "JSON"), c.shown) << c.typed;
        auto back = roundTrip({{"type", "BodyType.raw"}, {"rawMode", "JSON"}, {"rawContent", c.typed}});
        EXPECT_EQ(back["rawContent"], c.shown) << c.typed;
    }
}

// A pulled XML body is indented with everything it held: its declaration, comments, document
// type and an element that holds only blanks.
TEST(SyncBodyHelpersTest, PrettyPrintingXmlKeepsCommentsDoctypeAndBlankText) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"(<?xml version="1.0" encoding="UTF-8"?><a><b>1</b></a>)",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  <b>1</b>\n</a>"},
        {"<!DOCTYPE a><a><!-- keep --><b> </b></a>", "<!DOCTYPE a>\n<a>\n  <!-- keep -->\n  <b> </b>\n</a>"},
        {"<p>Hello <b>World</b> again</p>", "<p>Hello <b>World</b> again</p>"},
    };
    for (const auto& [typed, shown] : cases) {
        auto back = roundTrip({{"type", "BodyType.raw"}, {"rawMode", "XML"}, {"rawContent", typed}});
        EXPECT_EQ(back["rawContent"], shown) << typed;
    }
}

TEST(SyncBodyHelpersTest, PlainPulledRawTextTakesModeFromContentType) {
    auto body = SyncBodyHelpers::buildLocalBody("hello", "application/json", "raw");
    EXPECT_EQ(body["rawContent"], "hello");
    EXPECT_EQ(body["rawMode"], "JSON");
    EXPECT_EQ(SyncBodyHelpers::buildLocalBody("hello", std::nullopt, "raw")["rawMode"], "Text");
    EXPECT_EQ(SyncBodyHelpers::buildLocalBody("x", std::nullopt, "weird")["type"], "BodyType.none");
}

TEST(SyncBodyHelpersTest, FormRowsGetUuidIdsAndKeepTheirType) {
    json body = {
        {"type", "BodyType.formData"},
        {"formData", json::array({{{"id", "1"}, {"key", " "}, {"value", ""}},
                                  {{"id", "7"}, {"key", "f"}, {"value", "p"}, {"type", "File"}, {"active", true}},
                                  {{"id", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"}, {"key", "g"}}})}};
    auto rows = json::parse(*push(body).data)["formDataFields"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(RE2::FullMatch(rows[0]["id"].get<std::string>(),
                               "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"));
    EXPECT_EQ(rows[0]["type"], "file");
    EXPECT_EQ(rows[1]["id"], "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    auto back = roundTrip(body)["formData"];
    EXPECT_EQ(back[0]["type"], "File");
    EXPECT_EQ(back[0]["active"], true);

    json badRow = {{"type", "BodyType.urlEncoded"}, {"urlEncoded", json::array({{{"key", 5}}})}};
    EXPECT_THROW(SyncBodyHelpers::wrapBodyForServer(badRow), nlohmann::json::type_error);
    auto arrayRows = SyncBodyHelpers::buildLocalBody(R"([{"x":1}])", std::nullopt, "form_data");
    EXPECT_EQ(arrayRows["formData"].dump(), R"([{"x":1}])");
}

TEST(SyncBodyHelpersTest, BinaryAndGraphqlRoundTrip) {
    auto binary = roundTrip({{"type", "BodyType.binary"}, {"binaryFilePath", "/tmp/f.bin"}});
    EXPECT_EQ(binary["binaryFilePath"], "/tmp/f.bin");
    auto gql = roundTrip({{"type", "BodyType.graphql"}, {"graphqlQuery", "{ me }"}});
    EXPECT_EQ(gql["graphqlQuery"], "{ me }");
    EXPECT_EQ(gql["graphqlVariables"], "{}");
    EXPECT_EQ(push({{"type", "BodyType.none"}}).data, std::nullopt);
}

}  // namespace
}  // namespace tolvo
