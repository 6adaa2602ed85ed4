// Each secret of a git directory keeps its scope through export, run and import: the
// environment's, the collection's, a folder's, a request's own (a variable, a header row, an
// auth setting, a URL password). The committed files hold none of them; .env holds each under a
// name that says whose it is, which a CI job sets as TOLVO_VAR_<name>; the directory run and the
// preset run send each only where its scope reaches.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "common/text/base64.h"
#include "testing/dot_env_secrets.h"
#include "testing/loopback_server.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "tolvo-cli/tests/convert/cli_run.h"

namespace {

using convert_tests::cliWithEnv;
using nlohmann::json;
using tolvo::testkit::readFile;
using tolvo::testkit::TempDir;

// The id comes from the key alone, so the token of Alpha and the token of Beta both have the id
// v-token. Only the folder that holds a variable tells the two apart, which is the case the scope
// tests rest on.
json variable(const std::string& key, const std::string& value, bool secret) {
    json v = {{"id", "v-" + key}, {"key", key}, {"value", value}, {"order", 0}, {"enabled", true}};
    // Added only for a secret and left out otherwise, not written as false.
    // AnImportGivesEachBackToItsScope compares whole entities with ==, so an extra key here would
    // have to come back from the import too.
    if (secret) v["isSecret"] = true;
    return v;
}

// An environment's variable says that it is secret through its type, not through isSecret as a
// folder's variable does. The payload also gives the type "default" to values that .env must hold,
// such as apiKey, so the type alone does not decide what counts as a secret here.
json envVariable(std::int64_t id, const std::string& key, const std::string& value, const char* type) {
    return {{"id", id}, {"key", key}, {"value", value}, {"type", type}, {"enabled", true}};
}

// Unlike variable(), this writes isSecret for plain rows as well, and the switch is called
// isEnabled, not enabled. Both spellings matter, because the import is compared with these objects
// key by key.
json header(const std::string& id, const std::string& key, const std::string& value, bool secret = false) {
    return {{"id", id}, {"key", key}, {"value", value}, {"isEnabled", true}, {"isSecret", secret}, {"order", 0}};
}

// Exactly one of collectionId and folderId is set. Without a folder the request hangs on
// collection 101 and folderId is null; with folder 201 it is the other way round. The json(...)
// wrappers give both arms of each ?: one type, which nullptr and a number do not have by
// themselves. isAuthOverridden follows from authType, so a request that passes "bearer" is marked
// as overriding and one that keeps the default is not.
json request(std::int64_t id, const std::string& name, const std::string& url, std::optional<std::int64_t> folder,
             json headers, std::string authType = "inherit", std::string authConfig = "") {
    return {{"id", id},
            {"name", name},
            {"method", "GET"},
            {"url", url},
            {"collectionId", folder ? json(nullptr) : json(101)},
            {"folderId", folder ? json(*folder) : json(nullptr)},
            {"bodyType", "none"},
            {"bodyContentType", ""},
            {"bodyData", ""},
            {"authType", authType},
            {"isAuthOverridden", authType != "inherit"},
            {"authConfigData", authConfig},
            {"prescript", ""},
            {"postscript", ""},
            {"skipParentScripts", false},
            {"sortOrder", static_cast<double>(id)},
            {"description", ""},
            {"headers", std::move(headers)},
            {"parameters", json::array()},
            {"variables", json::array()}};
}

// Both parents are fixed: the folder sits directly in collection 101 and in no other folder. What
// it holds besides its name is the variables passed in, so a token found below it that differs
// from the environment's comes from there.
json folder(std::int64_t id, const std::string& name, json variables) {
    return {{"id", id},
            {"name", name},
            {"parentCollectionId", 101},
            {"parentFolderId", nullptr},
            {"authType", "inherit"},
            {"isAuthOverridden", false},
            {"authConfigData", ""},
            {"prescript", ""},
            {"postscript", ""},
            {"sortOrder", static_cast<double>(id)},
            {"variables", std::move(variables)}};
}

// GoogleTest builds a new fixture for each test, so server, directory and payload are never
// shared. A test may therefore delete or overwrite .env without changing what the next one sees.
class ScopedSecrets : public ::testing::Test {
protected:
    // Builds the payload around the running server's address and exports it into dir, the state
    // each test starts from. A failed ASSERT in here keeps the test body from running, so no test
    // works on a half-written directory.
    void SetUp() override {
        // Comes first because the base URL goes into the payload twice: as the collection's
        // variable base and inside the URL of request 304.
        server.start();
        const std::string base = server.baseUrl();
        const std::string withPassword = "http://ann:url-pw-6@" + base.substr(base.find("://") + 3) + "/r4";
        // Three requests send the same two rows, so a difference in what the server receives comes
        // from where the request sits. token is defined in both environments and both folders,
        // apiKey in the environments alone.
        const json uses = json::array({header("h1", "X-Token", "{{token}}"), header("h2", "X-Key", "{{apiKey}}")});
        // A copy, so that the extra row reaches request 303 only. Its key is token, the same word
        // as the variable that X-Token refers to, so one request has two secrets that a name
        // without its kind would mix up.
        json signedHeaders = uses;
        signedHeaders.push_back(header("h3", "token", "hdr-token-4", true));
        // The tests spell out names built from these ids, such as ENV_401__TOKEN and
        // REQUEST_303__HEADER__TOKEN, and paths built from the names, such as
        // shop/GET_password.yaml. Whoever changes an id or a name here must change those too. The
        // preset lists all four requests, so that both ways of running are expected to reach the
        // same four paths.
        payload = {
            {"version", "1.0"},
            {"workspace", {{"id", 1}, {"name", "W"}}},
            {"collections", json::array({{{"id", 101},
                                          {"name", "Shop"},
                                          {"authType", "none"},
                                          {"authConfigData", ""},
                                          {"prescript", ""},
                                          {"postscript", ""},
                                          {"sortOrder", 0.0},
                                          {"isHidden", false},
                                          {"isSharedWithAI", false},
                                          {"variables", json::array({variable("base", base, false)})}}})},
            {"folders", json::array({folder(201, "Alpha", json::array({variable("token", "fa-token-2", true)})),
                                     folder(202, "Beta", json::array({variable("token", "fb-token-3", true)}))})},
            {"requests", json::array({request(301, "Root", "{{base}}/r1", std::nullopt, uses),
                                      request(302, "In alpha", "{{base}}/r2", 201, uses),
                                      request(303, "In beta", "{{base}}/r3", 202, signedHeaders, "bearer",
                                              R"({"bearerToken":"bearer-5"})"),
                                      request(304, "Password", withPassword, std::nullopt, json::array())})},
            {"environments",
             json::array({{{"id", 401},
                           {"name", "Dev"},
                           {"variables", json::array({envVariable(411, "token", "env-dev-token-1", "secret"),
                                                      envVariable(412, "apiKey", "env-dev-key-7", "default")})}},
                          {{"id", 402},
                           {"name", "Prod"},
                           {"variables", json::array({envVariable(421, "token", "prod-token-8", "default"),
                                                      envVariable(422, "apiKey", "prod-key-9", "default")})}}})},
            {"runnerPresets", json::array({{{"id", 501},
                                            {"name", "All"},
                                            {"description", ""},
                                            {"collectionId", 101},
                                            {"folderId", nullptr},
                                            {"executionMode", "sequential"},
                                            {"delayBetweenRequests", 0},
                                            {"parallelLimit", 0},
                                            {"isDefault", true},
                                            {"selectedRequestIds", {301, 302, 303, 304}},
                                            {"requestOrder", {301, 302, 303, 304}},
                                            {"sortOrder", 0},
                                            {"version", 1}}})}};
        // The export is run through the CLI itself, and the tests then work on what it left in
        // dir: the YAML files, .env and .env.sample.
        const auto r = convert_tests::cli({"git-export", "--output", dir.path().string()}, payload.dump());
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // What the server received for each path of the run.
    std::map<std::string, tolvo::testkit::RecordedRequest> run(
        const std::vector<std::string>& args, std::map<std::string, std::optional<std::string>> env = {},
        int exitCode = 0) {
        // The server keeps its record over several runs of one test. Taking the count first lets
        // the loop below start at this run's requests: with four from the first run, the second
        // reads from index 4.
        const auto before = server.requests().size();
        const auto r = cliWithEnv(args, std::move(env));
        // An EXPECT, because a fatal ASSERT can only be used in a function that returns void. The
        // map is still filled and returned after a wrong exit code, so the caller's own checks add
        // to the report.
        EXPECT_EQ(r.exitCode, exitCode) << r.err << r.out;
        std::map<std::string, tolvo::testkit::RecordedRequest> seen;
        const auto all = server.requests();
        // Keyed by path, so a second request to one path replaces the first. A size of 4 in the
        // tests thus means four different paths, not four requests.
        for (std::size_t i = before; i < all.size(); ++i) seen[all[i].path] = all[i];
        return seen;
    }

    // The order of the arguments counts. The directory run ends with its path, while the preset
    // run starts with "run" and ends with an option's value; ACiJobSetsEachSecretByItsName tells
    // them apart by args[0] to place --var. The tests also print args[0] to show which of the two
    // failed.
    std::vector<std::vector<std::string>> bothRuns(const std::string& environment) const {
        return {{"--env", environment, dir.file("shop").string()},
                {"run", "--preset", dir.file("shop/runners/all.runner.yaml").string(), "--dir", dir.path().string(),
                 "--env", environment}};
    }

    // Every value the payload means as a secret, including those of type "default" in the
    // environments. No two are alike, so a value found in a header tells which scope it came from.
    // A secret added to the payload belongs in this list as well.
    const std::vector<std::string> secrets = {"env-dev-token-1", "fa-token-2",   "fb-token-3",
                                              "hdr-token-4",     "bearer-5",     "url-pw-6",
                                              "env-dev-key-7",   "prod-token-8", "prod-key-9"};
    tolvo::testkit::EchoServer server;
    TempDir dir;
    // Kept after the export because AnImportGivesEachBackToItsScope measures the import against
    // it.
    json payload;
};

TEST_F(ScopedSecrets, NoFileHoldsOneAndDotEnvNamesEachByItsScope) {
    const std::string dotEnv = tolvo::testkit::dotEnvHoldingEvery(dir.path(), secrets);
    // Every name is one a CI secret store and a shell take; none holds ":".
    const std::regex ciName("[A-Z][A-Z0-9_]*");
    std::istringstream lines(dotEnv);
    for (std::string line; std::getline(lines, line);) {
        // For TOKEN=x this takes TOKEN. A line without "=" is taken whole, since find gives npos,
        // so a blank line or a comment in .env fails the match below.
        const std::string name = line.substr(0, line.find('='));
        EXPECT_TRUE(std::regex_match(name, ciName)) << line;
    }
    const std::string sample = readFile(dir.file(".env.sample"));
    // Each expected text ends in "=" and a line break, which shows that the sample gives the name
    // and no value. The names also show how keys are turned into capitals: apiKey becomes API_KEY
    // and bearerToken becomes BEARER_TOKEN.
    for (const char* line :
         {"# environment \"Dev\": variable token\nENV_401__TOKEN=\n", "ENV_401__API_KEY=\n", "ENV_402__TOKEN=\n",
          "FOLDER_201__TOKEN=\n", "FOLDER_202__TOKEN=\n", "REQUEST_303__HEADER__TOKEN=\n",
          "REQUEST_303__AUTH__BEARER_TOKEN=\n", "REQUEST_304__URL__PASSWORD=\n"})
        EXPECT_NE(sample.find(line), std::string::npos) << line << "\n" << sample;
    // Only the password gives way to a placeholder; the user ann stays readable, and the "@" right
    // after the braces shows that nothing of the password is left behind it.
    EXPECT_NE(readFile(dir.file("shop/GET_password.yaml")).find("url: http://ann:{{REQUEST_304__URL__PASSWORD}}@"),
              std::string::npos)
        << readFile(dir.file("shop/GET_password.yaml"));
}

TEST_F(ScopedSecrets, EveryRunSendsEachSecretOnlyWhereItsScopeReaches) {
    for (const auto& args : bothRuns("Dev")) {
        auto seen = run(args);
        // Fatal on purpose: operator[] on the map below adds an empty record for a path that was
        // not requested, so a run that fell short is stopped here with a clearer message.
        ASSERT_EQ(seen.size(), 4u) << args[0];
        // The environment's secret and its secret by name at the collection's root; each folder's
        // own token below it, over the environment's.
        EXPECT_EQ(seen["/r1"].header("X-Token"), "env-dev-token-1") << args[0];
        EXPECT_EQ(seen["/r1"].header("X-Key"), "env-dev-key-7") << args[0];
        EXPECT_EQ(seen["/r2"].header("X-Token"), "fa-token-2") << args[0];
        EXPECT_EQ(seen["/r3"].header("X-Token"), "fb-token-3") << args[0];
        // A header row named token and a bearer token of one request are two secrets.
        EXPECT_EQ(seen["/r3"].header("token"), "hdr-token-4") << args[0];
        EXPECT_EQ(seen["/r3"].header("Authorization"), "Bearer bearer-5") << args[0];
        // Request 304 has no auth setting of its own and its collection has "none", so this header
        // can only come from the user and password in the URL, sent as HTTP Basic.
        EXPECT_EQ(seen["/r4"].header("Authorization"), "Basic " + tolvo::common::base64Encode("ann:url-pw-6"))
            << args[0];
    }
    // A run of the other environment sends its own values and never the first one's secrets.
    for (const auto& args : bothRuns("Prod")) {
        auto seen = run(args);
        ASSERT_EQ(seen.size(), 4u) << args[0];
        EXPECT_EQ(seen["/r1"].header("X-Token"), "prod-token-8") << args[0];
        EXPECT_EQ(seen["/r1"].header("X-Key"), "prod-key-9") << args[0];
        // The same value as under Dev: a folder's token goes over the environment's, whichever
        // environment is chosen.
        EXPECT_EQ(seen["/r2"].header("X-Token"), "fa-token-2") << args[0];
        for (const auto& [path, r] : seen)
            for (const auto& [name, value] : r.headers)
                EXPECT_EQ(value.find("env-dev"), std::string::npos) << path << " " << name << ": " << value;
    }
}

// A CI job has no .env: it sets each secret by the name .env gives it, and that one goes only
// where its scope reaches, as --var or as TOLVO_VAR_<name>.
TEST_F(ScopedSecrets, ACiJobSetsEachSecretByItsName) {
    // With the file gone, the values can come only from the process environment or from --var.
    std::filesystem::remove(dir.file(".env"));
    std::map<std::string, std::optional<std::string>> env = {{"TOLVO_VAR_ENV_401__TOKEN", "ci-env"},
                                                             {"TOLVO_VAR_ENV_401__API_KEY", "ci-key"},
                                                             {"TOLVO_VAR_FOLDER_202__TOKEN", "ci-beta"},
                                                             {"TOLVO_VAR_REQUEST_303__HEADER__TOKEN", "ci-header"},
                                                             {"TOLVO_VAR_REQUEST_303__AUTH__BEARER_TOKEN", "ci-bearer"},
                                                             {"TOLVO_VAR_REQUEST_304__URL__PASSWORD", "ci-pw"}};
    for (auto args : bothRuns("Dev")) {
        // Options have to stand before the directory, so for the directory run the pair goes in
        // one place before the end: --env Dev --var FOLDER_201__TOKEN=ci-alpha <dir>. The preset
        // run takes it at the very end. FOLDER_201__TOKEN is left out of env above, so ci-alpha
        // can only arrive this way.
        args.insert(args.end() - (args[0] == "run" ? 0 : 1), {"--var", "FOLDER_201__TOKEN=ci-alpha"});
        auto seen = run(args, env);
        ASSERT_EQ(seen.size(), 4u) << args[0];
        EXPECT_EQ(seen["/r1"].header("X-Token"), "ci-env") << args[0];
        EXPECT_EQ(seen["/r1"].header("X-Key"), "ci-key") << args[0];
        EXPECT_EQ(seen["/r2"].header("X-Token"), "ci-alpha") << args[0];
        EXPECT_EQ(seen["/r3"].header("X-Token"), "ci-beta") << args[0];
        EXPECT_EQ(seen["/r3"].header("token"), "ci-header") << args[0];
        EXPECT_EQ(seen["/r3"].header("Authorization"), "Bearer ci-bearer") << args[0];
        EXPECT_EQ(seen["/r4"].header("Authorization"), "Basic " + tolvo::common::base64Encode("ann:ci-pw")) << args[0];
    }
    // Without it the run names what to set and sends nothing in its place.
    const auto missing = cliWithEnv({"--format", "ndjson", "--env", "Dev", dir.file("shop").string()});
    EXPECT_EQ(missing.exitCode, 1);
    // The whole placeholder is looked for, braces included, so the name in the output is the one
    // to set.
    EXPECT_NE(missing.out.find("{{REQUEST_303__AUTH__BEARER_TOKEN}}"), std::string::npos) << missing.out;
}

// A .env that an earlier version wrote (keys alone, or qualified by environment file or
// collection directory) still runs: each secret row finds its value there.
TEST_F(ScopedSecrets, ADotEnvOfAnEarlierVersionStillRuns) {
    // Replaces the .env of the export. The request's own secrets keep their scoped names, while
    // token and apiKey stand alone and shop:token is qualified by the collection's directory.
    tolvo::testkit::writeFile(dir.file(".env"),
                              "token=old-plain\napiKey=old-key\nshop:token=old-shop\n"
                              "REQUEST_303__HEADER__TOKEN=h\nREQUEST_303__AUTH__BEARER_TOKEN=b\n"
                              "REQUEST_304__URL__PASSWORD=p\n");
    for (const auto& args : bothRuns("Dev")) {
        auto seen = run(args);
        ASSERT_EQ(seen.size(), 4u) << args[0];
        EXPECT_EQ(seen["/r1"].header("X-Token"), "old-plain") << args[0];
        EXPECT_EQ(seen["/r1"].header("X-Key"), "old-key") << args[0];
        // Alpha's token is found under shop:token, not under the plain token that the
        // environment's row takes for /r1.
        EXPECT_EQ(seen["/r2"].header("X-Token"), "old-shop") << args[0];
    }
}

// Imports the directory with its .env still in place and compares each folder, request,
// environment and collection with the payload as a whole, so a secret that came back empty, under
// another owner or without its mark would show.
TEST_F(ScopedSecrets, AnImportGivesEachBackToItsScope) {
    const auto imported = convert_tests::cli({"git-import", dir.path().string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // The key is type and id together, so entities of different types could share an id without
    // one replacing the other.
    std::map<std::pair<std::string, std::int64_t>, json> back;
    for (const auto& line : convert_tests::streamLines(imported.out))
        if (line.contains("data")) back[{line["type"], line["id"]}] = line["data"];
    for (const auto& [list, type] : {std::pair{"folders", "folder"}, std::pair{"requests", "request"},
                                     std::pair{"environments", "environment"}, std::pair{"collections", "collection"}})
        for (const auto& entity : payload[list]) {
            const std::pair<std::string, std::int64_t> key(type, entity["id"]);
            // An entity the import did not give back makes operator[] add a null, which is unequal
            // to the payload's object, so it is reported as a difference like any other.
            EXPECT_EQ(back[key], entity) << type << " " << entity["name"];
        }
}

}  // namespace
