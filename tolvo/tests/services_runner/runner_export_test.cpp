/*
 * Exports a runner preset to a folder through the service and the real command line tool, then
 * checks what lands on disk and how the tool's answer is read. The export tests share one path:
 * requests are loaded from the database, a payload is built from them and the preset, and the tool
 * writes the files while the test runs the event loop. The remaining tests need no process and
 * feed JSON answers straight to the decoder and to the function that words the run command.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "services/runner/runner_execution_service.h"
#include "services/runner/runner_export_service.h"
#include "testing/event_loop_wait.h"
#include "testing/temp_dir.h"
#include "tests/services_runner/runner_world.h"

namespace tolvo::testing {
namespace {

// One request lies in a folder and one directly in the collection, so the counts expected later
// are two requests and one folder.
TEST(RunnerExportTest, APresetIsWrittenAsARunnableFolderWithItsCiFilesThroughTheRealTool) {
    RunnerWorld w;
    const auto folder = w.addFolder("User Admin");
    const auto a = w.addRequest("List users", RunnerWorld::get("{{baseUrl}}/users"), folder, 1);
    const auto b = w.addRequest("Login", RunnerWorld::get("{{baseUrl}}/login"), RunnerWorld::kCollection, 2);
    const RunnerPreset preset{.id = 5,
                              .name = "Nightly Smoke",
                              .workspaceId = RunnerWorld::kWorkspace,
                              .collectionId = RunnerWorld::kCollection,
                              .selectedRequestIds = {a, b},
                              .requestOrder = {a, b}};
    RunnerExportService service(*w.db, w.cli);
    EXPECT_TRUE(isRunnerExportAvailable(w.cli));
    // An empty request list is refused by an exception while the payload is built, before any
    // process could be started.
    EXPECT_THROW(service.buildPayload("Shop", preset, {}, RunnerWorld::kWorkspace), std::invalid_argument);

    const auto requests = RunnerExecutionService(w.options()).loadRequestsForNode(RunnerWorld::kCollection);
    const std::string payload = service.buildPayload("Shop", preset, requests, RunnerWorld::kWorkspace);
    const Json doc = Json::parse(payload);
    // Folder names are keyed by the folder's id as a string, because JSON object keys cannot be
    // numbers.
    EXPECT_EQ(doc["folderNames"], Json::parse(R"({")" + std::to_string(folder) + R"(":"User Admin"})"));
    EXPECT_EQ(doc["collectionId"], RunnerWorld::kCollection);
    EXPECT_FALSE(doc["runnerPreset"].contains("description"));

    testkit::TempDir out;
    auto result = service.exportPayload(out.path().string(), payload);
    ASSERT_TRUE(runEventLoopUntil([&] { return result.isReady(); }, kRunLimitMs));
    // The error check has to stop the test, since reading the value of a failed result makes no
    // sense.
    ASSERT_FALSE(result.hasError());
    EXPECT_EQ(result.value().requestCount, 2);
    EXPECT_EQ(result.value().folderCount, 1);
    std::vector<std::string> keys;
    for (const auto& d : result.value().dependencies) keys.push_back(d.key);
    // The URLs use {{baseUrl}}, which makes it appear among the values the exported run depends
    // on. Other dependencies are allowed, hence Contains.
    EXPECT_THAT(keys, ::testing::Contains("baseUrl"));
    // The preset's name becomes the file name in lower case with hyphens: "Nightly Smoke" gives
    // nightly-smoke.
    EXPECT_TRUE(std::filesystem::exists(out.file("runners/nightly-smoke.runner.yaml")));
    EXPECT_TRUE(std::filesystem::exists(out.file(".github/workflows/tolvo-api-tests.yml")));
    EXPECT_TRUE(std::filesystem::exists(out.file(".gitlab-ci.yml")));
}

// An export after one edit changes the files of what was edited and no other: the collection's
// variables keep their ids also when the stored rows have none of their own (an imported API's).
TEST(RunnerExportTest, ExportingAgainAfterAnEditChangesOnlyTheEditedRequestsFile) {
    RunnerWorld w;
    w.updateNode(RunnerWorld::kCollection, [] {
        db::NodesCompanion c;
        // The first row has no id and the second has one. An id made up anew at every export for
        // the first row would change collection.yaml although nobody edited it.
        c.variablesData = std::string(R"([{"key":"baseUrl","value":"http://127.0.0.1:9","enabled":true},)"
                                      R"({"id":"kept-id","key":"page","value":"1","enabled":true}])");
        return c;
    }());
    const auto a = w.addRequest("List users", RunnerWorld::get("{{baseUrl}}/users"), RunnerWorld::kCollection, 1);
    const auto b = w.addRequest("Login", RunnerWorld::get("{{baseUrl}}/login"), RunnerWorld::kCollection, 2);
    const RunnerPreset preset{.id = 5,
                              .name = "Smoke",
                              .workspaceId = RunnerWorld::kWorkspace,
                              .collectionId = RunnerWorld::kCollection,
                              .selectedRequestIds = {a, b},
                              .requestOrder = {a, b}};
    RunnerExportService service(*w.db, w.cli);
    // Requests are loaded again on every call, so an edit made between two exports is seen. The
    // checks inside are EXPECT because GoogleTest's ASSERT macros cannot be used in a function
    // that returns a value.
    const auto exportTo = [&](const std::filesystem::path& folder) {
        const auto requests = RunnerExecutionService(w.options()).loadRequestsForNode(RunnerWorld::kCollection);
        auto result = service.exportPayload(folder.string(),
                                            service.buildPayload("Shop", preset, requests, RunnerWorld::kWorkspace));
        EXPECT_TRUE(runEventLoopUntil([&] { return result.isReady(); }, kRunLimitMs));
        EXPECT_FALSE(result.hasError());
        std::map<std::string, std::string> files;
        // Files are keyed by their path relative to the export folder, which lets two exports in
        // different folders be compared.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[std::filesystem::relative(entry.path(), folder).string()] = testkit::readFile(entry.path());
        return files;
    };
    // Each export gets its own empty folder, so nothing written by the first can pass for output
    // of the second.
    testkit::TempDir first, second;
    const auto before = exportTo(first.path());
    w.updateNode(b, [] {
        db::NodesCompanion c;
        c.requestJson = std::optional<std::string>(RunnerWorld::get("{{baseUrl}}/session").toJson());
        return c;
    }());
    const auto after = exportTo(second.path());
    ASSERT_TRUE(before.contains("collection.yaml"));
    EXPECT_NE(before.at("collection.yaml").find("kept-id"), std::string::npos) << before.at("collection.yaml");
    std::vector<std::string> changed;
    // A file counts as changed when it is new or its text differs. Only the request whose URL was
    // edited may show up.
    for (const auto& [path, text] : after)
        if (!before.contains(path) || before.at(path) != text) changed.push_back(path);
    ASSERT_EQ(changed.size(), 1u) << ::testing::PrintToString(changed);
    EXPECT_NE(after.at(changed.front()).find("/session"), std::string::npos) << changed.front();
}

TEST(RunnerExportTest, AnswersDecodeLeniently) {
    const auto r = CliExportResult::fromJson(Json::parse(
        R"({"outputDir":"/x","requestCount":3.0,"dependencies":null,"autoGenerated":[{"key":"t","setBy":"s"},5]})"));
    EXPECT_EQ(r.requestCount, 3);
    EXPECT_TRUE(r.dependencies.empty());
    ASSERT_EQ(r.autoGenerated.size(), 1u);
    EXPECT_TRUE(r.warnings.empty());
}

// The "Run with" line names the preset file the export wrote and the environment of the app's
// runs, each word as the shell must get it: a folder with a blank stays one word.
TEST(RunnerExportTest, TheRunCommandNamesTheFileWrittenAndTheEnvironment) {
    const auto command = [](const char* answer) {
        return exportRunCommand(CliExportResult::fromJson(Json::parse(answer)));
    };
    EXPECT_EQ(
        command(
            R"({"outputDir":"/ci/ci-smoke","presetFile":"runners/ci-smoke.runner.yaml","activeEnvironment":"Dev"})"),
        "tolvo-cli run --preset /ci/ci-smoke/runners/ci-smoke.runner.yaml --dir /ci/ci-smoke --env Dev");
    EXPECT_EQ(
        command(
            R"({"outputDir":"/my exports/s","presetFile":"runners/s.runner.yaml","activeEnvironment":"Staging EU"})"),
        "tolvo-cli run --preset '/my exports/s/runners/s.runner.yaml' --dir '/my exports/s' --env 'Staging EU'");
    // Without an active environment the --env option is left out altogether instead of being given
    // an empty word.
    EXPECT_EQ(command(R"({"outputDir":"/ci/s","presetFile":"runners/s.runner.yaml"})"),
              "tolvo-cli run --preset /ci/s/runners/s.runner.yaml --dir /ci/s");
}

}  // namespace
}  // namespace tolvo::testing
