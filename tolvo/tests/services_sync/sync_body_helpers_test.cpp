/*
 * Converts local request bodies to the server form and back, and checks what survives the trip.
 * push() collects the server type, the content type and the wrapped data of a body, and
 * roundTrip() hands those three straight to buildLocalBody, with no backend in between. Raw text
 * must come back unchanged, form rows are normalized on the way out, and input of an unexpected
 * shape has a set fallback or throws.
 */
#include <gtest/gtest.h>

#include <re2/re2.h>

#include "common/json/ordered_json.h"
#include "services/sync/sync_body_helpers.h"

namespace tolvo {
namespace {

using nlohmann::json;

// data has no value when the body has nothing to send, as with BodyType.none.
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
    // The arguments run data, content type, type, which is not the field order of Pushed; swapping
    // the last two would still compile.
    return SyncBodyHelpers::buildLocalBody(p.data, p.contentType, p.type);
}

TEST(SyncBodyHelpersTest, RawBodiesRoundTripByMode) {
    auto pushed = push({{"type", "BodyType.raw"}, {"rawMode", "JSON"}, {"rawContent", R"({"a":1})"}});
    EXPECT_EQ(pushed.type, "raw");
    EXPECT_EQ(pushed.contentType, "json");
    auto wrapped = json::parse(*pushed.data);
    // The body is carried as text inside the wrapper, not as nested JSON, which is what keeps its
    // layout.
    EXPECT_EQ(wrapped["rawJSON"], R"({"a":1})");
    EXPECT_EQ(wrapped["activeRawContentType"], "json");
    // Pins the number of keys the wrapper writes, so adding or dropping one fails here.
    EXPECT_EQ(wrapped.size(), 12u);

    // CSS has no content type of its own on the server side and goes out as text. The content
    // returns whole, but the mode comes back as "Text".
    auto css = push({{"type", "BodyType.raw"}, {"rawMode", "CSS"}, {"rawContent", "a{}"}});
    EXPECT_EQ(css.contentType, "text");
    EXPECT_EQ(json::parse(*css.data)["rawJSON"], "a{}");
    auto cssBack = SyncBodyHelpers::buildLocalBody(css.data, css.contentType, css.type);
    EXPECT_EQ(cssBack["rawMode"], "Text");
    EXPECT_EQ(cssBack["rawContent"], "a{}");
}

// A raw body comes back from a push and a pull byte for byte, whatever it holds: a sync never
// lays a body out again (a wide number, an exponent, a trailing zero, a key given twice, an XML
// comment or document type, a short and a long text alike).
TEST(SyncBodyHelpersTest, ARawBodyComesBackFromTheBackendByteForByte) {
    // One entry, {"a":}, is not valid JSON, so the text has to pass without depending on a parser.
    // The last one mixes two kinds of line ends, which must not be made alike.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"JSON", R"({"a":1})"},
        {"JSON", R"({"id":12345678901234567890123,"price":1.10,"e":1E2,"tag":"a","tag":"b"})"},
        {"JSON", R"( [ {} , [ ] , "a,b:{\"c\"}" , -0.0 ] )"},
        {"JSON", "{\n    \"laid\": \"out by the user\"\n}"},
        {"JSON", R"({"a":})"},
        {"JSON", "[" + std::string(10300, ' ') + "1]"},
        {"XML", "<a><b>1</b></a>"},
        {"XML", R"(<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE a><a><!-- keep --><b> </b></a>)"},
        {"HTML", "<p><br></p>"},
        {"Text", "line one\r\nline two\n"},
    };
    for (const auto& [mode, typed] : cases) {
        auto back = roundTrip({{"type", "BodyType.raw"}, {"rawMode", mode}, {"rawContent", typed}});
        EXPECT_EQ(back["rawContent"], typed) << mode;
        EXPECT_EQ(back["rawMode"], mode) << typed;
    }
}

TEST(SyncBodyHelpersTest, PlainPulledRawTextTakesModeFromContentType) {
    // This data is not the wrapper object, so the whole text is taken as the content and the
    // content type alone picks the mode.
    auto body = SyncBodyHelpers::buildLocalBody("hello", "application/json", "raw");
    EXPECT_EQ(body["rawContent"], "hello");
    EXPECT_EQ(body["rawMode"], "JSON");
    EXPECT_EQ(SyncBodyHelpers::buildLocalBody("hello", std::nullopt, "raw")["rawMode"], "Text");
    // An unknown body type gives an empty body instead of an error.
    EXPECT_EQ(SyncBodyHelpers::buildLocalBody("x", std::nullopt, "weird")["type"], "BodyType.none");
}

TEST(SyncBodyHelpersTest, FormRowsGetUuidIdsAndKeepTheirType) {
    // Three rows go in and two come out: the first has a blank key and value and is dropped. The
    // id "7" is no UUID and is replaced by a random version 4 one, while the third row keeps its
    // id in upper case.
    json body = {
        {"type", "BodyType.formData"},
        {"formData", json::array({{{"id", "1"}, {"key", " "}, {"value", ""}},
                                  {{"id", "7"}, {"key", "f"}, {"value", "p"}, {"type", "File"}, {"active", true}},
                                  {{"id", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"}, {"key", "g"}}})}};
    auto rows = json::parse(*push(body).data)["formDataFields"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(RE2::FullMatch(rows[0]["id"].get<std::string>(),
                               "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"));
    // The type is "file" on the wire and "File" locally, so the round trip below has to turn it
    // back.
    EXPECT_EQ(rows[0]["type"], "file");
    EXPECT_EQ(rows[1]["id"], "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    auto back = roundTrip(body)["formData"];
    EXPECT_EQ(back[0]["type"], "File");
    EXPECT_EQ(back[0]["active"], true);

    // A key that is a number is not turned into text; the wrap throws, so callers must be ready
    // for that.
    json badRow = {{"type", "BodyType.urlEncoded"}, {"urlEncoded", json::array({{{"key", 5}}})}};
    EXPECT_THROW(SyncBodyHelpers::wrapBodyForServer(badRow), nlohmann::json::type_error);
    // A bare array is taken as the rows themselves and kept as it stands, with no ids or flags
    // added.
    auto arrayRows = SyncBodyHelpers::buildLocalBody(R"([{"x":1}])", std::nullopt, "form_data");
    EXPECT_EQ(arrayRows["formData"].dump(), R"([{"x":1}])");
}

TEST(SyncBodyHelpersTest, BinaryAndGraphqlRoundTrip) {
    auto binary = roundTrip({{"type", "BodyType.binary"}, {"binaryFilePath", "/tmp/f.bin"}});
    EXPECT_EQ(binary["binaryFilePath"], "/tmp/f.bin");
    auto gql = roundTrip({{"type", "BodyType.graphql"}, {"graphqlQuery", "{ me }"}});
    EXPECT_EQ(gql["graphqlQuery"], "{ me }");
    // The variables were not set before the push and come back as an empty object in text form.
    EXPECT_EQ(gql["graphqlVariables"], "{}");
    EXPECT_EQ(push({{"type", "BodyType.none"}}).data, std::nullopt);
}

}  // namespace
}  // namespace tolvo
