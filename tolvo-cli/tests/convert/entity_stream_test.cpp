/*
 * Builds importer results by hand, writes them through ToNDJSON and reads the output back line by
 * line, so the order, ids and positions of the entities can be checked. Fresh ids come from a
 * function passed in, here a counter or a constant. The helpers behind the body and auth columns
 * are called directly. The last two tests run the id generator on a scripted clock, so no test has
 * to wait for real time.
 */
#include "internal/convert/entity_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "cli_run.h"
#include "internal/snowflake/generator.h"

namespace {

using namespace tolvo::cli::convert;
using nlohmann::json;

// An id of 0 means the source gave none, and the writer draws a fresh one. Tests make folders by
// changing Type afterwards.
IntermediateItem request(const std::string& name, std::int64_t id = 0, double sortOrder = 0) {
    IntermediateItem item;
    item.Type = "request";
    item.Name = name;
    item.OriginalID = id;
    item.SortOrder = sortOrder;
    return item;
}

// Fresh ids count up from 1000 in the order the writer draws them, so an expected id also tells
// how many were drawn before it.
std::vector<json> write(const ParseResult& result) {
    std::ostringstream out;
    std::int64_t next = 1000;
    EXPECT_EQ(ToNDJSON(&result, out, [&] { return next++; }), std::nullopt);
    return convert_tests::streamLines(out.str());
}

TEST(EntityStream, SiblingPositionsAreKeptWhenTheyOrderTheSiblingsElseNumberedInListOrder) {
    ParseResult r;
    r.Collection.emplace();
    r.Collection->Name = "C";
    IntermediateItem folder = request("F");
    folder.Type = "folder";
    folder.Items = {request("a", 0, 0), request("b", 0, 7.5), request("c", 0, -3)};  // positions, 0 included
    IntermediateItem ties = request("T");
    ties.Type = "folder";
    ties.Items = {request("x", 0, 1), request("y", 0, 1), request("z", 0, NAN)};
    r.Collection->Items = {folder, ties, request("last")};  // none set: all three are 0
    const auto lines = write(r);
    // One collection, two folders, seven requests and the closing summary: 1 + 2 + 7 + 1 = 11.
    ASSERT_EQ(lines.size(), 11u);
    std::map<std::string, json> order;
    for (const auto& l : lines) {
        if (l["type"] == "folder" || l["type"] == "request") order[l["name"]] = l["data"]["sortOrder"];
    }
    EXPECT_EQ(order["a"], 0);
    EXPECT_EQ(order["b"], 7.5);
    EXPECT_EQ(order["c"], -3);
    // Ties and unset positions take a counter over the tree, in the order the importer listed them.
    EXPECT_LT(order["F"], order["T"]);
    EXPECT_LT(order["T"], order["last"]);
    EXPECT_LT(order["x"], order["y"]);
    EXPECT_LT(order["y"], order["z"]);
    // Children follow their folder directly, so a comes right after F, and it names the folder as
    // its parent instead of the collection.
    EXPECT_EQ(lines[2]["data"]["parentFolderId"], lines[1]["id"]);
    EXPECT_FALSE(lines[2]["data"].contains("parentCollectionId"));
}

// The first item with a source id keeps it; a later one with the same id, or with 0, draws from
// the counter: F2 gets 1000, r2 1001 and zero 1002.
TEST(EntityStream, RepeatedSourceIdsGetFreshIdsAndPresetsFollowTheRemappedFolder) {
    ParseResult r;
    r.Collection.emplace();
    r.Collection->Name = "C";
    r.Collection->OriginalID = 5;
    IntermediateItem f1 = request("F1", 7), f2 = request("F2", 7);
    f1.Type = f2.Type = "folder";
    r.Collection->Items = {f1, f2, request("r1", 9), request("r2", 9), request("zero")};
    IntermediateRunnerPreset preset;
    preset.Name = "P";
    preset.FolderID = 7;
    preset.SelectedRequestIds = {9};
    r.Collection->RunnerPresets = {preset};
    r.Environments.push_back({"Env", "", {}, false, true});
    r.Warnings.push_back({"data_loss", "", "", "", nullptr});
    const auto lines = write(r);
    EXPECT_EQ(lines[0]["id"], 5);
    EXPECT_EQ(lines[1]["id"], 7);
    EXPECT_EQ(lines[2]["id"], 1000);
    EXPECT_EQ(lines[3]["id"], 9);
    EXPECT_EQ(lines[4]["id"], 1001);
    EXPECT_EQ(lines[5]["id"], 1002);
    // Source id 7 stands for two folders and the preset follows the later one, F2 at 1000, while
    // request 9 still means the first, r1.
    EXPECT_EQ(lines[6]["data"]["folderId"], 1000);
    EXPECT_EQ(lines[6]["data"]["selectedRequestIds"], json::array({9}));
    EXPECT_EQ(lines[6]["data"]["collectionId"], 5);
    // 1004 leaves 1003 for the preset, which is written between the last request and the
    // environment.
    EXPECT_EQ(lines[7]["id"], 1004);
    EXPECT_EQ(lines[8], json::parse(R"({"type":"warning","category":"data_loss"})"));
    EXPECT_EQ(
        lines[9],
        json::parse(
            R"({"type":"summary","collections":1,"folders":2,"requests":3,"environments":1,"runnerPresets":1,"warningCount":1})"));
}

TEST(EntityStream, RefusesResultsWithoutContentAndNonFiniteNumbers) {
    std::ostringstream out;
    EXPECT_EQ(ToNDJSON(nullptr, out), "no data to convert");
    ParseResult onlyExtra;
    onlyExtra.ExtraCollections.emplace_back(IntermediateCollection{});
    EXPECT_EQ(ToNDJSON(&onlyExtra, out), "no collection or environments to convert");
    EXPECT_EQ(out.str(), "");

    ParseResult r;
    r.Collection.emplace();
    r.Collection->Items = {request("ok"), request("also ok")};
    IntermediateRunnerPreset bad;
    bad.DelayBetweenRequests = std::numeric_limits<double>::infinity();
    r.Collection->RunnerPresets = {bad};
    // The refusals above wrote nothing, so the three lines counted below are the collection and
    // its two requests.
    EXPECT_EQ(ToNDJSON(&r, out, [] { return 1; }), "unsupported value: +Inf");
    EXPECT_EQ(convert_tests::streamLines(out.str()).size(), 3u);  // the lines before the failing one stay
}

TEST(EntityStream, BodyAndAuthColumns) {
    const auto body = [](std::string mode, std::string raw, std::string language = {}) {
        IntermediateBody b;
        b.Mode = std::move(mode);
        b.Raw = std::move(raw);
        if (!language.empty()) b.Options = {{"language", language}};
        return std::optional<IntermediateBody>(b);
    };
    // Without a language the raw text decides, past leading blanks; blank text gives "text". A
    // given language wins over the text: "application/JSON" is reduced to json, yaml passes
    // through. GraphQL is json even when empty, and form data has no type here.
    const struct {
        std::optional<IntermediateBody> body;
        const char* contentType;
    } cases[] = {
        {body("raw", "  {\"a\":1}"), "json"}, {body("raw", "<!DOCTYPE HTML><html></html>"), "html"},
        {body("raw", "<a/>"), "xml"},         {body("raw", "let x = 1"), "javascript"},
        {body("raw", "   "), "text"},         {body("raw", "x", "application/JSON"), "json"},
        {body("raw", "x", "yaml"), "yaml"},   {body("graphql", ""), "json"},
        {body("formdata", ""), ""},           {std::nullopt, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(intermediateBodyContentType(c.body), c.contentType);

    IntermediateBody form;
    form.Mode = "urlencoded";
    const auto field = [](const char* key, const char* value, bool enabled) {
        IntermediateFormItem f;
        f.Key = key, f.Value = value, f.Enabled = enabled;
        return f;
    };
    // Every field, disabled ones and values holding "&" or "=" included.
    form.URLEncoded = {field("a", "x&y=z", true), field("b", "2", false), field("c", "3", true)};
    EXPECT_EQ(nlohmann::json::parse(intermediateBodyContent(form)),
              nlohmann::json::parse(R"({"urlEncodedFields":[{"isEnabled":true,"key":"a","value":"x&y=z"},
                {"isEnabled":false,"key":"b","value":"2"},{"isEnabled":true,"key":"c","value":"3"}]})"));

    // aws has a type but no details, so its type is still mapped and its config is empty. basic
    // has details with empty members, which are written out as empty strings.
    IntermediateAuth aws, inherit, basic;
    aws.Type = "aws", inherit.Type = "inherit", basic.Type = "basic";
    basic.Basic = AuthBasic{};
    EXPECT_EQ(intermediateAuthType(aws), "awsSigV4");
    EXPECT_EQ(intermediateAuthConfigJSON(aws), "");
    EXPECT_EQ(intermediateAuthType(inherit), "inherit");
    EXPECT_EQ(intermediateAuthType(std::nullopt), "none");
    EXPECT_EQ(intermediateAuthConfigJSON(basic), R"({"basicPassword":"","basicUsername":""})");
}

// An id holds the milliseconds since kEpochMillis from bit 22 up, the node in the 10 bits from bit
// 12 and a sequence in the low 12. At the epoch the time part is 0, so the first id is 900 << 12 =
// 3686400 and the second 3686401.
TEST(SnowflakeGenerator, LaysOutTimeNodeAndSequence) {
    std::int64_t now = tolvo::cli::snowflake::Generator::kEpochMillis;
    int reads = 0;
    tolvo::cli::snowflake::Generator g([&] {
        ++reads;
        return now;
    });
    EXPECT_EQ(g.generate(), 900 << 12);
    EXPECT_EQ(g.generate(), (900 << 12) | 1);
    now += 1;
    const auto next = g.generate();
    EXPECT_EQ(next >> 22, 1);
    EXPECT_EQ((next >> 12) & 1023, 900);
    EXPECT_EQ(next & 4095, 0);
    for (int i = 0; i < 4095; ++i) g.generate();
    // The sequence is used up: the generator waits for the next millisecond.
    std::int64_t frozenReads = 0;
    // With one clock read per id the first 4096 ids fill the frozen millisecond. The 4097th finds
    // no sequence number left and reads on until read 4200 shows the next millisecond, where the
    // sequence restarts at 0.
    tolvo::cli::snowflake::Generator g2([&] { return ++frozenReads < 4200 ? now : now + 1; });
    std::int64_t last = 0;
    for (int i = 0; i < 4097; ++i) last = g2.generate();
    EXPECT_EQ(last >> 22, now + 1 - tolvo::cli::snowflake::Generator::kEpochMillis);
    EXPECT_EQ(last & 4095, 0);
}

TEST(SnowflakeGenerator, WaitsWhenTheClockGoesBackwards) {
    // first takes 100. second reads 97, 98 and 99, any of which would put its id below first, and
    // goes on only at the fifth read, 100 again, with the next sequence number. Hence exactly five
    // reads.
    std::vector<std::int64_t> clock = {100, 97, 98, 99, 100};
    std::size_t at = 0;
    tolvo::cli::snowflake::Generator g(
        [&] { return clock[std::min(at++, clock.size() - 1)] + tolvo::cli::snowflake::Generator::kEpochMillis; });
    const auto first = g.generate();
    const auto second = g.generate();
    EXPECT_GT(second, first);
    EXPECT_EQ(at, clock.size());
}

}  // namespace
