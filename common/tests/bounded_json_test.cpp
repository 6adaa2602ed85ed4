#include <gtest/gtest.h>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"

namespace {

using namespace tolvo::common;
using Ordered = tolvo::common::OrderedJson;

std::string nested(std::size_t depth, const std::string& inner = "1") {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "{\"k\":" : "[";
    text += inner;
    for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
    return text;
}

TEST(BoundedJson, CountsLevelsOutsideStringsOnly) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::optional<std::size_t> at;
    } cases[] = {
        {"[[1]]", 2, std::nullopt},
        {"[[[1]]]", 2, 2},
        {R"(["[[[[", "{{{{"])", 1, std::nullopt},
        {R"(["\"[[[[", {"a\\":[]}])", 3, std::nullopt},
        {R"(["\"[[[[", {"a\\":[[]]}])", 3, 19},
        {"[][][][]", 1, std::nullopt},
        {"]]]][[", 1, 5},
        {"{\"a\":{\"b\":{}}}", 3, std::nullopt},
        {"not json at all", 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonDepthExceededAt(c.text, c.limit), c.at) << c.text;
}

TEST(BoundedJson, ParsesUpToTheLimitAndRefusesOneLevelMore) {
    EXPECT_EQ(parseJson(nested(kMaxJsonDepth)), nlohmann::json::parse(nested(kMaxJsonDepth)));
    EXPECT_FALSE(isJsonTooDeep(nested(kMaxJsonDepth)));
    EXPECT_TRUE(isJsonTooDeep(nested(kMaxJsonDepth + 1)));
    try {
        parseJson<Ordered>(nested(kMaxJsonDepth + 1));
        FAIL() << "a text one level too deep parsed";
    } catch (const nlohmann::json::parse_error& e) {
        EXPECT_EQ(e.id, 101);
        EXPECT_EQ(e.byte, (kMaxJsonDepth / 2) * 6 + 1);  // just past the bracket that opens level 257
        EXPECT_NE(std::string(e.what()).find("JSON nested deeper than 256 levels"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(parseJson(nested(kMaxJsonDepth + 1), false).is_discarded());
    EXPECT_FALSE(tryParseJson(nested(kMaxJsonDepth + 1)));
    EXPECT_FALSE(tryParseJson("{\"a\":"));
    EXPECT_EQ(tryParseJson<Ordered>(R"({"b":1,"a":2})")->begin().key(), "b");
}

TEST(BoundedJson, RefusesAHundredThousandLevelsWithoutBuildingThem) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(jsonDepthExceededAt(deep), kMaxJsonDepth);
    EXPECT_THROW(parseJson(deep), nlohmann::json::parse_error);
    // An object whose every member is this deep still tells its scalars.
    const std::string message =
        R"({"jsonrpc":"2.0","id":7,"params":)" + deep + R"(,"method":"tools/call","x":)" + deep + R"(,"n":null})";
    const auto top = parseJsonTopLevelScalars<Ordered>(message);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->dump(), R"({"jsonrpc":"2.0","id":7,"method":"tools/call","n":null})");
    EXPECT_FALSE(parseJsonTopLevelScalars(deep));
    EXPECT_FALSE(parseJsonTopLevelScalars(R"({"id":1,"params":[[[)"));
    EXPECT_FALSE(parseJsonTopLevelScalars("\"text\""));
}

}  // namespace
