#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/process.h"
#include "testing/temp_dir.h"

namespace {

using tolvo::testkit::TempDir;

tolvo::testkit::ProcessResult cli(std::vector<std::string> args, std::optional<std::filesystem::path> cwd = {}) {
    args.insert(args.begin(), tolvo::testkit::programPath("tolvo-cli").string());
    tolvo::testkit::ProcessOptions options;
    options.workingDirectory = cwd;
    return tolvo::testkit::runProcess(args, options);
}

TEST(ValidateCommand, TerminalListingAndExitCodes) {
    TempDir dir;
    dir.write("GET_ok.yaml", "id: \"1\"\nversion: 1\ncollectionId: \"1\"\n");
    dir.write("environments/dev.yaml",
              "id: \"2\"\nversion: 1\nvariables:\n  - key: k\n    value: v\n    type: secret\n");
    auto r = cli({"validate", "."}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "\nenvironments/dev.yaml (environment):\n"
              "  ⚠ [SECRET_IN_YAML] line 4: secret variable \"k\" has a non-empty value stored in YAML; use a .env "
              "file instead\n"
              "\n2 files checked: 2 valid, 0 with errors (0 errors, 1 warnings)\n");
    dir.write("GET_bad.yaml", "<<<<<<<\n");
    r = cli({"validate", dir.path().string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\n3 files checked: 2 valid, 1 with errors (1 errors, 2 warnings)\n"), std::string::npos)
        << r.out;
    // A flag after the directory is read as well: the same check as one JSON document.
    r = cli({"validate", dir.path().string(), "--format", "json"});
    EXPECT_EQ(r.exitCode, 1);
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["summary"]["total_files"], 3) << r.out;
    EXPECT_EQ(doc["summary"]["total_errors"], 1);
    EXPECT_EQ(doc["summary"]["total_warnings"], 2);
}

TEST(ValidateCommand, JsonDocument) {
    TempDir dir;
    auto r = cli({"validate", "--format=json", dir.path().string()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "{\n  \"files\": [],\n  \"summary\": {\n    \"total_files\": 0,\n    \"valid_files\": 0,\n"
              "    \"error_files\": 0,\n    \"total_errors\": 0,\n    \"total_warnings\": 0\n  }\n}\n");
    const auto file = dir.write("GET_c.yaml", "x: 1\n<<<<<<< ours\n");
    r = cli({"validate", "-format", "json", file.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(R"("value": "\u003c\u003c\u003c\u003c\u003c\u003c\u003c")"), std::string::npos) << r.out;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["files"][0]["path"], file.string());
    EXPECT_EQ(doc["files"][0]["entity_type"], "unknown");
    EXPECT_EQ(doc["files"][0]["errors"][0]["line"], 2);
    EXPECT_EQ(doc["files"][0]["warnings"], nlohmann::json::array());
}

TEST(ValidateCommand, UsageErrorsExitTwo) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"validate"},
         "Error: path argument required\nUsage: tolvo-cli validate <file|directory> [--format json|terminal]\n"},
        {{"validate", "/no/such/path"}, "Error: cannot access '/no/such/path': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const auto r = cli(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    const auto help = cli({"validate", "-h"});
    EXPECT_EQ(help.exitCode, 2);
    EXPECT_NE(help.err.find("Output format: terminal, json"), std::string::npos);
    EXPECT_NE(help.err.find("Error: flag: help requested\n"), std::string::npos);
    const auto bad = cli({"validate", "--nope", "."});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("Error: flag provided but not defined: -nope\n"), std::string::npos) << bad.err;
}

}  // namespace
