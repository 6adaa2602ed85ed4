/*
 * Runs the command line end to end: tests write a directory of request, folder, environment and
 * preset files, call cli with flags, and check the exit code, both output streams and, where a
 * server runs, the requests that reached it. The run and inspect tests share a fixture whose files
 * point at a loopback server, and they overwrite single files to set up a case. Exit codes carry
 * the main distinction: 0 for success, 1 for a run with a failed request or an inspection with
 * secrets still needed, 2 for input that stops the command before anything is sent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/loopback_server.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "tolvo-cli/tests/convert/cli_run.h"
#include "tolvo-cli/tests/preset/sync_fixture.h"

namespace {

using convert_tests::cli;
using tolvo::testkit::TempDir;

// GoogleTest builds a new fixture object for each test, so files overwritten in one test and
// requests recorded in it do not reach the next.
class PresetRun : public ::testing::Test {
protected:
    // The server has to start first, because its base URL is handed to the writer of the
    // directory.
    void SetUp() override {
        server.start();
        preset_tests::writeSyncDirectory(root, server.baseUrl());
        preset = (root.path() / "tolvo/shop/runners/smoke.runner.yaml").string();
        dir = (root.path() / "tolvo").string();
    }

    // requests() adds up over all cli calls of one test, so a test that calls cli more than once
    // must count from what was there before.
    tolvo::testkit::EchoServer server;
    TempDir root;
    std::string preset, dir;
};

TEST_F(PresetRun, RunsThePresetWithInheritedAuthAndJUnitReport) {
    // The environment is named as the user calls it; its file is environments/staging.yaml.
    const auto r =
        cli({"run", "--preset", preset, "--dir", dir, "--env", "Staging", "--var", "token=abc", "--format", "junit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 and find against npos are used throughout: the first asks whether the
    // text starts so, the second whether it occurs at all.
    EXPECT_EQ(r.err.find("TOLVO-W001"), std::string::npos) << "{{region}} has the environment's value: " << r.err;
    EXPECT_EQ(r.out.rfind("<?xml", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("</testsuites>"), std::string::npos);
    EXPECT_NE(r.err.find("[tolvo]   [1/3] GET    Health"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[tolvo] Summary: 3 passed, 0 failed"), std::string::npos);
    const auto seen = server.requests();
    // Stops the test if the count is off, since the lines below index three requests. They also
    // fix the order of sending: the health request comes first.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].path, "/health");
    // The token is given by --var alone, and the header shows it filled into the auth that the
    // request inherits.
    EXPECT_EQ(seen[1].header("Authorization"), "Bearer abc");
    EXPECT_EQ(seen[1].header("X-Region"), "eu");
    EXPECT_EQ(seen[2].body, R"({"name":"ann"})");
    // Runs name the program as its --version does.
    const auto version = cli({"--version"}).out;
    // The check must come before the substr below, which throws on a text shorter than ten
    // characters.
    ASSERT_EQ(version.rfind("tolvo-cli ", 0), 0u) << version;
    // "tolvo-cli " is 10 characters and the last one is the newline: for "tolvo-cli 1.2.3\n", 16
    // long, this takes 16 - 11 = 5 characters from position 10, which is "1.2.3".
    const std::string number = version.substr(10, version.size() - 11);
    for (const auto& request : seen) EXPECT_EQ(request.header("User-Agent"), "Tolvo-CLI/" + number) << request.path;
}

// A reference that any scope of the run holds a value for (the environment, a folder above the
// request, the request's own variables, --var) is no unresolved variable: no warning, and the
// value goes out.
TEST_F(PresetRun, AReferenceAScopeOfTheRunHoldsIsNotWarnedOf) {
    // Ends in a newline and holds no variables key, so a variables block can be appended at the
    // top level. Its folderId 10 leads to the Users folder, whose parentFolderId 11 leads to API.
    const std::string request =
        "# Tolvo Request\n\nid: \"100\"\nversion: 1\nname: List users\nmethod: GET\nurl: '{{base}}/users'\n"
        "folderId: \"10\"\nheaders:\n    - id: \"h1\"\n      key: X-Region\n      value: '{{region}}'\n"
        "      isEnabled: true\n      isSecret: false\n      order: 0\n"
        "bodyType: none\nbodyContentType: \"\"\nbodyData: \"\"\nauthType: inherit\nisAuthOverridden: false\n";
    // The % marks where holding puts the value. The text must have exactly this one, as the first
    // % found is the one replaced.
    const std::string regionVariable =
        "variables:\n    - id: \"r1\"\n      key: region\n      value: %\n      order: 0\n      enabled: true\n";
    const auto holding = [&](const std::string& value) {
        std::string v = regionVariable;
        return v.replace(v.find('%'), 1, value);
    };
    // This folder has no auth of its own, so an inheriting request passes through it to the bearer
    // auth of the API folder.
    const std::string users =
        "# Tolvo Folder\n\nid: \"10\"\nversion: 1\nname: Users\nparentCollectionId: \"0\"\nparentFolderId: \"11\"\n"
        "authType: none\nisAuthOverridden: false\nauthConfigData: \"\"\n";
    const std::string api =
        "# Tolvo Folder\n\nid: \"11\"\nversion: 1\nname: API\nparentCollectionId: \"1\"\nauthType: bearer\n"
        "isAuthOverridden: true\nauthConfigData: '{\"bearerToken\":\"{{token}}\"}'\n";
    // One row puts a value for region in a single scope; scope is just the label printed when the
    // row fails.
    struct Case {
        const char* scope;
        std::string requestFile, usersFolder, apiFolder;
        std::vector<std::string> flags;
        std::string sent;
    };
    // The values differ from row to row, so the header that arrives tells which scope supplied it.
    // Rows without --env leave the environment's "eu" out of play, and the first one also shows
    // that the name is matched without regard to case.
    const Case cases[] = {
        {"the environment, named in another case than its file", request, users, api, {"--env", "STAGING"}, "eu"},
        {"the folder the request lies in", request, users + holding("in-users"), api, {}, "in-users"},
        {"a folder above that one", request, users, api + holding("in-api"), {}, "in-api"},
        {"the request's own variables", request + holding("own"), users, api, {}, "own"},
        {"--var", request, users, api, {"--var", "region=given"}, "given"},
    };
    root.write("tolvo/shop/runners/p.runner.yaml", "id: \"9\"\nversion: 1\nname: p\nselectedRequestIds: [\"100\"]\n");
    const std::string file = (root.path() / "tolvo/shop/runners/p.runner.yaml").string();
    for (const auto& c : cases) {
        // All three files are written again in each round, also the unchanged ones; otherwise the
        // variables block of the round before would stay and supply region in its place.
        root.write("tolvo/shop/api/users/GET_list-users.yaml", c.requestFile);
        root.write("tolvo/shop/api/users/folder.yaml", c.usersFolder);
        root.write("tolvo/shop/api/folder.yaml", c.apiFolder);
        std::vector<std::string> args = {"run",   "--preset",  file,       "--dir", dir,
                                         "--var", "token=abc", "--format", "ndjson"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        // The server keeps the requests of earlier rounds, so this round is measured as one more
        // than the count before it.
        const std::size_t before = server.requests().size();
        const auto r = cli(args);
        EXPECT_EQ(r.exitCode, 0) << c.scope << ": " << r.err;
        EXPECT_EQ(r.err.find("TOLVO-W001"), std::string::npos) << c.scope << ": " << r.err;
        const auto seen = server.requests();
        // Must hold before back() is read: with nothing sent, back() would be the request of an
        // earlier round, or undefined on an empty list.
        ASSERT_EQ(seen.size(), before + 1) << c.scope;
        EXPECT_EQ(seen.back().header("X-Region"), c.sent) << c.scope;
    }
}

TEST_F(PresetRun, WarningsAndFailuresOfThePreset) {
    // Request 100 is in the directory and 999 is not, which gives the "1 of 2 found" below.
    root.write("tolvo/shop/runners/p.runner.yaml",
               "id: \"9\"\nversion: 1\nname: p\nselectedRequestIds: [\"100\", \"999\"]\n");
    const std::string file = (root.path() / "tolvo/shop/runners/p.runner.yaml").string();
    auto r = cli({"run", "--preset", file, "--dir", dir, "--format", "ndjson"});
    // A preset that names a request the directory lacks runs none of them, rather than passing
    // with fewer.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // The missing ID is reported twice on stderr: as a warning for the single reference, then as
    // the error that ends the command.
    EXPECT_NE(r.err.find("  ⚠ TOLVO-W002: Missing request: preset references ID \"999\"\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("✗ TOLVO-E005: Missing requests: the preset references request IDs that do not exist in "
                         "directory: \"999\" (1 of 2 found)\n"),
              std::string::npos)
        << r.err;
    // Stdout stays empty even with ndjson asked for, so a reader of the stream sees no partial
    // result.
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(server.requests().empty());

    // Same path as before, so file still names the preset, which now selects the existing request
    // alone.
    root.write("tolvo/shop/runners/p.runner.yaml", "id: \"9\"\nversion: 1\nname: p\nselectedRequestIds: [\"100\"]\n");
    r = cli({"run", "--preset", file, "--dir", dir, "--format", "ndjson"});
    // No --env and no --var are given, so region has no value in any scope. It is a warning and
    // not an error: the run goes on and the request itself fails, hence exit code 1 and not 2.
    EXPECT_NE(
        r.err.find("⚠ TOLVO-W001: Unresolved variable {{region}} in request 0 (List users) header \"X-Region\"\n"),
        std::string::npos)
        << r.err;
    // Without values the request is not sent: its result names what it lacks.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto lines = convert_tests::streamLines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    // Both names are listed although the warning above is about region: token comes in through the
    // inherited bearer auth. With two names the message says "variables"; with one, as in the
    // script test below, "variable".
    EXPECT_EQ(lines[0]["error"].get<std::string>().rfind("unresolved variables {{region}}, {{token}}: ", 0), 0u)
        << lines[0].dump();
    EXPECT_TRUE(server.requests().empty());

    // Compared in full, as the message also has to list the environments that do exist.
    r = cli({"run", "--preset", preset, "--dir", dir, "--env", "qa"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "✗ TOLVO-E006: Environment not found: \"qa\" — available: production, staging\n");
}

// A variable that a script of the run sets before the request is built is no unresolved variable:
// the run warns of none, and the request goes out with the value the script gave.
TEST_F(PresetRun, AVariableAScriptSetsBeforeTheSendIsNotWarnedOf) {
    // Two headers tell the cases apart: region is set by the prescript, while zone is set by
    // nothing. The script's value exists only once the run is under way, so the warning has to
    // take account of what the script will set.
    root.write("tolvo/shop/api/users/GET_list-users.yaml",
               "# Tolvo Request\n\nid: \"100\"\nversion: 1\nname: List users\nmethod: GET\nurl: '{{base}}/users'\n"
               "folderId: \"10\"\nheaders:\n    - id: \"h1\"\n      key: X-Region\n      value: '{{region}}'\n"
               "      isEnabled: true\n      isSecret: false\n      order: 0\n    - id: \"h2\"\n      key: X-Zone\n"
               "      value: '{{zone}}'\n      isEnabled: true\n      isSecret: false\n      order: 1\n"
               "prescript: \"lumo.variables.set('region', 'ap')\"\n"
               "bodyType: none\nbodyContentType: \"\"\nbodyData: \"\"\nauthType: inherit\nisAuthOverridden: false\n");
    root.write("tolvo/shop/runners/p.runner.yaml", "id: \"9\"\nversion: 1\nname: p\nselectedRequestIds: [\"100\"]\n");
    // The token is given so that zone is the one name left without a value.
    auto r = cli({"run", "--preset", (root.path() / "tolvo/shop/runners/p.runner.yaml").string(), "--dir", dir, "--var",
                  "token=abc", "--format", "ndjson"});
    EXPECT_EQ(r.err.find("{{region}}"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("⚠ TOLVO-W001: Unresolved variable {{zone}} in request 0 (List users) header \"X-Zone\"\n"),
              std::string::npos)
        << "a name no script sets is still warned of: " << r.err;
    // The request is not sent while {{zone}} has no value; {{region}}, which the script set, is
    // not what it lacks.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(
        convert_tests::streamLines(r.out).at(0)["error"].get<std::string>().rfind("unresolved variable {{zone}}: ", 0),
        0u)
        << r.out;
    EXPECT_TRUE(server.requests().empty());
    // The same run with zone given as well: now both headers can be filled, and the request goes
    // out.
    r = cli({"run", "--preset", (root.path() / "tolvo/shop/runners/p.runner.yaml").string(), "--dir", dir, "--var",
             "token=abc", "--var", "zone=z1", "--format", "ndjson"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto seen = server.requests();
    // The count covers both runs, so it also confirms that the first one sent nothing.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("X-Region"), "ap");
    EXPECT_EQ(seen[0].header("X-Zone"), "z1");
}

// The suite's .env is read like every other file of it: a link out of the directory is refused.
TEST_F(PresetRun, ASecretsFileLinkedFromOutsideIsRefused) {
    // A second temporary directory, so that the link's target does not lie under root.
    TempDir outside;
    std::filesystem::create_symlink(outside.write(".env", "token=stolen\n"), root.path() / "tolvo/.env");
    const auto r = cli({"run", "--preset", preset, "--dir", dir, "--env", "staging"});
    EXPECT_EQ(r.exitCode, 2);
    // The whole scan fails with exit code 2; the link is not skipped with the run going on without
    // it.
    EXPECT_EQ(r.err.rfind("✗ TOLVO-E003: Error scanning directory: error reading .env: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("outside the collection directory"), std::string::npos) << r.err;
    EXPECT_TRUE(server.requests().empty());
}

// Needs no fixture: these calls end at the flags, before a directory or server matters.
TEST(RunCommand, FlagProblemsExitTwoWithTheUsage) {
    // first is the start of stderr, not all of it: the flag list follows. The row "novalue" fails
    // for want of an "=", and an unknown --nope is reported with one dash.
    const struct {
        std::vector<std::string> args;
        std::string first;
    } cases[] = {
        {{"run"},
         "Error: either --preset or --file flag is required\nUsage: tolvo-cli run --preset <file> --dir <dir> "
         "[flags]\n"},
        {{"run", "--preset", "p", "--file", "f", "--dir", "d"}, "Error: use --file or --preset, not both\n"},
        {{"run", "--preset", "p"}, "Error: --dir flag is required when using --preset\n"},
        {{"run", "--var", "novalue"},
         "invalid value \"novalue\" for flag -var: invalid --var format \"novalue\", expected key=value\n"},
        {{"run", "--nope"}, "flag provided but not defined: -nope\nUsage: tolvo-cli run"},
    };
    for (const auto& c : cases) {
        const auto r = cli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.first;
        EXPECT_EQ(r.err.rfind(c.first, 0), 0u) << r.err;
        // The usage goes to stderr together with the error, which leaves stdout empty for scripts
        // that read it.
        EXPECT_NE(r.err.find("\n\nFlags:\n"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    // Asking for help is no error, so the code is 0, yet the text still goes to stderr.
    const auto help = cli({"run", "-h"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(
        help.err.find("       tolvo-cli run --file <request.yaml> [--env <env.yaml>] [flags]\n\nInput: with --preset"),
        std::string::npos)
        << help.err;
    EXPECT_NE(help.err.find("\n\nFlags:\n"), std::string::npos) << help.err;
}

// With --file the request stands alone: the folders above it add no auth, so its inherited bearer
// token is not sent and no token has to be given.
TEST_F(PresetRun, SingleFileRunsWithoutAuthAndWithTheEnvironmentFile) {
    const std::string file = (root.path() / "tolvo/shop/api/users/GET_list-users.yaml").string();
    // The base variable has the type secret and still has to resolve, or the request would have no
    // server to go to. region is "us" here so that the "ap" from --var can be seen to win.
    root.write(
        "env.yaml",
        "id: \"3\"\nversion: 1\nname: e\nvariables:\n    - key: base\n      value: " + server.baseUrl() +
            "\n      type: secret\n      enabled: true\n    - key: region\n      value: us\n      enabled: true\n");
    // Nothing creates the directory "ignored"; exit code 0 shows that --dir has no effect beside
    // --file.
    auto r = cli({"run", "--file", file, "--dir", "ignored", "--env", (root.path() / "env.yaml").string(), "--var",
                  "region=ap", "--format", "ndjson"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "");
    EXPECT_EQ(server.requests()[0].header("X-Region"), "ap") << "--var wins over the environment";

    // The URL is written out in full, so this run needs no environment. A missing method is just
    // warned of, and the request is sent as GET.
    root.write("GET_nomethod.yaml", "id: \"4\"\nversion: 1\nname: nm\nurl: " + server.baseUrl() + "/x\n");
    r = cli({"run", "--file", (root.path() / "GET_nomethod.yaml").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.rfind("⚠ Request \"nm\" has no HTTP method — defaulting to GET.\n", 0), 0u) << r.err;

    // Unlike the method, the URL has no default, so the command stops with exit code 2.
    root.write("GET_nourl.yaml", "id: \"5\"\nversion: 1\nname: nu\nmethod: GET\n");
    r = cli({"run", "--file", (root.path() / "GET_nourl.yaml").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "✗ request[0]: 'url' is required\n");
    // With --file, --env takes a path and not an environment's name: "staging" is read as a file
    // and fails, though the preset runs above accept it as a name.
    r = cli({"run", "--file", file, "--env", "staging"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.rfind("Error reading environment file: read staging: ", 0), 0u) << r.err;
    r = cli({"run", "--file", (root.path() / "none.yaml").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.rfind("Error reading request file: read ", 0), 0u) << r.err;
}

// The exit code is meant for a pipeline: 1 while a secret still lacks a value, 0 once all are
// given, 2 when the input cannot be read or a flag is missing.
TEST_F(PresetRun, InspectExitsOneWhileSecretsAreNeeded) {
    auto r = cli({"inspect", "--preset", preset, "--dir", dir, "--env", "Staging"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The environment's secret, under the name that says whose it is.
    EXPECT_NE(r.out.find("CI Secrets Required:\n  ENV_7__TOKEN\n"), std::string::npos) << r.out;
    // Takes the variables out of the environment, and the next call names none, so the folder's
    // token is what remains to be listed.
    root.write("tolvo/environments/staging.yaml", "id: \"7\"\nversion: 1\nname: Staging\nvariables: []\n");
    // The users' requests send the API folder's bearer {{token}}: it is needed until it is given.
    r = cli({"inspect", "--preset", preset, "--dir", dir, "--format", "json", "--var", "region=eu"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The whole array is compared, so a further name in it, such as region, would fail the test.
    EXPECT_EQ(nlohmann::json::parse(r.out)["ciSecrets"], nlohmann::json::array({"token"})) << r.out;
    // Differs from the call before by --var token=t alone, which is what turns exit code 1 into 0.
    r = cli(
        {"inspect", "--preset", preset, "--dir", dir, "--format", "json", "--var", "region=eu", "--var", "token=t"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["preset"]["name"], "smoke");

    // Just the start of each message is compared, since what follows is the usage text or the
    // detail of a failed read.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } failures[] = {
        {{"inspect", "--preset", preset},
         "Error: both --preset and --dir flags are required\nUsage: tolvo-cli inspect"},
        {{"inspect", "--preset", dir + "/none.runner.yaml", "--dir", dir}, "✗ TOLVO-E002: Invalid preset YAML: read "},
        {{"inspect", "--preset", preset, "--dir", dir + "/nowhere"}, "✗ TOLVO-E003: Error scanning directory: "},
    };
    for (const auto& c : failures) {
        r = cli(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
}

}  // namespace

namespace {

// Sends nothing, so it needs no server, and the base URLs can be hosts that do not exist.
TEST(ExportCurlFile, ReadsTheRequestFileAndResolvesFromTheEnvironment) {
    TempDir root;
    preset_tests::writeSyncDirectory(root, "https://api.test");
    // base has another host than the directory was written with, so the host in the output shows
    // where the value came from. region is there but not enabled, which must count as having no
    // value.
    root.write("env.yaml",
               "id: \"3\"\nversion: 1\nname: e\nvariables:\n    - key: base\n      value: https://env.test\n"
               "      enabled: true\n    - key: region\n      value: us\n      enabled: false\n");
    const auto r = cli({"export-curl", "--file", (root.path() / "tolvo/shop/api/users/GET_list-users.yaml").string(),
                        "--env", (root.path() / "env.yaml").string()});
    // Ends the test on a failure, as parsing an empty stdout as JSON would throw.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string curl = nlohmann::json::parse(r.out)["curl"];
    EXPECT_NE(curl.find("https://env.test/users"), std::string::npos) << curl;
    // An unresolved name does not fail the export, unlike a send: the reference stays in the
    // command as it was written.
    EXPECT_NE(curl.find("{{region}}"), std::string::npos) << curl;
    // An unreadable file gives the same code and message start as run --file does.
    const auto missing = cli({"export-curl", "--file", (root.path() / "none.yaml").string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err.rfind("Error reading request file: read ", 0), 0u);
}

}  // namespace
