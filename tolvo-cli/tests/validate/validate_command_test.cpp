#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/process.h"
#include "testing/temp_dir.h"
#include "tolvo-cli/tests/convert/cli_run.h"

namespace {

using tolvo::testkit::TempDir;

tolvo::testkit::ProcessResult cli(std::vector<std::string> args, std::optional<std::filesystem::path> cwd = {},
                                  const std::string& input = {}) {
    tolvo::testkit::ProcessOptions options;
    options.workingDirectory = cwd;
    options.input = input;
    return convert_tests::cliWith(std::move(args), options);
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

// The application's own exchange files, as export-tolvo and export-tolvo-env write them for its
// Export, are checked by the reader that imports them: a sound one has no finding, a damaged one
// the reader's error.
TEST(ValidateCommand, TheApplicationsExchangeFilesAreCheckedByTheReaderThatImportsThem) {
    TempDir dir;
    const std::string payload = R"({"version": "1.0", "collections": [{"id": 11, "name": "Shop", "authType": "none"}],
        "folders": [{"id": 12, "name": "Orders", "parentCollectionId": 11, "authType": "inherit"}],
        "requests": [{"id": 13, "name": "List", "method": "GET", "url": "https://shop.test/orders",
                      "collectionId": 11, "folderId": 12, "authType": "inherit", "bodyType": "none"}]})";
    const auto collection = cli({"export-tolvo"}, std::nullopt, payload);
    ASSERT_EQ(collection.exitCode, 0) << collection.err;
    const auto environment = cli({"export-tolvo-env"}, std::nullopt,
                                 R"({"name": "Dev", "variables": [{"key": "host", "value": "h", "enabled": true}]})");
    ASSERT_EQ(environment.exitCode, 0) << environment.err;
    const struct {
        const char* name;
        std::string text;
        int exitCode;
        const char* error;  // a piece of the one error's message, or none
    } cases[] = {
        {"shop.tolvo.json", collection.out, 0, nullptr},
        {"dev.tolvo_env.json", environment.out, 0, nullptr},
        {"damaged.tolvo.json", R"({"tolvo": "1.0", "collection": {"name": "Shop", "items": "none"}})", 1,
         "failed to parse tolvo file"},
    };
    for (const auto& c : cases) {
        const auto file = dir.write(c.name, c.text);
        const auto r = cli({"validate", "--format", "json", file.string()});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.out << r.err;
        const auto doc = nlohmann::json::parse(r.out);
        ASSERT_EQ(doc["files"].size(), 1u) << r.out;
        EXPECT_EQ(doc["files"][0]["entity_type"], "exchange_file") << c.name;
        const auto& errors = doc["files"][0]["errors"];
        if (!c.error) {
            EXPECT_TRUE(errors.empty()) << c.name << "\n" << r.out;
        } else {
            ASSERT_EQ(errors.size(), 1u) << r.out;
            EXPECT_NE(errors[0]["message"].get<std::string>().find(c.error), std::string::npos) << r.out;
        }
    }
}

// A finding names a huge value, it does not repeat it: a 40 MiB method, id or parent reference
// gives a message and a value of a few hundred bytes, in both listings.
TEST(ValidateCommand, AFindingAboutAHugeValueStaysShort) {
    TempDir dir;
    const std::string huge(40 * 1024 * 1024, 'x');
    const struct {
        const char* name;
        std::string text;
        const char* code;
    } cases[] = {
        {"GET_method.yaml", "id: \"1\"\nversion: 1\ncollectionId: \"1\"\nmethod: " + huge + "\n", "INVALID_ENUM_VALUE"},
        {"GET_id.yaml", "id: \"" + huge + "\"\nversion: 1\ncollectionId: \"1\"\n", "INVALID_ID_FORMAT"},
    };
    for (const auto& c : cases) {
        const auto file = dir.write(c.name, c.text);
        for (const char* format : {"json", "terminal"}) {
            const auto r = cli({"validate", "--format", format, file.string()});
            EXPECT_EQ(r.exitCode, 1) << c.name;
            EXPECT_LT(r.out.size(), 4096u) << c.name << " " << format;
            EXPECT_NE(r.out.find(c.code), std::string::npos) << r.out.substr(0, 2000);
            EXPECT_NE(r.out.find("… (41943040 bytes)"), std::string::npos) << r.out.substr(0, 2000);
        }
        std::filesystem::remove(file);
    }
}

}  // namespace
