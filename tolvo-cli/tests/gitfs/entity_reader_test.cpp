#include "internal/gitfs/entity_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testing/temp_dir.h"

namespace tolvo::cli::gitfs {
namespace {

using testkit::TempDir;

std::string errorOf(const auto& result) {
    return result ? std::string("<no error>") : result.error();
}

TEST(EntityReader, ReadsIdsAsNumbersOrTextsAndRefusesBadOnes) {
    TempDir dir;
    const auto plain = dir.write("a.yaml", "id: 3016223108072734720\nversion: 1\nname: A\n").string();
    const auto quotedId = dir.write("b.yaml", "id: \"3016223108072734720\"\nversion: 1\nname: B\n").string();
    ASSERT_TRUE(ReadCollection(plain));
    EXPECT_EQ(ReadCollection(plain)->ID, 3016223108072734720);
    EXPECT_EQ(ReadCollection(quotedId)->ID, 3016223108072734720);

    struct Case {
        const char* idLine;
        std::string message;
    };
    const Case cases[] = {
        {"id: \"12a\"",
         "\"id\" value \"12a\" is not a valid number — IDs must be numeric (e.g. \"3016223108072734720\")"},
        {"id: \"99999999999999999999\"",
         "\"id\" value \"99999999999999999999\" is too large — IDs must be 19 digits or fewer (max "
         "9223372036854775807). "
         "Check that the ID wasn't accidentally edited"},
        {"id: true", "\"id\" has unexpected type — expected a numeric ID"},
        {"id: \"\"", "\"id\" value \"\" is not a valid number — IDs must be numeric (e.g. \"3016223108072734720\")"},
        {"name: x", "missing required field \"id\""},
    };
    for (const auto& c : cases) {
        const auto path = dir.write("c.yaml", std::string(c.idLine) + "\nversion: 1\n").string();
        EXPECT_EQ(errorOf(ReadCollection(path)), path + ": " + c.message) << c.idLine;
    }
}

TEST(EntityReader, RefusesConflictsMissingVersionAndBadYamlWithItsLine) {
    TempDir dir;
    const auto conflicted = dir.write("x.yaml", "id: 1\nversion: 1\nprescript: \"<<<<<<< HEAD\"\n").string();
    EXPECT_EQ(errorOf(ReadRequest(conflicted)), "git conflict markers detected in " + conflicted);
    const auto noVersion = dir.write("y.yaml", "id: 1\nname: n\n").string();
    EXPECT_EQ(errorOf(ReadFolder(noVersion)), noVersion + ": missing required field \"version\"");
    const auto seven = dir.write("f.yaml", "id: 1\nversion: 7\nparentCollectionId: \"0\"\n").string();
    EXPECT_TRUE(ReadFolder(seven));
    const auto noParent = dir.write("g.yaml", "id: 1\nversion: 1\n").string();
    EXPECT_EQ(errorOf(ReadFolder(noParent)), noParent + ": missing required field \"parentCollectionId\"");
    const auto broken = dir.write("z.yaml", "id: 1\nversion: 1\nname: [unclosed\n").string();
    const std::string error = errorOf(ReadCollection(broken));
    EXPECT_TRUE(error.starts_with("parse " + broken + ": ")) << error;
    EXPECT_NE(error.find("line"), std::string::npos) << error;
    const auto wrongKind = dir.write("w.yaml", "id: 1\nversion: 1\nisHidden: maybe\n").string();
    EXPECT_NE(errorOf(ReadCollection(wrongKind)).find("line 3"), std::string::npos);
}

TEST(EntityReader, RequestRepairsMethodAndBodyTypeWithWarnings) {
    TempDir dir;
    const auto path = dir.write("r.yaml",
                                "id: \"5\"\nversion: 1\nname: List\nmethod: \"\"\nbodyType: Raw\ncollectionId: \"\"\n"
                                "headers:\n    - key: A\n      value: b\n")
                          .string();
    const auto read = ReadRequest(path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->request.Method, "GET");
    EXPECT_EQ(read->request.BodyType, "none");
    EXPECT_FALSE(read->request.CollectionId);
    ASSERT_EQ(read->warnings.size(), 2u);
    EXPECT_EQ(read->warnings[0], "Request \"List\" has no HTTP method — defaulting to GET.");
    EXPECT_EQ(read->warnings[1], "Request \"List\" has an unrecognized body type \"Raw\" — defaulting to none.");
    ASSERT_EQ(read->request.Headers.size(), 1u);
    EXPECT_FALSE(read->request.Headers[0].IsEnabled);
}

TEST(EntityReader, RebuildsTheBodyJsonFromItsMapping) {
    TempDir dir;
    const auto path = dir.write("r.yaml",
                                "id: 1\nversion: 1\nmethod: POST\nbodyType: raw\nbodyContentType: XML\n"
                                "bodyData:\n    rawXML: <a/>\n")
                          .string();
    const auto read = ReadRequest(path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(
        read->request.BodyData,
        R"({"activeRawContentType":"xml","binaryContentType":"","binaryFileName":"","formDataFields":[],"graphqlQuery":"",)"
        R"("graphqlVariables":"{}","rawHTML":"","rawJSON":"","rawJavaScript":"","rawText":"","rawXML":"\u003ca/\u003e",)"
        R"("urlEncodedFields":[]})");
    const auto empty = dir.write("e.yaml", "id: 1\nversion: 1\nbodyData: {}\n").string();
    EXPECT_EQ(ReadRequest(empty)->request.BodyData, "");
    const auto number = dir.write("n.yaml", "id: 1\nversion: 1\nbodyData: 123\n").string();
    EXPECT_EQ(ReadRequest(number)->request.BodyData, "");
}

TEST(EntityReader, EnvironmentAndPresetDefaults) {
    TempDir dir;
    const auto env = dir.write("environments/dev.yaml",
                               "id: \"2\"\nversion: 1\nname: dev\nvariables:\n    - id: abc\n      key: K\n")
                         .string();
    const auto e = ReadEnvironment(env);
    ASSERT_TRUE(e) << e.error();
    ASSERT_EQ(e->Variables.size(), 1u);
    EXPECT_EQ(e->Variables[0].ID, 0);
    EXPECT_FALSE(e->Variables[0].Enabled);

    const auto col = dir.write("c.yaml", "id: 1\nversion: 1\nvariables:\n    - key: v\n").string();
    EXPECT_TRUE(ReadCollection(col)->Variables.at(0).Enabled);

    const auto preset =
        dir.write("p.yaml", "id: 1\nversion: 3\nselectedRequestIds:\n    - \"4\"\n    - null\n").string();
    EXPECT_EQ(errorOf(ReadRunnerPreset(preset)),
              preset + ": \"selectedRequestIds[1]\" has unexpected type — expected a numeric ID");
    const auto good = dir.write("q.yaml", "id: 1\nversion: 3\ncollectionId: null\nrequestOrder: [\"4\", 5]\n").string();
    const auto p = ReadRunnerPreset(good);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->Version, 3);
    EXPECT_EQ(p->RequestOrder, (std::vector<std::int64_t>{4, 5}));
}

}  // namespace
}  // namespace tolvo::cli::gitfs

namespace tolvo::cli::gitfs {
namespace {

// A preset's id lists one per line, as the export writes them, read as the same lists written
// inline: the same ids in the same order, or the same error.
TEST(EntityReader, APresetsIdListsOnePerLineReadAsTheSameListsInline) {
    TempDir dir;
    struct Case {
        std::vector<std::string> selected, order;
        std::string indent = "    ";
    };
    const Case cases[] = {
        {{"\"102\"", "\"100\"", "\"101\""}, {"\"101\""}},
        {{"4", "\"5\"", "3016223108072734720"}, {}, "  "},
        {{"\"0\"", "-2", "007"}, {"\"7\""}},
        {{"\"4\"", "\"12a\""}, {}},
        {{"\"99999999999999999999\""}, {}},
        {{"\"a b\""}, {}},
        {{"\"4\"", "null"}, {}},
        {{"'4'", "5"}, {"6"}},
        {{}, {"\"4\""}},
    };
    const auto read = [&](const std::string& text) {
        const auto p = ReadRunnerPreset(dir.write("p.runner.yaml", text).string());
        if (!p) return std::make_tuple(std::vector<std::int64_t>{}, std::vector<std::int64_t>{}, p.error());
        return std::make_tuple(p->SelectedRequestIds, p->RequestOrder, std::string());
    };
    for (const auto& c : cases) {
        std::string lines, inline_;
        const auto list = [&](const char* key, const std::vector<std::string>& items) {
            lines += std::string(key) + ":\n";
            inline_ += std::string(key) + ": [";
            for (std::size_t i = 0; i < items.size(); ++i) {
                lines += c.indent + "- " + items[i] + "\n";
                inline_ += (i ? ", " : "") + items[i];
            }
            inline_ += "]\n";
        };
        const std::string head = "# Tolvo Runner Preset\n\nid: \"5\"\nversion: 1\nname: p\nexecutionMode: sequential\n";
        list("selectedRequestIds", c.selected);
        list("requestOrder", c.order);
        const auto expected = read(head + inline_ + "sortOrder: 0\n");
        EXPECT_EQ(read(head + lines + "sortOrder: 0\n"), expected) << lines;
        EXPECT_EQ(read(head + "sortOrder: 0\n" + lines), expected) << "at the end:\n" << lines;
    }
}

}  // namespace
}  // namespace tolvo::cli::gitfs
