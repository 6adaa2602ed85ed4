// The git directory commands, run through the built tolvo-cli.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "common/text/ascii_case.h"
#include "testing/temp_dir.h"
#include "tolvo-cli/tests/convert/cli_run.h"

namespace {

namespace fs = std::filesystem;
using convert_tests::cli;
using convert_tests::streamLines;
using nlohmann::json;
using tolvo::testkit::readFile;
using tolvo::testkit::TempDir;

json workspace() {
    return json::parse(readFile(convert_tests::fixture("workspace.json")));
}

json exportTo(const fs::path& out, const json& payload, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"git-export", "--output", out.string(), "--force"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto run = cli(args, payload.dump());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.exitCode == 0 ? json::parse(run.out) : json();
}

TEST(GitCommands, ExportThenImportGivesBackTheSameEntities) {
    TempDir dir;
    json payload = workspace();
    // A secret header row: committed as a reference, its value in .env, given back on import.
    payload["requests"][0]["headers"].push_back({{"id", "h9"},
                                                 {"key", "X-Signature"},
                                                 {"value", "sig-value-31"},
                                                 {"isEnabled", true},
                                                 {"isSecret", true},
                                                 {"order", 2}});
    // Auth settings of every kind with secrets typed in (each reference of the fixture's auth
    // becomes a literal): committed as references, given back on import.
    std::vector<std::string> literals;
    for (const char* list : {"collections", "folders", "requests"})
        for (auto& entity : payload[list]) {
            std::string config = entity.value("authConfigData", "");
            for (auto at = config.find("{{"); at != std::string::npos; at = config.find("{{", at)) {
                const auto end = config.find("}}", at);
                const std::string literal = "typed-" + config.substr(at + 2, end - at - 2) + "-" +
                                            std::to_string(entity["id"].get<std::int64_t>());
                config.replace(at, end + 2 - at, literal);
                literals.push_back(literal);
            }
            entity["authConfigData"] = config;
        }
    const json result = exportTo(dir.path(), payload);
    EXPECT_EQ(result["requestsExported"], payload["requests"].size());
    EXPECT_EQ(result["runnerPresetsExported"], 2);
    EXPECT_GE(literals.size(), 10u);
    std::size_t committedLiterals = 0;
    for (const auto& file : fs::recursive_directory_iterator(dir.path()))
        if (file.is_regular_file() && file.path().filename() != ".env")
            for (const auto& literal : literals)
                committedLiterals += readFile(file.path()).find(literal) != std::string::npos;
    // The AWS access key id is no secret: the app shows it in clear, the file keeps it.
    EXPECT_EQ(committedLiterals, 1u);
    EXPECT_FALSE(result.contains("warnings")) << result["warnings"].dump();

    const auto run = cli({"git-import", dir.path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, std::map<std::int64_t, json>> imported;
    for (const auto& line : streamLines(run.out)) {
        EXPECT_NE(line["type"], "error") << line.dump();
        EXPECT_NE(line["type"], "warning") << line.dump();
        if (line.contains("data")) imported[line["type"]][line["id"]] = line["data"];
    }
    const std::pair<const char*, const char*> kinds[] = {{"collections", "collection"},
                                                         {"folders", "folder"},
                                                         {"requests", "request"},
                                                         {"environments", "environment"},
                                                         {"runnerPresets", "runner_preset"}};
    for (const auto& [list, type] : kinds) {
        ASSERT_EQ(imported[type].size(), payload[list].size()) << type;
        for (const auto& entity : payload[list])
            EXPECT_EQ(imported[type][entity["id"]], entity) << type << " " << entity["name"];
    }
}

TEST(GitCommands, FilesOnDiskFollowTheLayout) {
    TempDir dir;
    exportTo(dir.path(), workspace());
    const std::string request = readFile(dir.file("orders-api/users/GET_list-users.yaml"));
    EXPECT_TRUE(request.starts_with(
        "# yaml-language-server: $schema=https://tolvo.dev/schema/v1/request.schema.json\n# Tolvo Request\n\n"
        "id: \"3016223108072734820\"\nversion: 1\nname: List users\n"))
        << request;
    EXPECT_NE(request.find("description: \"yes\"\n"), std::string::npos);
    EXPECT_NE(request.find("headers:\n    - id: \"h1\"\n      key: Accept\n"), std::string::npos) << request;
    EXPECT_TRUE(fs::exists(dir.file("orders-api/users/GET_list-users-2.yaml")));
    EXPECT_TRUE(fs::exists(dir.file("orders-api/users/admin/runners/admin-run.runner.yaml")));
    EXPECT_EQ(readFile(dir.file(".gitignore")), ".env\n*.tmp\n.DS_Store\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file(".env").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    // Each environment's secrets under its own names, even where two hold the same value; the
    // sample says whose each one is.
    EXPECT_EQ(readFile(dir.file(".env")),
              "ENV_3016223108072735020__API_KEY=dev-key\nENV_3016223108072735020__SHARED=same # value\n"
              "ENV_3016223108072735030__API_KEY=\"prod \\\"key\\\"\\nline2\"\nENV_3016223108072735030__SHARED=same # "
              "value\n");
    EXPECT_EQ(readFile(dir.file(".env.sample")),
              "# Tolvo Environment Secrets\n# Copy this file to .env and fill in the values\n"
              "# environment \"dev\": variable API_KEY\nENV_3016223108072735020__API_KEY=\n"
              "# environment \"dev\": variable SHARED\nENV_3016223108072735020__SHARED=\n"
              "# environment \"prod\": variable API_KEY\nENV_3016223108072735030__API_KEY=\n"
              "# environment \"prod\": variable SHARED\nENV_3016223108072735030__SHARED=\n");
    EXPECT_EQ(readFile(dir.file("environments/dev.yaml")).find("dev-key"), std::string::npos);
}

TEST(GitCommands, NamesThatCollideGetNumberedFiles) {
    TempDir dir;
    json payload = workspace();
    payload["environments"].push_back({{"id", 1}, {"name", "Dev"}, {"variables", json::array()}});
    json preset = payload["runnerPresets"][0];
    preset["id"] = 2;
    payload["runnerPresets"].push_back(preset);
    payload["collections"].push_back({{"id", 3}, {"name", "Environments"}});
    payload["folders"].push_back({{"id", 4}, {"name", "environments"}, {"parentCollectionId", 3}});
    const json result = exportTo(dir.path(), payload);
    EXPECT_TRUE(fs::exists(dir.file("environments/dev-2.yaml")));
    EXPECT_TRUE(fs::exists(dir.file("orders-api/runners/smoke-2.runner.yaml")));
    EXPECT_TRUE(fs::exists(dir.file("environments-2/environments-2/folder.yaml")));
    const auto run = cli({"git-import", dir.path().string()});
    std::map<std::string, int> kinds;
    for (const auto& line : streamLines(run.out)) kinds[line["type"]]++;
    EXPECT_EQ(kinds["environment"], 3);
    EXPECT_EQ(kinds["runner_preset"], 3);
    EXPECT_EQ(kinds["folder"], 3);
    EXPECT_EQ(kinds["error"], 0);
}

// Every file of a directory by its path inside it.
std::map<std::string, std::string> filesOf(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = readFile(entry.path());
    return files;
}

// The payload the entity stream of a git-import stands for, its lists in the stream's order or
// reversed: the order in which a workspace read back from the directory may list them.
json payloadFromImport(const std::string& stream, const json& like, bool reversed) {
    json payload = {{"version", like["version"]}, {"workspace", like["workspace"]}};
    const std::map<std::string, std::string> lists = {{"collection", "collections"},
                                                      {"folder", "folders"},
                                                      {"request", "requests"},
                                                      {"environment", "environments"},
                                                      {"runner_preset", "runnerPresets"}};
    for (const auto& [type, list] : lists) payload[list] = json::array();
    for (const auto& line : streamLines(stream)) {
        const auto list = lists.find(line["type"]);
        if (list == lists.end()) continue;
        auto& entries = payload[list->second];
        json data = line["data"];
        // A request's settings go back beside its other members, as the application's export
        // payload carries the settings it stored.
        if (data.contains("settings")) {
            for (const auto& [key, value] : data["settings"].items()) data[key] = value;
            data.erase("settings");
        }
        entries.insert(reversed ? entries.begin() : entries.end(), std::move(data));
    }
    return payload;
}

TEST(GitCommands, SameNamedSiblingsKeepTheirFilesThroughRoundTrips) {
    TempDir first, second;
    const json payload = workspace();
    const json exported = exportTo(first.path(), payload);
    const auto original = filesOf(first.path());
    ASSERT_TRUE(original.contains("orders-api/users/GET_list-users-2.yaml"));  // two requests named alike

    const auto imported = cli({"git-import", first.path().string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    for (const bool reversed : {false, true}) {
        TempDir again;
        exportTo(again.path(), payloadFromImport(imported.out, payload, reversed));
        EXPECT_EQ(filesOf(again.path()), original) << (reversed ? "reversed" : "in stream order");
    }

    // Re-exported over the last export, a request keeps its file also when the order changes and
    // both now sort the other way.
    json swapped = payload;
    std::swap(swapped["requests"][0]["sortOrder"], swapped["requests"][1]["sortOrder"]);
    const auto hashes = second.write("hashes.json", exported["hashMap"].dump());
    exportTo(first.path(), swapped, {"--prev-hashes", hashes.string()});
    EXPECT_NE(readFile(first.file("orders-api/users/GET_list-users.yaml")).find("id: \"3016223108072734820\""),
              std::string::npos);
    EXPECT_NE(readFile(first.file("orders-api/users/GET_list-users-2.yaml")).find("id: \"3016223108072734821\""),
              std::string::npos);
}

// A workspace whose requests have settings of their own and secrets in every scope comes back
// whole: git-export, git-import and git-export again leave every file as it was (.env with them),
// the import gives each request its settings and each secret back to its scope, and no committed
// file holds a secret.
TEST(GitCommands, SettingsAndSecretsOfEveryScopeComeBackFileForFile) {
    json payload = workspace();
    json& listUsers = payload["requests"][0];
    listUsers["timeout"] = 12;
    listUsers["receiveTimeout"] = 7;
    listUsers["followRedirects"] = false;
    listUsers["verifySsl"] = false;
    listUsers["connectTimeout"] = 3;
    listUsers["maxRedirects"] = 0;
    listUsers["tlsVersion"] = {{"minimum", "tls13"}, {"maximum", "tls13"}};
    listUsers["proxy"] = {{"type", "http"},   {"host", "proxy.test"},     {"port", 8080},
                          {"username", "pu"}, {"password", "proxy-pw-1"}, {"bypassList", json::array({"localhost"})}};
    listUsers["clientCertificate"] = {{"certificatePath", "certs/c.pem"},
                                      {"keyPath", "certs/k.pem"},
                                      {"passphrase", "cert-pass-2"},
                                      {"format", "PEM"}};
    listUsers["headers"].push_back({{"id", "h3"},
                                    {"key", "X-Api-Key"},
                                    {"value", "hdr-3"},
                                    {"isEnabled", true},
                                    {"isSecret", true},
                                    {"order", 2}});
    listUsers["variables"].push_back(
        {{"id", "rv2"}, {"key", "token"}, {"value", "req-4"}, {"order", 1}, {"enabled", true}, {"isSecret", true}});
    payload["requests"][1]["url"] = "https://ann:url-pw-5@api.test/r";
    payload["folders"][1]["variables"] = json::array(
        {{{"id", "fv"}, {"key", "token"}, {"value", "fold-6"}, {"order", 0}, {"enabled", true}, {"isSecret", true}}});
    const std::vector<std::string> secrets = {"proxy-pw-1", "cert-pass-2", "hdr-3",  "req-4",
                                              "url-pw-5",   "fold-6",      "dev-key"};

    TempDir first;
    exportTo(first.path(), payload);
    const auto original = filesOf(first.path());
    for (const auto& [path, text] : original) {
        if (path == ".env") continue;
        for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << path;
    }

    const auto imported = cli({"git-import", first.path().string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const json back = payloadFromImport(imported.out, payload, false);
    const auto find = [](const json& list, const json& id) {
        for (const auto& entity : list)
            if (entity["id"] == id) return entity;
        return json();
    };
    for (const auto& request : {payload["requests"][0], payload["requests"][1]})
        EXPECT_EQ(find(back["requests"], request["id"]), request) << request["name"];
    EXPECT_EQ(find(back["folders"], payload["folders"][1]["id"])["variables"], payload["folders"][1]["variables"]);

    TempDir again;
    exportTo(again.path(), back);
    EXPECT_EQ(filesOf(again.path()), original);
    // Exported again over itself, nothing changes either.
    exportTo(first.path(), payload);
    EXPECT_EQ(filesOf(first.path()), original);
}

// Names that differ only in case are one file on the file systems of Windows and macOS, and
// Windows opens a device for CON and its like: neither is written.
TEST(GitCommands, NoTwoNamesDifferOnlyInCaseAndNoneIsAWindowsDeviceName) {
    TempDir dir;
    json payload = workspace();
    json request = payload["requests"][0];
    for (const auto& [id, method] : {std::pair{11, "GET"}, std::pair{12, "get"}}) {
        request["id"] = id;
        request["name"] = "dup";
        request["method"] = method;
        payload["requests"].push_back(request);
    }
    payload["folders"].push_back({{"id", 7}, {"name", "CON"}, {"parentCollectionId", 3016223108072734720}});
    payload["folders"].push_back({{"id", 8}, {"name", "Con"}, {"parentCollectionId", 3016223108072734720}});
    payload["environments"].push_back({{"id", 9}, {"name", "aux"}, {"variables", json::array()}});
    exportTo(dir.path(), payload);
    std::map<std::string, std::vector<std::string>> namesByDir;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        const std::string stem = name.substr(0, name.find('.'));
        for (const char* device : {"con", "prn", "aux", "nul", "com1", "lpt1"})
            EXPECT_NE(tolvo::common::asciiLower(stem), device) << entry.path();
        namesByDir[entry.path().parent_path().string()].push_back(tolvo::common::asciiLower(name));
    }
    for (auto& [parent, names] : namesByDir) {
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << parent;
    }
    const auto run = cli({"git-import", dir.path().string()});
    std::map<std::string, int> kinds;
    for (const auto& line : streamLines(run.out)) kinds[line["type"]]++;
    EXPECT_EQ(kinds["request"], static_cast<int>(payload["requests"].size()));
    EXPECT_EQ(kinds["folder"], static_cast<int>(payload["folders"].size()));
    EXPECT_EQ(kinds["environment"], static_cast<int>(payload["environments"].size()));
}

// A folder named like the runner presets' directory would have its requests
// skipped by a run of the collection; it gets another name instead.
TEST(GitCommands, FoldersNamedRunnersInAnyCaseAreNotTheRunnersDirectory) {
    TempDir dir;
    json payload = workspace();
    payload["folders"].push_back({{"id", 5}, {"name", "Runners"}, {"parentCollectionId", 3016223108072734720}});
    payload["folders"].push_back({{"id", 6}, {"name", "RUNNERS"}, {"parentFolderId", 3016223108072734730}});
    payload["requests"][0]["folderId"] = 5;
    exportTo(dir.path(), payload);
    EXPECT_TRUE(fs::exists(dir.file("orders-api/runners-2/folder.yaml")));
    EXPECT_TRUE(fs::exists(dir.file("orders-api/users/runners-2/folder.yaml")));
    EXPECT_TRUE(fs::exists(dir.file("orders-api/runners-2/GET_list-users.yaml")));
    const auto run = cli({"git-import", dir.path().string()});
    std::map<std::string, int> kinds;
    for (const auto& line : streamLines(run.out)) kinds[line["type"]]++;
    EXPECT_EQ(kinds["folder"], static_cast<int>(payload["folders"].size()));
    EXPECT_EQ(kinds["request"], static_cast<int>(payload["requests"].size()));
}

// The folder may hold the user's own .gitignore, .env and .env.sample: the
// export adds what it needs and keeps every other line.
TEST(GitCommands, ExportMergesIntoTheUsersSupportFiles) {
    TempDir dir;
    dir.write(".gitignore", "node_modules/\n.env\n");
    dir.write(".env", "# mine\nOWN=1\nprod:API_KEY=stale\nexport LATER=2");
    dir.write(".env.sample", "OWN=\n");
    const auto run = cli({"git-export", "--output", dir.path().string()}, workspace().dump());  // no --force needed
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile(dir.file(".gitignore")), "node_modules/\n.env\n*.tmp\n.DS_Store\n");
    const std::string env = readFile(dir.file(".env"));
    EXPECT_TRUE(env.starts_with("# mine\nOWN=1\nprod:API_KEY=stale\nexport LATER=2\n")) << env;
    EXPECT_NE(env.find("\nENV_3016223108072735030__API_KEY=\"prod \\\"key\\\"\\nline2\"\n"), std::string::npos) << env;
    EXPECT_NE(env.find("\nENV_3016223108072735020__API_KEY=dev-key\n"), std::string::npos) << env;
    struct stat st {};
    ASSERT_EQ(::stat(dir.file(".env").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string sample = readFile(dir.file(".env.sample"));
    EXPECT_TRUE(sample.starts_with("OWN=\n")) << sample;
    EXPECT_NE(sample.find("\nENV_3016223108072735020__API_KEY=\n"), std::string::npos) << sample;

    // The export's own files it writes anew.
    TempDir fresh;
    exportTo(fresh.path(), workspace(), {});
    EXPECT_EQ(readFile(fresh.file(".gitignore")), ".env\n*.tmp\n.DS_Store\n");
    EXPECT_TRUE(readFile(fresh.file(".env.sample")).starts_with("# Tolvo Environment Secrets\n"));
}

TEST(GitCommands, IncrementalExportSkipsUnchangedAndRemovesOnlyItsOwnFiles) {
    TempDir dir;
    json payload = workspace();
    const json first = exportTo(dir.path(), payload);
    const auto hashes = dir.write("hashes.json", first["hashMap"].dump());
    dir.write("my-notes/todo.txt", "mine");
    dir.write("legacy/README.txt", "mine too");
    dir.write("unrelated/config.yaml", "x: 1\n");

    payload["requests"][1]["name"] = "All users";
    payload["collections"].erase(1);  // Legacy
    payload["requests"].erase(payload["requests"].size() - 1);
    const json second = exportTo(dir.path(), payload, {"--prev-hashes", hashes.string()});
    EXPECT_EQ(second["filesDeleted"], 3);  // the renamed request, Legacy's collection and request files
    EXPECT_EQ(second["filesSkipped"], first["hashMap"]["files"].size() - 3);
    EXPECT_FALSE(fs::exists(dir.file("orders-api/users/GET_list-users-2.yaml")));
    EXPECT_TRUE(fs::exists(dir.file("orders-api/users/GET_all-users.yaml")));
    EXPECT_FALSE(fs::exists(dir.file("legacy/collection.yaml")));
    EXPECT_EQ(readFile(dir.file("legacy/README.txt")), "mine too");
    EXPECT_EQ(readFile(dir.file("my-notes/todo.txt")), "mine");
    EXPECT_TRUE(fs::exists(dir.file("unrelated/config.yaml")));

    // A hand edit of a file the workspace no longer has is kept, with a warning.
    const auto hashes2 = dir.write("hashes2.json", second["hashMap"].dump());
    std::ofstream(dir.file("orders-api/users/GET_all-users.yaml"), std::ios::app) << "# edited\n";
    payload["requests"][1]["name"] = "Everyone";
    const json third = exportTo(dir.path(), payload, {"--prev-hashes", hashes2.string()});
    EXPECT_TRUE(fs::exists(dir.file("orders-api/users/GET_all-users.yaml")));
    ASSERT_TRUE(third.contains("warnings"));
    EXPECT_EQ(third["warnings"][0]["category"], "filesystem");
    EXPECT_TRUE(third["hashMap"]["files"].contains("orders-api/users/GET_all-users.yaml"));
}

TEST(GitCommands, RecoveryRemovesOnlyWhatTheInterruptedExportListed) {
    TempDir dir;
    dir.write(".tolvo-export-in-progress",
              "2026-01-01T00:00:00Z\nold/GET_gone.yaml\n../outside.yaml\n.github/workflows/ci.yml\n");
    dir.write("old/GET_gone.yaml", "id: 1\n");
    dir.write(".github/workflows/ci.yml", "on: push\n");
    dir.write("keep/mine.yaml", "a: b\n");
    const json result = exportTo(dir.path(), workspace());
    ASSERT_TRUE(result.contains("warnings"));
    EXPECT_EQ(result["warnings"][0]["category"], "recovery");
    EXPECT_FALSE(fs::exists(dir.file("old/GET_gone.yaml")));
    EXPECT_TRUE(fs::exists(dir.file(".github/workflows/ci.yml")));
    EXPECT_TRUE(fs::exists(dir.file("keep/mine.yaml")));
    EXPECT_FALSE(fs::exists(dir.file(".tolvo-export-in-progress")));
}

TEST(GitCommands, ExportRefusals) {
    TempDir dir;
    dir.write(".hidden/x.yaml", "a: 1\n");
    const std::string payload = workspace().dump();
    auto run = cli({"git-export", "--output", dir.path().string()}, payload);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Error: output directory \"" + dir.path().string() +
                           "\" already contains YAML files (use --force to overwrite)\n");
    run = cli({"git-export"}, payload);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "Error: --output flag is required\n");
    run = cli({"git-export", "--output", dir.file("o").string()}, R"({"version":"1.0.0"})");
    EXPECT_EQ(run.err, "Error: unsupported payload version \"1.0.0\" (expected \"1.0\")\n");
    run = cli({"git-export", "--output", dir.path().string()}, R"({"version":"1.0","collections":[]})");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(json::parse(run.out),
              json::parse(R"({"type":"git-export","outputDir":")" + dir.path().string() +
                          R"(","collectionsExported":0,"foldersExported":0,"requestsExported":0,)"
                          R"("environmentsExported":0,"runnerPresetsExported":0,"filesSkipped":0,"filesDeleted":0})"));
    run = cli({"git-import"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "Error: directory path required\n");
    run = cli({"git-import", dir.file("missing").string()});
    EXPECT_EQ(run.exitCode, 1);
}

TEST(GitCommands, ImportWithPreviousHashesReportsOnlyChanges) {
    TempDir dir;
    exportTo(dir.path(), workspace());
    auto run = cli({"git-import", "--env", "prod", dir.path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto lines = streamLines(run.out);
    const json hashMap = lines[lines.size() - 2]["hashMapData"];
    for (const auto& line : lines) {
        if (line["type"] == "environment" && line["name"] == "dev") {
            EXPECT_EQ(line["data"]["variables"][0]["value"], "");
        }
        if (line["type"] == "environment" && line["name"] == "prod") {
            EXPECT_EQ(line["data"]["variables"][0]["value"], "prod \"key\"\nline2");
        }
    }
    const auto hashes = dir.write("../prev.json", hashMap.dump());
    fs::remove(dir.file("orders-api/DELETE_no-auth.yaml"));
    dir.write("orders-api/GET_broken.yaml", "id: 77\nversion: 1\nmethod: [\n");
    run = cli({"git-import", "--prev-hashes", hashes.string(), dir.path().string()});
    lines = streamLines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0]["type"], "error");
    EXPECT_EQ(lines[0]["filePath"], "orders-api/GET_broken.yaml");
    EXPECT_EQ(
        lines[1],
        json::parse(
            R"({"type":"deleted","id":3016223108072734831,"entityType":"request","filePath":"orders-api/DELETE_no-auth.yaml"})"));
    EXPECT_EQ(lines[2]["type"], "hash_map");
    EXPECT_EQ(lines[3], json::parse(R"({"type":"summary","errorCount":1})"));
}

TEST(GitCommands, ImportReportsRepairsAndChecksBeforeTheEntity) {
    TempDir dir;
    dir.write("api/GET_x.yaml", "id: \"5\"\nversion: 1\nname: X\nmethod: \"\"\nurl: \"\"\ncollectionId: \"1\"\n");
    const auto run = cli({"git-import", dir.path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = streamLines(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_EQ(
        lines[0],
        json::parse(
            R"({"type":"warning","entityType":"request","filePath":"api/GET_x.yaml","message":"Request \"X\" has no HTTP method — defaulting to GET.","severity":"suggestion","category":"auto_fix","entityName":"X"})"));
    EXPECT_EQ(lines[1]["message"], "has no URL.");
    EXPECT_EQ(lines[2]["type"], "request");
    EXPECT_EQ(lines[4], json::parse(R"({"type":"summary","requests":1,"warningCount":2})"));
}

TEST(GitCommands, DiffNamesWhatChanged) {
    TempDir dir;
    json payload = workspace();
    exportTo(dir.path(), payload);
    payload["requests"][0]["name"] = "Renamed";
    std::swap(payload["requests"][0]["headers"][0], payload["requests"][0]["headers"][1]);
    payload["requests"][1]["folderId"] = nullptr;  // a move is no change
    payload["requests"].erase(2);
    payload["requests"].push_back({{"id", 5}, {"name", "New"}});
    const auto run = cli({"git-diff", dir.path().string()}, payload.dump());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json diff = json::parse(run.out);
    EXPECT_EQ(diff["dbOnly"], json::parse(R"([{"entityType":"request","id":5,"name":"New"}])"));
    ASSERT_EQ(diff["fileOnly"].size(), 1u);
    EXPECT_EQ(diff["fileOnly"][0]["filePath"], "orders-api/users/admin/POST_create-xml.yaml");
    std::vector<std::string> modified;
    for (const auto& m : diff["modified"])
        modified.push_back(m["entityType"].get<std::string>() + ":" + m["changedFields"].dump());
    // Environments differ by their secret values, which live in .env.
    EXPECT_EQ(modified, (std::vector<std::string>{"request:[\"name\"]", "environment:[\"variables\"]",
                                                  "environment:[\"variables\"]"}));
    EXPECT_EQ(diff["summary"]["unchangedCount"], diff["unchanged"]);
}

}  // namespace

namespace {

// The files under a directory, relative path to content.
std::map<std::string, std::string> filesUnder(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).generic_string()] = readFile(e.path());
    return out;
}

// What a release build's user has, the exchange file of the application's Export and the entity
// stream convert makes of it, writes the git directory that the application's own payload
// writes: the same files, and those of the file and of its stream byte for byte alike.
TEST(GitCommands, ExportWritesTheSameDirectoryFromTheExchangeFileAndItsEntityStream) {
    TempDir dir;
    const json payload = workspace();
    const auto exchange = cli({"export-tolvo"}, payload.dump());
    ASSERT_EQ(exchange.exitCode, 0) << exchange.err;
    const auto file = dir.write("workspace.tolvo-workspace.json", exchange.out);
    const auto stream = cli({"convert", file.string(), "--to", "ndjson"});
    ASSERT_EQ(stream.exitCode, 0) << stream.err;

    std::map<std::string, std::map<std::string, std::string>> written;
    for (const auto& [name, input] : std::vector<std::pair<std::string, std::string>>{
             {"payload", payload.dump()}, {"file", exchange.out}, {"stream", stream.out}}) {
        const auto out = dir.path() / name;
        const auto r = cli({"git-export", "--output", out.string()}, input);
        ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
        const auto result = json::parse(r.out);
        EXPECT_EQ(result["collectionsExported"], 2) << name;
        EXPECT_EQ(result["requestsExported"], payload["requests"].size()) << name;
        EXPECT_EQ(result["environmentsExported"], 2) << name;
        written[name] = filesUnder(out);
    }
    // Byte for byte: the ids the exchange file keeps none of (environments, header and parameter
    // rows) are drawn from the file on both roads, so a second export of it changes no file.
    EXPECT_EQ(written["file"], written["stream"]);
    const auto again = cli({"git-export", "--output", (dir.path() / "again").string()}, exchange.out);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(filesUnder(dir.path() / "again"), written["file"]);
    const auto requestFiles = [](const std::map<std::string, std::string>& files) {
        std::vector<std::string> paths;
        for (const auto& [path, text] : files)
            if (path.ends_with(".yaml") && path.find("runners/") == std::string::npos &&
                path.find("environments/") == std::string::npos)
                paths.push_back(path);
        return paths;
    };
    EXPECT_EQ(requestFiles(written["file"]), requestFiles(written["payload"]));

    // export reads a preset's payload only: given the file, it says which command reads it.
    const auto refused = cli({"export", "--output", (dir.path() / "suite").string()}, exchange.out);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("standard input holds an exchange file"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("tolvo-cli git-export --output <dir>"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(dir.path() / "suite"));
}

}  // namespace

namespace {

// The commands that take no flags still say what they take and do.
TEST(GitCommands, HelpSaysWhatACommandWithoutFlagsTakes) {
    const struct {
        const char* command;
        const char* synopsis;
    } cases[] = {
        {"git-diff", "Usage of git-diff:\n  tolvo-cli git-diff <directory> < workspace.tolvo.json\n"},
        {"git-status", "Usage of git-status:\n  tolvo-cli git-status <directory>\n"},
    };
    for (const auto& c : cases) {
        const auto r = cli({c.command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << c.command;
        EXPECT_TRUE(r.err.starts_with(c.synopsis)) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
