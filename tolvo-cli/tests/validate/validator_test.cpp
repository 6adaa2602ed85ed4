#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/validate/validator.h"
#include "testing/temp_dir.h"

namespace {

using namespace tolvo::cli::validate;
using tolvo::testkit::TempDir;

std::string codes(const FileResult& r) {
    std::string out;
    for (const auto& e : r.Errors) out += e.Code + "@" + std::to_string(e.Line) + " ";
    for (const auto& w : r.Warnings) out += "w:" + w.Code + "@" + std::to_string(w.Line) + " ";
    return out;
}

TEST(ValidateFile, FindingsPerFile) {
    const struct {
        const char* path;
        std::string text;
        std::string type;
        std::string codes;
    } cases[] = {
        {"GET_a.yaml", "id: \"1\"\nversion: 1\nmethod: GET\nbodyType: form_data\nauthType: apiKey\n", "request", ""},
        {"GET_a.yaml", "a: 1\nb: 2\nc: 3\nd: 4\ne: 5\nf: 6\n<<<<<<< HEAD\n=======\n", "unknown", "CONFLICT_MARKER@7 "},
        {"x.yaml", "=======\n", "unknown", "CONFLICT_MARKER@1 "},
        {"GET_a.yaml", "", "request", "MISSING_REQUIRED_FIELD@1 MISSING_REQUIRED_FIELD@1 "},
        {"GET_a.yaml", "version: 1\nid: abc\n", "request", "INVALID_ID_FORMAT@2 "},
        {"collection.yaml", "id: '298356360100184083'\nversion: 2\n", "collection", "INVALID_VERSION@2 "},
        {"GET_a.yaml", "id: 1\nversion: 1\nmethod: get\nbodyType: json\n", "request",
         "INVALID_ENUM_VALUE@3 INVALID_ENUM_VALUE@4 "},
        {"GET_a.yaml", "id: [1\n", "request", "INVALID_FIELD_TYPE@1 "},
        {"environments/x.yaml", "# Tolvo Folder\nid: 1\nversion: 1\n", "folder", ""},
        {"environments/dev.yaml",
         "id: 1\nversion: 1\nvariables:\n  - key: a\n    value: s\n    type: secret\n  - key: b\n    type: secret\n",
         "environment", "w:SECRET_IN_YAML@4 "},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.write(c.path, c.text).string();
        Collector collector;
        ASSERT_EQ(ValidateFile(path, collector), std::nullopt);
        const FileResult* r = collector.find(path);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->EntityType, c.type) << c.text;
        EXPECT_EQ(codes(*r), c.codes) << c.text;
    }
}

TEST(ValidateFile, FindingsCarryFieldValueAndSuggestions) {
    TempDir dir;
    const auto path = dir.write("GET_a.yaml", "id: abc\nversion: 1\nmethod: get\n").string();
    Collector collector;
    ValidateFile(path, collector);
    const auto& errors = collector.find(path)->Errors;
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].Message, "field 'id' must be parseable as int64, got \"abc\"");
    EXPECT_EQ(errors[1].Message, "field \"method\" has invalid value \"get\"");
    EXPECT_EQ(errors[1].Suggestions,
              (std::vector<std::string>{"DELETE", "GET", "HEAD", "OPTIONS", "PATCH", "POST", "PUT"}));
    EXPECT_EQ(ValidateFile(dir.file("none.yaml").string(), collector).value_or("").rfind("reading file ", 0), 0u);
}

TEST(ValidateDirectory, CrossFileRules) {
    TempDir dir;
    dir.write("c/collection.yaml", "id: \"1\"\nversion: 1\n");
    dir.write("environments/dev.yaml", "id: \"2\"\nversion: 1\n");
    dir.write("c/GET_ok.yaml", "id: \"3\"\nversion: 1\ncollectionId: \"2\"\n");
    dir.write("c/GET_broken.yaml", "id: \"4\"\nversion: 1\ncollectionId: \"8\"\nfolderId: \"9\"\n");
    dir.write("c/GET_bad.yaml", "id: [\n");
    for (const char* p : {"c/f/GET_d1.yaml", "c/f/GET_d2.yaml", "c/f/GET_d3.yaml"})
        dir.write(p, "id: \"7\"\nversion: 1\nfolderId: \"1\"\n");
    dir.write(".git/GET_x.yaml", "broken: [");
    dir.write("c/notes.yml", "broken: [");
    Collector collector;
    ASSERT_EQ(ValidateDirectory(dir.path().string(), collector), std::nullopt);
    std::vector<std::string> paths;
    for (const auto& r : collector.Results()) paths.push_back(r.Path);
    EXPECT_EQ(paths, (std::vector<std::string>{"c/GET_bad.yaml", "c/GET_broken.yaml", "c/GET_ok.yaml",
                                               "c/collection.yaml", "c/f/GET_d1.yaml", "c/f/GET_d2.yaml",
                                               "c/f/GET_d3.yaml", "environments/dev.yaml"}));
    EXPECT_EQ(codes(*collector.find("c/GET_bad.yaml")), "INVALID_FIELD_TYPE@1 w:MISSING_PARENT@1 ");
    EXPECT_EQ(codes(*collector.find("c/GET_broken.yaml")), "w:BROKEN_REFERENCE@1 w:BROKEN_REFERENCE@1 ");
    EXPECT_EQ(collector.find("c/GET_broken.yaml")->Warnings[0].Field, "collectionId");
    EXPECT_EQ(codes(*collector.find("c/GET_ok.yaml")), "");
    const auto& dup = collector.find("c/f/GET_d2.yaml")->Errors;
    ASSERT_EQ(dup.size(), 1u);
    EXPECT_EQ(dup[0].Message, "duplicate id \"7\" also found in: c/f/GET_d1.yaml, c/f/GET_d3.yaml");
    const auto s = collector.Summary();
    EXPECT_EQ(s.TotalFiles, 8);
    EXPECT_EQ(s.ErrorFiles, 4);
    EXPECT_EQ(s.TotalWarnings, 3);
}

// A run of the collection skips its runners/ directory: a request there is flagged, not called valid.
TEST(ValidateDirectory, ARequestInTheRunnersDirectoryOfACollectionIsNotRun) {
    TempDir dir;
    dir.write("c/collection.yaml", "id: \"1\"\nversion: 1\n");
    dir.write("c/runners/GET_lost.yaml", "id: \"2\"\nversion: 1\ncollectionId: \"1\"\n");
    dir.write("c/runners/smoke.runner.yaml", "id: \"3\"\nversion: 1\n");
    dir.write("c/f/runners/GET_nested.yaml", "id: \"4\"\nversion: 1\ncollectionId: \"1\"\n");  // run as a folder
    Collector collector;
    ASSERT_EQ(ValidateDirectory(dir.path().string(), collector), std::nullopt);
    EXPECT_EQ(codes(*collector.find("c/runners/GET_lost.yaml")), "w:NOT_RUN@1 ");
    EXPECT_EQ(codes(*collector.find("c/runners/smoke.runner.yaml")), "");
    EXPECT_EQ(codes(*collector.find("c/f/runners/GET_nested.yaml")), "");
}

}  // namespace
