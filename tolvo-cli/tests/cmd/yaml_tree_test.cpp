/*
 * Holds the YAML readers against each other by turning each tree into a string and comparing the
 * strings. ParseYamlTree is measured against yaml-cpp through shape and yamlCppShape, and
 * ReadWrittenYaml against ParseYamlTreeWithLibyaml through placedShape. A reader may decline a
 * text, and its result then tests false. The fixed lists pin down which texts are taken and which
 * are declined, while the random tests compare only what was taken and then ask for a minimum
 * count, so a reader that declines everything does not pass. Their seeds are fixed, so a failure
 * comes back on the next run.
 */
#include "internal/convert/yaml_tree.h"

#include "fuzz/reader_fuzz_targets.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using tolvo::cli::convert::ParseYamlTree;
using tolvo::cli::convert::YamlRef;
using tolvo::cli::fuzz::placedShape;

// A node's type, tags and texts, keys in order; with `lines`, where each scalar and collection
// starts.
template <typename Node>
std::string shape(const Node& n, bool lines = false) {
    // yaml-cpp counts lines from 0, so a scalar on the first line ends in @0. Without `lines` this
    // stays empty and the strings say nothing about places.
    const std::string at = lines ? "@" + std::to_string(n.Mark().line) : "";
    // One switch serves both YAML::Node and YamlRef, since both answer Type() with yaml-cpp's node
    // types. A null gives neither tag nor line, so two nulls are alike wherever they stand.
    switch (n.Type()) {
        case YAML::NodeType::Null:
            return "null";
        case YAML::NodeType::Scalar:
            // The tag keeps quoted and plain texts apart: yaml-cpp tags a quoted scalar "!" and a
            // plain one "?". So id: "1" gives !<1> and id: 1 gives ?<1>, and a reader that lost
            // the quotes would be noticed although the text is the same.
            return n.Tag() + "<" + n.Scalar() + ">" + at;
        // Pairs are written as the iteration gives them and not sorted or merged. a: 1 followed by
        // a: 2 gives {?<a>:?<1>,?<a>:?<2>,}, so both the order and a repeated key are part of the
        // comparison.
        case YAML::NodeType::Map: {
            std::string out = "{" + at;
            for (const auto& kv : n)
                out += shape(static_cast<const Node&>(kv.first), lines) + ":" +
                       shape(static_cast<const Node&>(kv.second), lines) + ",";
            return out + "}";
        }
        case YAML::NodeType::Sequence: {
            std::string out = "[" + at;
            // yaml-cpp's iterators yield a type derived from Node that also carries a key and
            // value pair. The cast makes the recursion go on with Node itself instead of deducing
            // that type for the template.
            for (const auto& item : n) out += shape(static_cast<const Node&>(item), lines) + ",";
            return out + "]";
        }
        // Reached by an undefined node, which is kept apart from "null": a key that is absent and
        // a key with an empty value are different answers.
        default:
            return "undefined";
    }
}

// YAML::Load reads only the first document of a text, so this is also what the tree is held to for
// texts with several.
std::string yamlCppShape(const std::string& text, bool lines = false) {
    try {
        return shape(YAML::Load(text), lines);
    } catch (const YAML::Exception& e) {
        // Turned into a string instead of being passed on, so a text that the tree takes and
        // yaml-cpp refuses shows up as an unequal comparison, with yaml-cpp's message in the
        // report.
        return std::string("error: ") + e.what();
    }
}

// Texts the quick tree reads, each as yaml-cpp reads it: the forms the export writes and the
// hand edits a user makes to them.
TEST(YamlTree, ReadsWhatYamlCppReadsAlike) {
    // Two levels of escapes meet here: \\x41 in the source hands the reader a YAML escape, while
    // \xc3\xa9 hands it the two raw bytes of a letter. Neighbouring literals join into one text
    // until a comma, so a comma left out would quietly turn two cases into one.
    for (const char* text : {
             // the export's own forms
             "# yaml-language-server: $schema=https://tolvo.dev/schema/v1/request.schema.json\n# Tolvo Request\n\n"
             "id: \"3016223108072734820\"\nversion: 1\nname: item 17\nmethod: GET\nurl: http://h/items/17\n"
             "sortOrder: 17\ndescription: \"\"\nfolderId: \"2\"\nparameters:\n  - id: \"p1\"\n    key: page\n"
             "    value: \"1\"\n    isEnabled: true\n    order: 0\nheaders: []\nbodyType: raw\nbodyContentType: json\n"
             "bodyData:\n  rawJSON: \"{\\\"id\\\": \\\"17\\\"}\"\nauthType: inherit\nisAuthOverridden: false\n"
             "authConfigData: \"\"\nprescript: \"\"\npostscript: |\n  lumo.test('a', () => {});\n"
             "skipParentScripts: false\nvariables: []\n",
             "selectedRequestIds:\n  - \"1\"\n  - \"2\"\nrequestOrder: []\ncollectionId: null\n",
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
             // what the plain reader left to the full parser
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
             "a: b\n  c\n",
             "a: ~\n",
             "a: null\n",
             "a: 1\na: 2\n",
             "a: b\tc\n",
             "a:\tb\n",
             "a: 1\r\n",
             "a: \xc3\xa9\n",
             "---\na: 1\n",
             "  a: 1\n",
             "a: |+\n  x\n",
             "a: |2\n  x\n",
             "a: |\n  x\n    \n",
             "a:b\n",
             "a: -1\n",
             "a: ?b\n",
             "a b: 1\n",
             "a: #x\n",
             // further hand edits
             "a: \"\\x41\\u00e9\\U0001F600\\t\\/\\0\\e\\L\\P\"\n",
             "a: 'it''s'\n",
             "a: |+\n  one\n\n\nb: 1\n",
             "a: |\r\n  one\r\n  two\r\n",
             "a: plain\n  continued\n\n  paragraph\n",
             "a:\n- 1\n- 2\n",
             "a: [x, {b: c}, [1, 2], 'q', \"d\"]\n",
             "{a: 1, b: [2, 3]}\n",
             "'quoted key': 1\n\"other\": 2\n",
             "a: 1\n...\n",
             "---\na: 1\n---\nb: 2\n",
             "true: yes\n1: on\n",
             "a: ''\nb: \"\"\nc:\n",
             "a:\n  - \n  - x\n",
             "a: [ ]\nb: { }\n",
             "text\n",
             "a: 0x1F\nb: 0o17\nc: +.inf\nd: .NaN\ne: 1_000\n",
             "list:\n  - a: 1\n    b: 2\n  - a: 3\n",
             "a: \"\t\"\n",
             "a: x # comment\n# c\nb: y\n",
         }) {
        const auto tree = ParseYamlTree(text);
        // Not fatal, so the loop goes on and reports every text that was declined. The `if` below
        // then keeps a declined one from being dereferenced.
        EXPECT_TRUE(tree) << text;
        if (tree) {
            EXPECT_EQ(shape(tree->root()), yamlCppShape(text)) << text;
        }
    }
}

// Texts left to yaml-cpp: what it may read apart from libyaml, and what either rejects (yaml-cpp
// then gives its own error, with its lines).
TEST(YamlTree, LeavesToYamlCppWhatItMayReadApart) {
    // The list mixes texts that are valid YAML, such as anchors and folded blocks, with broken
    // ones such as an open quote. To the quick tree both are the same answer, a refusal, so
    // nothing is compared with yaml-cpp here. A form that the tree learns to read moves to the
    // list of the test above.
    for (const char* text : {
             "a: &x 1\nb: *x\n",
             // yaml-cpp's own readings: \N and \_ as single bytes, folded blocks, block scalars and
             // keys it places apart, quoted texts over several lines, flow collections with
             // indicators in their plain texts
             "a: \"\\N\"\n",
             "a: \"x\\_y\"\n",
             "a: >+\n  one\n\n",
             "a: >\n  x\n",
             "a: >-\n  one\n  two\n\n  three\n",
             "-\n|\n",
             "? a\n: 1\n",
             "{a: \"two\n  lines\"}\n",
             "[a:b]\n",
             "a: 'one\n\n  two'\n",
             "a: \"one\r\n  two\"\n",
             "a: 1\n---\n: broken [\n",
             "a: >2+\n  one\n\nb: 1\n",
             "m: -\n",
             "a: *x\n",
             "a: !t x\n",
             "a: !!str 1\n",
             "a: !!map {b: 1}\n",
             "%YAML 1.2\n---\na: 1\n",
             "%TAG !e! tag:e.com,2000:\n---\na: !e!x 1\n",
             "? [a, b]\n: 1\n",
             "? {a: 1}\n: 2\n",
             "~: 1\n",
             "a: one\xc2\x85two\n",
             "a: one\xe2\x80\xa8two\n",
             "a: one\xe2\x80\xa9two\n",
             "a: x\xef\xbb\xbfy\n",
             "a: \"open\n",
             "a: \"x\" y\n",
             "a: b: c\n",
             "a: |\n    \n  x\n",
             "a: |\n\tx\n",
             "a: |\n  x\n y\n",
             "a: \"x\"\n  b\n",
             "a: \xff\xfe\n",
             "a: \x01\n",
             "[a, b\n",
             "a: [1, 2\nb: 3\n",
         }) {
        EXPECT_FALSE(ParseYamlTree(text)) << text;
    }
}

TEST(YamlTree, NestsOnlyAsDeepAsItsLimit) {
    // Gives `depth` mappings with the key a, one inside the other, and an innermost one that holds
    // b. nested(2) is "a:", then "a:" two spaces in, then "b: 1" four spaces in: three mappings
    // and a scalar below them.
    const auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += std::string(static_cast<std::size_t>(i) * 2, ' ') + "a:\n";
        return text + std::string(static_cast<std::size_t>(depth) * 2, ' ') + "b: 1\n";
    };
    // nested adds a mapping and a scalar below the depth it is given, so this text has kMaxDepth
    // levels of nodes counted from the root. The refusal is tested at kMaxDepth + 1; the two
    // depths between are not pinned down.
    const std::string within = nested(tolvo::cli::convert::YamlTree::kMaxDepth - 2);
    ASSERT_TRUE(ParseYamlTree(within));
    // The tree is a temporary here, which lives until the end of the full expression, and so until
    // shape has finished walking it.
    EXPECT_EQ(shape(ParseYamlTree(within)->root()), yamlCppShape(within));
    // Brackets nest in a single line, without the growing indent of the other texts. The answer
    // must be a plain refusal, however many levels are opened.
    EXPECT_FALSE(ParseYamlTree(std::string(5000, '[')));
    EXPECT_FALSE(ParseYamlTree(nested(tolvo::cli::convert::YamlTree::kMaxDepth + 1)));
}

// Lines are yaml-cpp's where the readers' messages name them: scalars, and collections that start
// on a line of their own.
TEST(YamlTree, TellsTheLinesOfValuesAsYamlCppDoes) {
    const std::string text =
        "# header\n\nid: \"1\"\nheaders:\n  - key: a\n    value: b\n  - key: c\nbody: |\n  x\nflow: [1, 2]\n"
        "map:\n  k: v\n";
    const auto tree = ParseYamlTree(text);
    ASSERT_TRUE(tree);
    // With `lines` set, every scalar and collection carries its line in the string, so a wrong
    // line anywhere makes the two unequal.
    EXPECT_EQ(shape(tree->root(), true), yamlCppShape(text, true));
}

TEST(YamlTree, LooksUpKeysAndItemsAsYamlCppDoes) {
    // The key a is given twice, and c is quoted in the text but looked up without quotes.
    const std::string text = "a: 1\nb:\n  - x\n  - y\na: 2\n'c': \"3\"\n";
    const auto tree = ParseYamlTree(text);
    ASSERT_TRUE(tree);
    // const matters: yaml-cpp's const operator[] answers an absent key with an undefined node,
    // while the other overload may change the document it is asked about.
    const YAML::Node doc = YAML::Load(text);
    const YamlRef root = tree->root();
    for (const char* key : {"a", "b", "c", "missing"}) {
        EXPECT_EQ(root[key].IsDefined(), doc[key].IsDefined()) << key;
        // shape is called for defined nodes only, because yaml-cpp throws when an absent node is
        // asked for its type. For "missing" the check above is the whole comparison.
        if (doc[key].IsDefined()) {
            EXPECT_EQ(shape(root[key]), shape(doc[key])) << key;
        }
    }
    EXPECT_EQ(root["b"].size(), 2u);
    EXPECT_EQ(root["b"][1].Scalar(), "y");
    // The list has two items, so index 2 is one past the end and gives an undefined node instead
    // of an error.
    EXPECT_FALSE(root["b"][2].IsDefined());
    // a holds a scalar. Looking up a key in it gives an undefined node too, so lookups can be
    // chained without asking for the type at each step.
    EXPECT_FALSE(root["a"]["x"].IsDefined());
    // Holds the tree to yaml-cpp's way of counting a mapping in which one key comes twice.
    EXPECT_EQ(root.size(), doc.size());
    // A default YamlRef stands for a null value, which is there but empty; undefined() stands for
    // no value at all. Code that tests IsDefined() to see whether a key was given depends on the
    // two staying apart.
    EXPECT_TRUE(YamlRef().IsNull());
    EXPECT_TRUE(YamlRef().IsDefined());
    EXPECT_FALSE(YamlRef::undefined().IsDefined());
}

// Texts pieced together at random from the pieces of request files and of YAML's corners: every
// one the quick tree takes reads as yaml-cpp reads it. (This found the folded blocks, the keys
// given with "?" and the documents libyaml ends early that the tree now leaves to yaml-cpp.)
TEST(YamlTree, TextsPiecedTogetherAtRandomReadAsYamlCppReadsThem) {
    // The line break is listed three times, so it is drawn three times as often as any other
    // single piece and more texts have several lines. Many pieces are only halves, such as a lone
    // quote or bracket, and get their meaning from what is drawn next: "b: ", "x" and a line break
    // make an entry, a quote on each side of them makes a quoted text.
    const std::vector<std::string> pieces = {"a:",
                                             "b: ",
                                             "- ",
                                             "  ",
                                             "    ",
                                             "\n",
                                             "\n",
                                             "\n",
                                             "x",
                                             "y z",
                                             "|",
                                             "|-",
                                             "|+",
                                             ">",
                                             ">-",
                                             "\"q\"",
                                             "'s'",
                                             "\"a\\\"b\"",
                                             "'it''s'",
                                             "[",
                                             "]",
                                             "{",
                                             "}",
                                             ",",
                                             ": ",
                                             "#c",
                                             " #c",
                                             "\t",
                                             "\r\n",
                                             "1",
                                             "-1",
                                             "0x1",
                                             "true",
                                             "~",
                                             "null",
                                             "?",
                                             "key: value",
                                             "  k: v",
                                             "- - x",
                                             "-",
                                             "...",
                                             "---",
                                             "\"",
                                             "'",
                                             "\\",
                                             "\\n",
                                             "\xc3\xa9",
                                             ":",
                                             "?x",
                                             " ",
                                             "  - a",
                                             "k:\n  - 1\n  - 2",
                                             "k: |\n  l1\n\n  l2\n",
                                             "k: >\n  f1\n  f2\n\n",
                                             "\"multi\n  line\"",
                                             "'multi\n  line'",
                                             "plain\n  more",
                                             "|2",
                                             "|1-",
                                             "- key: a\n  value: b\n",
                                             "headers:\n",
                                             "  - id: \"1\"\n    key: k\n",
                                             "\t|",
                                             "#",
                                             "key:  ",
                                             "& ",
                                             "*",
                                             "!",
                                             "%",
                                             "  lumo.test('x', () => {});\n",
                                             "k: |2\n   x\n",
                                             "k: |\n\n\n  x\n  \n",
                                             "\"\\t\\u0041\"",
                                             "0.5",
                                             "1e3",
                                             ".inf",
                                             "k: \"\"\n",
                                             "k: []\n",
                                             "k: {}\n",
                                             "[]",
                                             "{}"};
    // The standard fixes the numbers this engine gives for a seed, so the same texts come up in
    // every run. Adding or removing a piece changes which texts are drawn, and with them the count
    // that is checked at the end.
    std::mt19937 random(71);
    int taken = 0;
    for (int i = 0; i < 60000; ++i) {
        std::string text;
        // Joins one to ten pieces. The cast keeps n signed, as the countdown to 0 compares it with
        // an int.
        for (int n = 1 + static_cast<int>(random() % 10); n > 0; --n) text += pieces[random() % pieces.size()];
        const auto tree = ParseYamlTree(text);
        if (!tree) continue;
        ++taken;
        // Fatal, so the first text that reads differently ends the loop and is printed alone,
        // instead of being followed by thousands of others.
        ASSERT_EQ(shape(tree->root()), yamlCppShape(text)) << text;
    }
    // More than one text in six must be taken, or the comparison above has looked at too little to
    // mean anything.
    EXPECT_GT(taken, 10000);  // the pieces make enough texts that both read
}

}  // namespace

namespace {

using tolvo::cli::convert::ParseYamlTreeWithLibyaml;
using tolvo::cli::convert::ReadWrittenYaml;

// The reader of the writer's forms reads a file as libyaml does, every node in its place, or
// leaves it to libyaml: the export's request file, and files pieced together at random from the
// lines and values it writes and some it never writes.
TEST(YamlTree, TheWritersFormsReadAsLibyamlReadsThem) {
    // Brings together forms the quick reader has to get right in one file: quoted and plain
    // numbers, a URL with ":" and "?" in it, a list indented by four spaces, JSON in single
    // quotes, and a block text with a blank line and a letter of two bytes.
    const std::string request =
        "# yaml-language-server: $schema=https://tolvo.dev/schema/v1/request.schema.json\n# Tolvo Request\n\n"
        "id: \"100\"\nversion: 1\nname: item 0\nmethod: GET\nurl: http://127.0.0.1:4000/items/0?a=b&c\n"
        "sortOrder: -1.5\ndescription: \"\"\ncollectionId: \"1\"\nfolderId: \"2\"\nparameters: []\nheaders:\n"
        "    - id: \"h0\"\n      key: Accept\n      value: application/json\n      isEnabled: true\n"
        "      isSecret: false\n      order: 0\nbodyType: none\nbodyContentType: \"\"\nbodyData: \"\"\n"
        "authType: inherit\nisAuthOverridden: false\nauthConfigData: '{\"a\": 1}'\nprescript: \"\"\n"
        "postscript: |\n    lumo.test('status 0', () => lumo.expect(lumo.response.status).toBe(200));\n\n"
        "    lumo.test('body é', () => {});\nskipParentScripts: false\nvariables: []\n";
    const auto written = ReadWrittenYaml(request);
    ASSERT_TRUE(written);
    // libyaml's tree is the measure here, not yaml-cpp. The test of random pieces above compares
    // ParseYamlTree with yaml-cpp; this one compares the quick reader with libyaml, including
    // where each node stands.
    const auto byLibyaml = ParseYamlTreeWithLibyaml(request);
    ASSERT_TRUE(byLibyaml);
    EXPECT_EQ(placedShape(written->root()), placedShape(byLibyaml->root()));

    // Not only names the export would use: "null", "-" and "a b" are keys a reader could take for
    // something else. With so few of them, one mapping often gets the same key twice.
    const std::vector<std::string> keys = {"id", "name", "url", "k_2", "null", "a b", "-", "x"};
    // Some values end in a line break because they are whole block texts; `entry` looks at that
    // ending. Their lines are indented by four spaces wherever the value is put, so below a deeper
    // list item the text no longer stands further in than its key, and the quick reader must read
    // that as libyaml does or decline it.
    const std::vector<std::string> values = {"plain text",
                                             "http://h:1/p?q=1#f",
                                             "-1",
                                             "-x",
                                             "1e+06",
                                             "true",
                                             "null",
                                             "~",
                                             "Null",
                                             "a: b",
                                             "a:b",
                                             "a #b",
                                             "a#b",
                                             "[x]",
                                             "{{u}}",
                                             "...",
                                             ".5",
                                             "/x",
                                             "é€",
                                             "x ",
                                             "x:",
                                             "\"\"",
                                             "\"a \\\"q\\\" \\\\ \\/ \\n \\r \\t \\0 \\x41 \\u00e9\"",
                                             "\"\\ud800\"",
                                             "\"\\N\"",
                                             "\"\\e\"",
                                             "\"open",
                                             "''",
                                             "'it''s # here'",
                                             "'open",
                                             "[]",
                                             "{}",
                                             "[ ]",
                                             "\"a\" # c",
                                             "|\n    l1\n\n    l2\n",
                                             "|-\n    l1\n      in\n",
                                             "|+\n    l1\n\n\n",
                                             "|\n\n    l1\n",
                                             "|\n    l1\n   \n    l2\n",
                                             "|\n    l1\n  l2\n",
                                             "|2\n    l1\n",
                                             ">\n    l1\n"};
    std::mt19937 random(81);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    // One entry at `indent`: a value on its line, or a list of values or of small mappings below.
    const auto entry = [&](int indent) {
        const std::string in(static_cast<std::size_t>(indent), ' ');
        std::string out = in + pick(keys) + ":";
        // Five equal chances: 2, 3 and 4 put a value on the key's own line, 0 makes a list of
        // values and 1 a list of small mappings.
        const unsigned kind = random() % 5;
        if (kind > 1) {
            const std::string v = pick(values);
            // A block text brings its own final line break. A second one would add a blank line,
            // which means something after |+, where trailing blank lines are kept.
            return out + " " + v + (v.ends_with("\n") ? "" : "\n");
        }
        out += "\n";
        // Two to four spaces further in than the key, drawn once for the entry, so that its items
        // line up.
        const std::string dash(static_cast<std::size_t>(indent + 2 + static_cast<int>(random() % 3)), ' ');
        for (unsigned n = 1 + random() % 3; n > 0; --n) {
            if (kind == 0) {
                const std::string v = pick(values);
                out += dash + "- " + v + (v.ends_with("\n") ? "" : "\n");
                continue;
            }
            for (unsigned m = 0, count = 1 + random() % 3; m < count; ++m) {
                const std::string v = pick(values);
                // The first key follows the dash and later ones are indented by two more spaces,
                // the width of "- ", so they belong to the same mapping: "  - id: -1" is followed
                // by "    name: true".
                out += (m == 0 ? dash + "- " : dash + "  ") + pick(keys) + ": " + v + (v.ends_with("\n") ? "" : "\n");
            }
        }
        return out;
    };
    int read = 0;
    constexpr int kTexts = 30000;
    for (int t = 0; t < kTexts; ++t) {
        std::string text = random() % 3 == 0 ? "# a comment\n\n" : "";
        // One to six entries, of which about one in eight is indented by a single space. Mixed
        // with entries at the margin that breaks the mapping, which the quick reader has to
        // notice.
        for (unsigned n = 1 + random() % 6; n > 0; --n) text += entry(random() % 8 == 0 ? 1 : 0);
        // Drops one byte from about one text in ten. The byte may be half of a letter such as é,
        // which leaves text that is not valid UTF-8. The text is never empty here or below, since
        // every entry has at least a key, a colon and a line break, so the remainder by its size
        // is defined.
        if (random() % 10 == 0) text.erase(random() % text.size(), 1);
        // Puts a stray tab or space into about one text in twenty, at any place before the last
        // byte, so indents and the gaps around ":" and "#" are disturbed as well.
        if (random() % 20 == 0) text.insert(random() % text.size(), random() % 2 ? "\t" : " ");
        const auto quick = ReadWrittenYaml(text);
        if (!quick) continue;
        ++read;
        const auto slow = ParseYamlTreeWithLibyaml(text);
        // What the quick reader takes, libyaml must take too. A text that only the quick one
        // accepts would be read here although the slower path declines it.
        ASSERT_TRUE(slow) << "read a text libyaml's tree leaves to yaml-cpp:\n" << text;
        ASSERT_EQ(placedShape(quick->root()), placedShape(slow->root())) << text;
    }
    // More than 750 of the 30000 texts have to be taken. The bar is low because one value or key
    // that the reader declines is enough to rule out the whole text.
    EXPECT_GT(read, kTexts / 40);
}

}  // namespace
