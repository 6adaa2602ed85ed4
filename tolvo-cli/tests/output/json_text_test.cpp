/*
 * Pins the exact text the JSON and number writers produce. Table tests walk inputs and expected
 * strings, while the others build a document in code and compare the whole output, so key order,
 * spacing and the final newline all count. The tests share no state and can run in any order.
 */
#include "internal/output/json_text.h"

#include <gtest/gtest.h>

#include "common/json/ordered_json.h"
#include "internal/output/number_text.h"

namespace {

using ordered_json = tolvo::common::OrderedJson;
using tolvo::cli::jsonString;
using tolvo::cli::jsonText;

TEST(JsonText, EscapesMarkupSeparatorsAndControlsAndReplacesInvalidUtf8) {
    // The explicit length 5 keeps the NUL byte, which would otherwise end the literal. Invalid
    // bytes are replaced one by one: two stray bytes give two U+FFFD, the three surrogate bytes
    // give three.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
        {"line\u2028para\u2029", R"("line\u2028para\u2029")"},
        {"q\"b\\\n\r\t\b\f", R"("q\"b\\\n\r\t\b\f")"},
        {std::string("nul\0\x1f", 5), R"("nul\u0000\u001f")"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"bad\xFF\xC3", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // an encoded surrogate is invalid
    };
    for (const auto& c : cases) EXPECT_EQ(jsonString(c.in), c.out) << c.in;
}

TEST(JsonText, KeepsRecordOrderAndSortsFreeFormMaps) {
    ordered_json record;
    record["type"] = "request";
    // The id lies above 2^53, where a double can no longer hold every integer, so it has to stay
    // an integer up to the text.
    record["id"] = 3016223108072734720LL;
    // nlohmann::json sorts its keys by byte, so "Alpha" comes before "alpha", and the conversion
    // to ordered_json keeps that order.
    nlohmann::json data = {{"zeta", 1}, {"Alpha", 2}, {"alpha", {{"b", 1}, {"a", 2}}}};
    record["data"] = ordered_json(data);
    EXPECT_EQ(jsonText(record),
              R"({"type":"request","id":3016223108072734720,"data":{"Alpha":2,"alpha":{"a":2,"b":1},"zeta":1}})");

    ordered_json unsorted = {{"b", 1}, {"a", {{"d", 1}, {"c", 2}}}};
    EXPECT_EQ(jsonText(unsorted, {.sortKeys = true}), R"({"a":{"c":2,"d":1},"b":1})");
    EXPECT_EQ(jsonText(tolvo::cli::withSortedKeys(unsorted)), R"({"a":{"c":2,"d":1},"b":1})");
}

TEST(JsonText, IndentsDocumentsByTwoSpaces) {
    ordered_json doc = {{"curl", "curl 'https://x'"},
                        {"list", ordered_json::array()},
                        {"obj", ordered_json::object()},
                        {"n", {1, 2.5}}};
    EXPECT_EQ(
        tolvo::cli::jsonDocument(doc),
        "{\n  \"curl\": \"curl 'https://x'\",\n  \"list\": [],\n  \"obj\": {},\n  \"n\": [\n    1,\n    2.5\n  ]\n}\n");
    EXPECT_EQ(tolvo::cli::jsonLine(doc), R"({"curl":"curl 'https://x'","list":[],"obj":{},"n":[1,2.5]})"
                                         "\n");
}

// Both limits are checked from each side: 1e20 is written in full and 1e21 with an exponent,
// 0.000001 in full and 1e-7 with one.
TEST(NumberText, JsonFormIsShortestAndPlainBetweenOneMillionthAnd1e21) {
    const struct {
        double in;
        const char* out;
    } cases[] = {
        {2.0, "2"},
        {0.1, "0.1"},
        {-1.5, "-1.5"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1.2345e-300, "1.2345e-300"},
        {123456.789, "123456.789"},
        {0.0, "0"},
        {1.0 / 3, "0.3333333333333333"},
    };
    for (const auto& c : cases) EXPECT_EQ(tolvo::cli::jsonNumberText(c.in), c.out) << c.in;
    // JSON has no NaN, so null takes its place.
    EXPECT_EQ(tolvo::cli::jsonNumberText(std::numeric_limits<double>::quiet_NaN()), "null");
}

// The decimal exponent decides: 100000 has 5 and stays plain, 1000000 has 6 and becomes 1e+06. The
// exponent gets at least two digits, unlike in the JSON form.
TEST(NumberText, GeneralFormSwitchesToExponentOutsideMinus4To5) {
    const struct {
        double in;
        const char* out;
    } cases[] = {
        {1000000, "1e+06"}, {0.00001, "1e-05"}, {123456, "123456"}, {100000, "100000"},
        {0.0001, "0.0001"}, {2.25, "2.25"},     {1.5e6, "1.5e+06"}, {2.0, "2"},
        {-3e-7, "-3e-07"},  {1e100, "1e+100"},  {0.0, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(tolvo::cli::generalNumberText(c.in), c.out) << c.in;
}

}  // namespace
