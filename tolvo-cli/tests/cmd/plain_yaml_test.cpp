/*
 * Holds LoadPlainYaml to the full YAML parser. Where it accepts a text, both trees are written out
 * by shape and the strings must match; where a text falls outside its plain form, its result must
 * be false. The two lists of texts together mark where that form ends.
 */
#include <gtest/gtest.h>

#include "internal/config/plain_yaml.h"

namespace {

using tolvo::cli::config::LoadPlainYaml;

// A node's type, tags and texts, keys in order.
std::string shape(const YAML::Node& n) {
    // The tag keeps apart scalars whose text alone would not: yaml-cpp gives a quoted scalar "!"
    // and a plain one "?", so id: "100" with version: 1 becomes {?<id>:!<100>,?<version>:?<1>,}.
    switch (n.Type()) {
        case YAML::NodeType::Null:
            return "null";
        case YAML::NodeType::Scalar:
            return n.Tag() + "<" + n.Scalar() + ">";
        case YAML::NodeType::Map: {
            std::string out = "{";
            for (const auto& kv : n) out += shape(kv.first) + ":" + shape(kv.second) + ",";
            return out + "}";
        }
        case YAML::NodeType::Sequence: {
            std::string out = "[";
            for (const auto& item : n) out += shape(item) + ",";
            return out + "]";
        }
        default:
            return "undefined";
    }
}

TEST(PlainYaml, ReadsThePlainFormAsTheFullParserDoes) {
    // In the row with "no comment here" the block's indent is two, so y on three spaces keeps one
    // of them, and the blank lines at the end shrink to a single newline.
    for (const char* text : {
             "id: \"100\"\nversion: 1\nname: item 0\nmethod: GET\nurl: http://127.0.0.1:8080/items/0?a=b&c={d}\n"
             "sortOrder: 0\nauthType: none\npostScript: |\n    lumo.test('s', () => {\n"
             "      lumo.expect(lumo.response.status).toBe(200);\n    });\n    \n",
             "# written by the export\n\nname: a b  \nempty:\nnext: \"say \\\"hi\\\" \\\\ now\"\nflag: true\n",
             "preScript: |-\n  first\n\n    indented\n  last\n\n\nbody: |\n  {\"a\": 1}\n",
             "script: |\n\n  after a blank line\n# a comment at the start of a line\nurl: x",
             "script: |\nurl: x\nblock: |\n  at the end",
             "n: 1.5e3\nm: a-b\n",
             "a: |\n  x  \n   y\n  # no comment here\n\n\nb: |-\n  z\n\n",
             "url: http://h/p?q=1#part\nname: it's \"quoted\"\n",
         }) {
        const auto quick = LoadPlainYaml(text);
        // Ends the test here, as the next line dereferences the result.
        ASSERT_TRUE(quick) << text;
        EXPECT_EQ(shape(*quick), shape(YAML::Load(text))) << text;
    }
}

TEST(PlainYaml, LeavesEveryOtherFormToTheFullParser) {
    // False means "not plain", not "invalid": a: [1, 2] is good YAML. Some rows sit close to
    // accepted ones: a block line of four spaces is declined under an indent of two, yet accepted
    // above under an indent of four.
    for (const char* text : {
             "",
             "# only a comment\n",
             "- a\n",
             "headers:\n  - key: a\n    value: b\n",
             "a:\n  b: 1\n",
             "a: [1, 2]\n",
             "a: {b: 1}\n",
             "a: 1 # c\n",
             "a: 'x'\n",
             "a: \"\\n\"\n",
             "a: \"open\n",
             "a: \"x\" y\n",
             "a: b\n  c\n",
             "a: ~\n",
             "a: null\n",
             "null: 1\n",
             "a: 1\na: 2\n",
             "a:\tb\n",
             "a: b\tc\n",
             "a: 1\r\n",
             "a: \xc3\xa9\n",
             "a: &x 1\n",
             "a: *x\n",
             "a: !t x\n",
             "%YAML 1.2\n---\na: 1\n",
             "---\na: 1\n",
             "  a: 1\n",
             "a: |+\n  x\n",
             "a: |2\n  x\n",
             "a: >\n  x\n",
             "a: |\n  x\n y\n",
             "a: |\n  x\n    \n",
             "a: |\n    \n  x\n",
             "a: |\n\tx\n",
             "a:b\n",
             "a: b:\n",
             "a: b: c\n",
             "a: -1\n",
             "a: ?b\n",
             "a b: 1\n",
             "a: \"x\"\n  b\n",
             "m: -\n",
             "a: #x\n",
         }) {
        EXPECT_FALSE(LoadPlainYaml(text)) << text;
    }
}

}  // namespace
