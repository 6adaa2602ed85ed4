/*
 * Holds the bounded JSON readers to their depth limit, to what they keep and to how they fail.
 * Where a reader should agree with nlohmann's parser, the expected value comes from that parser,
 * run on the same text, so a new text needs no answer written by hand. Texts with repeated keys,
 * cut ends and trailing characters are there because a reader that builds its result in its own
 * way could differ on them. Ordered results are compared by their dump as well, which shows the
 * order of members.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"

namespace {

using namespace tolvo::common;
using Ordered = tolvo::common::OrderedJson;

// Wraps `inner` in `depth` levels, arrays at even indexes and objects at odd ones, so both kinds
// count towards the limit: nested(3) is [{"k":[1]}]. The closing loop runs backwards to match the
// kinds.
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
        // Offset of the bracket that opens the first level past the limit; none when the text
        // stays within it.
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
        // Two levels take six characters, "[" and "{"k":", so 256 levels fill 128 * 6 = 768, and
        // the count of bytes read includes the next bracket: 769. The sum relies on an even limit.
        EXPECT_EQ(e.byte, (kMaxJsonDepth / 2) * 6 + 1);  // just past the bracket that opens level 257
        EXPECT_NE(std::string(e.what()).find("JSON nested deeper than 256 levels"), std::string::npos) << e.what();
    }
    // With exceptions off, a text that is too deep ends like a malformed one, as a discarded
    // value.
    EXPECT_TRUE(parseJson(nested(kMaxJsonDepth + 1), false).is_discarded());
    EXPECT_FALSE(tryParseJson(nested(kMaxJsonDepth + 1)));
    EXPECT_FALSE(tryParseJson("{\"a\":"));
    // The sorted JSON type would put "a" first.
    EXPECT_EQ(tryParseJson<Ordered>(R"({"b":1,"a":2})")->begin().key(), "b");
}

// parseJson gathers an object's members and adds them at its end: the values, the order of the
// members (a repeated key too), the errors and their texts are those of nlohmann's own parse.
TEST(BoundedJson, AnOrderedParseGivesWhatNlohmannsParseGives) {
    // The keys run from w20000 down to w1, an order that sorting would change. Then w7, w19999 and
    // w20000 come again, so that repeats of both early and late members are replaced in a wide
    // object.
    std::string wide = "{";
    for (int i = 20000; i > 0; --i) wide += "\"w" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    wide += R"("w7":"again","w19999":{"in":[1,{"x":1,"x":2}]},"w20000":null})";
    const std::string texts[] = {
        R"({"b":1,"a":2,"b":3})",
        R"({"b":{"x":1},"a":1,"b":{"y":2},"c":[{"k":1,"k":[2]},{}],"d":[],"e":{}})",
        R"([{"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"a":10},[],[[{}]]])",
        R"({"s":"\u00e9\ud83d\ude00\n\"","n":-1.5e3,"u":18446744073709551615,"i":-9223372036854775808,"t":true})",
        "\"text\"",
        "  42  ",
        "null",
        wide,
        "[" + wide + "," + wide + "]",
        // not JSON
        "",
        "{\"a\":1,}",
        "{\"a\":1} 2",
        "[1,2",
        "{\"a\" 1}",
        "\"\\x\"",
        "\"\xff\"",
        "1e999",
        R"({"a":{"b":[1,2,{"c":)",
    };
    for (const auto& text : texts) {
        // nlohmann's verdict picks the branch below, not the text's place in the list.
        const auto theirs = Ordered::parse(text, nullptr, false);
        const auto ours = parseJson<Ordered>(text, false);
        ASSERT_EQ(ours.is_discarded(), theirs.is_discarded()) << text;
        if (!theirs.is_discarded()) {
            EXPECT_EQ(ours.dump(), theirs.dump()) << text;
            EXPECT_EQ(ours, theirs) << text;
            continue;
        }
        // A discarded value carries no reason, so both parsers run again with exceptions on, and
        // the id and the text of each error are compared.
        std::string theirError, ourError;
        try {
            [[maybe_unused]] const auto parsed = Ordered::parse(text);
        } catch (const nlohmann::json::exception& e) {
            theirError = std::to_string(e.id) + " " + e.what();
        }
        try {
            [[maybe_unused]] const auto parsed = parseJson<Ordered>(text);
        } catch (const nlohmann::json::exception& e) {
            ourError = std::to_string(e.id) + " " + e.what();
        }
        // Without this check, two parsers that both failed to throw would compare equal as empty
        // strings.
        EXPECT_FALSE(theirError.empty()) << text;
        EXPECT_EQ(ourError, theirError) << text;
    }
    // the kind of the error is kept for a caller that catches it by kind
    EXPECT_THROW({ [[maybe_unused]] const auto v = parseJson<Ordered>("[1,"); }, nlohmann::json::parse_error);
    // 1e999 is well-formed but beyond what a double can hold, which nlohmann reports as
    // out_of_range.
    EXPECT_THROW({ [[maybe_unused]] const auto v = parseJson<Ordered>("1e999"); }, nlohmann::json::out_of_range);
    // a wide object finds each member by its key
    const auto parsed = parseJson<Ordered>(wide);
    // The three repeated keys add no members; each takes its last value, and w20000 keeps its
    // first place although its value came last.
    EXPECT_EQ(parsed.size(), 20000u);
    EXPECT_EQ(parsed.at("w7"), "again");
    EXPECT_EQ(parsed.at("w1"), 1);
    EXPECT_EQ(parsed.begin().key(), "w20000");
    EXPECT_TRUE(parsed.at("w20000").is_null());
}

TEST(BoundedJson, RefusesAHundredThousandLevelsWithoutBuildingThem) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The text opens with brackets alone, so the offset equals the number of levels already open:
    // the bracket at 256 opens level 257.
    EXPECT_EQ(jsonDepthExceededAt(deep), kMaxJsonDepth);
    EXPECT_THROW(parseJson(deep), nlohmann::json::parse_error);
    // An object whose every member is this deep still tells its scalars.
    const std::string message =
        R"({"jsonrpc":"2.0","id":7,"params":)" + deep + R"(,"method":"tools/call","x":)" + deep + R"(,"n":null})";
    // The reader has to pass over both deep values, far beyond the limit, and still find "method"
    // and "n" behind them.
    const auto top = parseJsonTopLevelScalars<Ordered>(message);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->dump(), R"({"jsonrpc":"2.0","id":7,"method":"tools/call","n":null})");
    EXPECT_FALSE(parseJsonTopLevelScalars(deep));
    // The id was read before the text broke off, but a cut text gives nothing rather than a part.
    EXPECT_FALSE(parseJsonTopLevelScalars(R"({"id":1,"params":[[[)"));
    EXPECT_FALSE(parseJsonTopLevelScalars("\"text\""));
}

// What a parse that discards the structured members and then erases them gives: the reader's
// answer for every object, repeated keys among them, without its walk of the object per member.
template <class Json>
std::optional<Json> discardingParse(const std::string& text) {
    using Event = typename Json::parse_event_t;
    // Refusing the start event of an array or object drops all of it. Depth 0 is the outermost
    // value, which has to pass or nothing would be left.
    Json parsed = Json::parse(
        text,
        [](int depth, Event event, Json&) {
            return depth == 0 || (event != Event::object_start && event != Event::array_start);
        },
        false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    // erase returns the next member's iterator, so the loop moves on in both cases and never steps
    // from an erased one.
    for (auto it = parsed.begin(); it != parsed.end();)
        it = it->is_discarded() || it->is_structured() ? parsed.erase(it) : std::next(it);
    return parsed;
}

TEST(BoundedJson, TheTopLevelOfAnObjectKeepsWhatADiscardingParseKeeps) {
    // The repeated keys change between scalar and structured in both directions, which tests
    // whether an earlier value outlives a later one that is skipped.
    const std::string texts[] = {
        R"({"a":1,"b":[2],"c":"3"})",
        R"({"a":1,"a":2})",
        R"({"a":1,"a":[2]})",
        R"({"a":[1],"a":2,"b":0})",
        R"({"a":1,"b":2,"a":{"x":[1]},"a":3})",
        R"({"a":{"a":1},"b":{"b":{"b":2}}})",
        R"({})",
        R"([1,{"a":1}])",
        R"(3)",
        R"({"a":1} x)",
        R"({"a":1,)",
    };
    for (const auto& text : texts) {
        const auto ours = parseJsonTopLevelScalars<Ordered>(text);
        const auto reference = discardingParse<Ordered>(text);
        ASSERT_EQ(ours.has_value(), reference.has_value()) << text;
        if (ours) {
            EXPECT_EQ(ours->dump(), reference->dump()) << text;
        }
        // The sorted type is held to the same reference, converted, since only the order of
        // members may differ.
        const auto sorted = parseJsonTopLevelScalars<nlohmann::json>(text);
        ASSERT_EQ(sorted.has_value(), reference.has_value()) << text;
        if (sorted) {
            EXPECT_EQ(*sorted, nlohmann::json(*reference)) << text;
        }
    }
}

// Only the names asked for are built, however wide the value and whatever the others hold.
TEST(BoundedJson, KeepsOnlyTheMembersAskedFor) {
    std::string wide = R"({"enabled":true,"bindings":{)";
    for (int i = 0; i < 20000; ++i) wide += "\"other" + std::to_string(i) + "\":{\"x\":[" + std::to_string(i) + "]},";
    wide += R"("copy":"Ctrl+C","copy":"Ctrl+Shift+C","paste":{"k":1}},"extra":[1,2],"enabled":false})";
    // Depth 1 is a member of the outermost object and depth 2 one of "bindings". Below that
    // everything is kept, so "k" inside "paste" survives without being named.
    const auto kept = parseJsonKeeping<Ordered>(wide, [](int depth, const std::string& key) {
        return depth == 1 ? key == "enabled" || key == "bindings" : depth > 2 || key == "copy" || key == "paste";
    });
    // A repeated member takes its last value at its first place: "enabled" turns false but still
    // leads.
    EXPECT_EQ(kept.dump(), R"({"enabled":false,"bindings":{"copy":"Ctrl+Shift+C","paste":{"k":1}}})");
    EXPECT_TRUE(parseJsonKeeping<Ordered>(R"({"a":)", [](int, const std::string&) { return true; }).is_discarded());
    // These brackets are balanced, so it is the 300 levels alone that make the result discarded.
    EXPECT_TRUE(parseJsonKeeping(std::string(300, '[') + std::string(300, ']'), [](int, const std::string&) {
                    return true;
                }).is_discarded());
}

// nlohmann's parse with a callback that drops the members `keep` does not take: the reference the
// one-pass reader is held to.
template <class Json, class Keep>
Json parsedWithCallback(const std::string& text, Keep keep) {
    using Event = typename Json::parse_event_t;
    // Only key events are put to `keep`; at such an event `parsed` holds the key itself, and a
    // false answer drops the member with its value.
    return Json::parse(
        text,
        [&](int depth, Event event, Json& parsed) {
            return event != Event::key || keep(depth, parsed.template get_ref<const std::string&>());
        },
        false);
}

TEST(BoundedJson, KeepingReadsWhatACallbackParseKeeps) {
    // std::function lets lambdas of different types share one array. A rule sees only a depth and
    // a key, and arrays count as levels too: in [{"id":1}] the key stands at depth 2, so the
    // envelope rule drops it. The last rule drops "x" in {"a":{"x":1}}, at depth 2, but keeps "k"
    // in {"a":[{"k":1}]}, at depth 3.
    const std::function<bool(int, const std::string&)> keeps[] = {
        [](int, const std::string&) { return true; },
        [](int, const std::string&) { return false; },
        // The bridge's envelope.
        [](int depth, const std::string& key) {
            if (depth == 1)
                return key == "jsonrpc" || key == "id" || key == "method" || key == "result" || key == "error";
            return depth == 2 && (key == "code" || key == "message");
        },
        [](int depth, const std::string& key) { return depth > 2 || key == "a" || key == "k"; },
        [](int depth, const std::string&) { return depth % 2 == 1; },
    };
    const std::string texts[] = {
        "1",
        R"("text")",
        "null",
        "[]",
        "{}",
        "[{},[],{},[],1]",
        R"([{"id":1,"method":"ping"},{"jsonrpc":"2.0"}])",
        R"({"jsonrpc":"2.0","id":[1,{"a":2}],"method":"m","params":{"a":[{},{"k":1}],"b":{}}})",
        R"({"error":{"code":-32600,"message":"x","data":{"message":[1]}},"id":null})",
        R"({"a":1,"a":{"k":2},"b":[],"a":[3]})",
        R"({"a":{"x":1},"a":5,"k":{"a":[{"a":{"a":1}}]}})",
        R"({"k":[[{"k":[[{"k":1,"z":2}]]}]],"z":{"k":{"k":{}}}})",
        R"({"\u00e9":1,"a":"\ud83d\ude00","k":"\"}]"})",
        R"({"id":1,"method":"a"} trailing)",
        R"({"a":[1,2)",
        "",
        "{\"a\":\"\xff\"}",
        R"([1,2,3,{"a":{"b":{"c":[{"d":1}]}}}])",
        nested(200),
    };
    for (const auto& keep : keeps) {
        for (const auto& text : texts) {
            // A discarded value equals none, not even another: compared by what each tells.
            const auto same = [&text](const auto& kept, const auto& reference) {
                // A failed ASSERT returns from this lambda only, so the remaining texts and rules
                // are still tried.
                ASSERT_EQ(kept.is_discarded(), reference.is_discarded()) << text;
                if (!reference.is_discarded()) {
                    EXPECT_EQ(kept, reference) << text;
                    EXPECT_EQ(kept.dump(), reference.dump()) << text;
                }
            };
            // Each rule and text goes through both JSON types, because the sorted one cannot show
            // a wrong order of members.
            same(parseJsonKeeping<nlohmann::json>(text, keep), parsedWithCallback<nlohmann::json>(text, keep));
            same(parseJsonKeeping<Ordered>(text, keep), parsedWithCallback<Ordered>(text, keep));
        }
    }
}

}  // namespace
