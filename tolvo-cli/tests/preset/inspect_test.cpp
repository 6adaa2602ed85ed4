/*
 * Checks what inspect reports about a preset: where each variable comes from, which ones a CI job
 * must supply, and how that looks as terminal text and as JSON. Each test writes a directory of
 * YAML files into its own temporary folder, reads the preset, scans the directory and passes both
 * to inspect::Run. The files must be written before that, since the result reflects what was read;
 * a test that changes a file afterwards reads and scans again.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "internal/gitfs/entity_reader.h"
#include "internal/inspect/inspect.h"
#include "internal/preset/scan.h"
#include "testing/temp_dir.h"
#include "tolvo-cli/tests/preset/sync_fixture.h"

namespace {

using namespace tolvo::cli;
using tolvo::testkit::TempDir;

// The fixture with the health check's URL on an undefined {{host}}.
void writeWithHost(const TempDir& root) {
    preset_tests::writeSyncDirectory(root, "http://h");
    // Written after the fixture so that it takes the place of the fixture's file. The single
    // quotes are needed because YAML would read a bare {{host}} as a nested mapping.
    root.write("tolvo/shop/GET_health.yaml",
               "id: \"102\"\nversion: 1\nname: Health\nmethod: GET\n"
               "url: '{{host}}/health'\ncollectionId: \"1\"\n");
}

// One inspection seen three ways, so that a test can compare the data, the terminal text and the
// JSON without running it again.
struct Inspected {
    inspect::InspectResult result;
    std::string terminal;
    nlohmann::json json;
};

// The preset path is relative to the temporary folder, while the scan covers its tolvo folder. Any
// environment name is passed on as it stands, even one that does not exist.
Inspected inspectSmoke(const TempDir& root, const std::string& env, std::map<std::string, std::string> vars = {},
                       const char* preset = "tolvo/shop/runners/smoke.runner.yaml") {
    auto p = gitfs::ReadRunnerPreset((root.path() / preset).string());
    auto dir = preset::ScanDirectory((root.path() / "tolvo").string());
    EXPECT_TRUE(p && dir);
    auto r = inspect::Run(*p, *dir, env, "./smoke.runner.yaml", vars);
    // std::get throws when the run returned its other alternative, so a failed inspection fails
    // the test here instead of giving an empty result.
    Inspected out{std::get<inspect::InspectResult>(r), {}, {}};
    std::ostringstream t, j;
    inspect::FormatTerminal(t, out.result);
    inspect::FormatJSON(j, out.result);
    out.terminal = t.str();
    // parse throws on malformed text, so each call also checks that the JSON output is well
    // formed.
    out.json = nlohmann::json::parse(j.str());
    return out;
}

TEST(Inspect, ReportsVariablesSourcesAndSecrets) {
    TempDir root;
    writeWithHost(root);
    const auto i = inspectSmoke(root, "Staging");
    // The environment's secret under the name that says whose it is.
    EXPECT_EQ(i.result.ciSecrets, (std::vector<std::string>{"ENV_7__TOKEN", "host"}));
    // Only the first line is cut out and compared whole, which pins the number of dashes after the
    // name.
    EXPECT_EQ(i.terminal.substr(0, i.terminal.find('\n')), "╭─ Preset: smoke ──────────────────────────────────────╮");
    // Most entries end with their newline, so padding and anything added at the end of a row count
    // too. In the last one the shell variable is the secret's name in capitals: host is passed as
    // $HOST.
    for (const char* line : {"│  Requests:    3 (sequential, 0.0s delay)              │\n",
                             "│  Environment: Staging (2 variables)                   │\n",
                             "│  Scripts:     0 pre-request, 0 post-request           │\n",
                             "  KEY                  SOURCE          TYPE       STATUS\n",
                             "  base                 collection      default    ✓ resolved\n",
                             "  host                 unresolved      unknown    ✗ unresolved\n",
                             "  token                environment     secret     ✗ needs CI secret\n",
                             "CI Secrets Required:\n  ENV_7__TOKEN\n  host\n\n"
                             "  ℹ Add these as secrets in your CI provider, then pass via --var:\n"
                             "    --var ENV_7__TOKEN=$ENV_7__TOKEN --var host=$HOST\n"}) {
        EXPECT_NE(i.terminal.find(line), std::string::npos) << line << i.terminal;
    }
    EXPECT_EQ(i.terminal.find("Auth:"), std::string::npos);
    EXPECT_EQ(i.json["environment"]["file"], "./environments/staging.yaml");
    EXPECT_EQ(i.json["preset"].contains("parallelLimit"), false);
    // The JSON is const here, so operator[] cannot add a missing key: the empty list has to be
    // present and written as null, not left out.
    EXPECT_EQ(i.json["warnings"], nullptr);
    EXPECT_EQ(i.json["requests"].size(), 3u);
}

// The collection's "base" goes out in place of the selected environment's: inspect says the
// environment's value is hidden, as a run warns.
TEST(Inspect, ACollectionVariableThatHidesTheEnvironmentsIsListedSo) {
    TempDir root;
    writeWithHost(root);
    // Dev defines base, which the collection defines as well. That shared name is what makes the
    // environment's value hidden.
    root.write(
        "tolvo/environments/dev.yaml",
        "# Tolvo Environment\n\nid: \"9\"\nversion: 1\nname: Dev\nvariables:\n"
        "    - id: \"91\"\n      key: base\n      value: http://dev\n      type: default\n      enabled: true\n");
    const auto i = inspectSmoke(root, "Dev");
    EXPECT_NE(
        i.terminal.find("  base                 collection      default    ✓ resolved (the environment's value is "
                        "hidden)\n"),
        std::string::npos)
        << i.terminal;
    // value() gives an empty string for an entry without the "hidden" key, so the flag is set only
    // by a base entry that names the environment.
    bool listed = false;
    for (const auto& v : i.json["variables"])
        if (v["key"] == "base") listed = v.value("hidden", "") == "environment";
    EXPECT_TRUE(listed) << i.json.dump();
    // Where the environment has no such name, nothing is hidden.
    const auto staging = inspectSmoke(root, "Staging");
    // The newline straight after "resolved" is the point of this check: with the note about a
    // hidden value the text would not match.
    EXPECT_NE(staging.terminal.find("  base                 collection      default    ✓ resolved\n"),
              std::string::npos);
}

TEST(Inspect, OverridesResolveAndEmptyListsAreNull) {
    TempDir root;
    writeWithHost(root);
    // No environment is called "nope", yet the inspection still succeeds and just has no
    // environment. The values given for host and token cover both secrets that the first test
    // required.
    const auto i = inspectSmoke(root, "nope", {{"host", "h"}, {"region", "r"}, {"token", "t"}});
    EXPECT_TRUE(i.result.ciSecrets.empty());
    EXPECT_FALSE(i.result.environment);
    EXPECT_NE(i.terminal.find("  host                 cli-override    default    ✓ resolved (via --var)\n"),
              std::string::npos);
    EXPECT_EQ(i.json["ciSecrets"], nullptr);
    root.write("tolvo/shop/collection.yaml",
               "id: \"1\"\nversion: 1\nname: Shop\nauthType: bearer\n"
               "authConfigData: '{\"bearerToken\":\"{{apiKey}}\"}'\n");
    // A name of 43 characters is the longest that still fits the box: 10 columns for "─ Preset: ",
    // 43 for the name, then a space and one dash make 55, the inner width of the rows checked in
    // the first test.
    root.write("tolvo/shop/runners/p.runner.yaml", std::string("id: \"9\"\nversion: 1\nname: ") + std::string(43, 'n') +
                                                       "\nparallelLimit: 2\nselectedRequestIds: [\"102\", \"999\"]\n");
    // Request 999 does not exist. Inspect still reports on the rest and lists the gap as a
    // warning, whereas building a payload from such a preset fails.
    const auto j = inspectSmoke(root, "", {}, "tolvo/shop/runners/p.runner.yaml");
    EXPECT_EQ(j.terminal.substr(0, j.terminal.find('\n')), "╭─ Preset: " + std::string(43, 'n') + " ─╮");
    EXPECT_NE(j.terminal.find("Auth Dependencies:\n  bearer → {{apiKey}} (unknown)\n"), std::string::npos)
        << j.terminal;
    EXPECT_NE(j.terminal.find("Warnings:\n  TOLVO-W002  Missing request: preset references ID \"999\"\n"),
              std::string::npos);
    // The JSON lists the bare variable name, without the braces that the terminal text shows.
    EXPECT_EQ(j.json["auth"]["dependencies"], nlohmann::json::array({"apiKey"}));
    EXPECT_EQ(j.json["preset"]["parallelLimit"], 2);
}

// What a CI job must give: every variable a request reads (its URL, headers, parameters, body and
// the auth it inherits) that no script of the run sets before it. The suite of the issue: the
// collection's bearer {{collToken}} inherited by every request, a login whose script stores
// {{token}} for the requests after it, and one request that reads {{token}} before the login.
TEST(Inspect, RequiresWhatRequestsReadAndNoScriptSetsBeforeThem) {
    TempDir root;
    root.write(
        "api/collection.yaml",
        "id: \"1\"\nversion: 1\nname: Api\nauthType: bearer\nauthConfigData: '{\"bearerToken\":\"{{collToken}}\"}'\n"
        "variables:\n    - key: baseUrl\n      value: http://h\n      enabled: true\n");
    // The text in extra is appended at the end, so it has to start with a top-level key. The order
    // argument becomes sortOrder, which places the request in the run.
    const auto request = [&](const std::string& file, int id, int order, const std::string& extra) {
        root.write("api/" + file, "id: \"" + std::to_string(id) + "\"\nversion: 1\nname: " + file +
                                      "\nmethod: GET\ncollectionId: \"1\"\nsortOrder: " + std::to_string(order) +
                                      "\nauthType: inherit\n" + extra);
    };
    request("GET_early.yaml", 20, 0,
            "url: '{{baseUrl}}/early'\nheaders:\n    - key: X-Early\n      value: '{{token}}'\n      isEnabled: true\n"
            "    - key: X-Off\n      value: '{{unused}}'\n      isEnabled: false\n");
    request("POST_login.yaml", 21, 1,
            "url: '{{baseUrl}}/login'\npostscript: \"lumo.environment.set('token', lumo.response.json().token)\"\n");
    request("GET_items.yaml", 22, 2,
            "url: '{{baseUrl}}/items?page={{page}}'\nheaders:\n    - key: X-Token\n      value: '{{token}}'\n"
            "      isEnabled: true\nbodyType: raw\nbodyContentType: json\nbodyData:\n    rawJSON: "
            "'{\"q\":\"{{query}}\"}'\n");
    // The ids are listed backwards on purpose. The run has to follow sortOrder: taken in list
    // order, the items request would read {{token}} before the login sets it, and the second half
    // of this test would find token required.
    root.write("api/runners/all.runner.yaml",
               "id: \"9\"\nversion: 1\nname: all\ncollectionId: \"1\"\nselectedRequestIds: [\"22\", \"21\", \"20\"]\n");
    // The environment's token has no value, only the type secret, while page has a plain value.
    // That difference decides which of them a CI job must still give.
    root.write(
        "environments/dev.yaml",
        "id: \"3\"\nversion: 1\nname: dev\nvariables:\n    - key: token\n      type: secret\n      enabled: true\n"
        "    - key: page\n      value: \"1\"\n      type: default\n      enabled: true\n");
    // Reads the preset and scans again on each call, so a preset file rewritten between two calls
    // takes effect. The scan starts at the root because api and environments lie side by side
    // there.
    const auto audit = [&](const std::string& env) {
        auto p = gitfs::ReadRunnerPreset((root.path() / "api/runners/all.runner.yaml").string());
        auto dir = preset::ScanDirectory(root.path().string());
        EXPECT_TRUE(p && dir);
        return std::get<inspect::InspectResult>(inspect::Run(*p, *dir, env, "all.runner.yaml", {}));
    };
    // The fallback text tells a variable that is missing from the report apart from one listed
    // with an empty source.
    const auto sourceOf = [](const inspect::InspectResult& r, const std::string& key) {
        for (const auto& v : r.variables)
            if (v.key == key) return v.source;
        return std::string("(not listed)");
    };
    // {{token}} is read before the login sets it: needed, as are the inherited {{collToken}}, the
    // parameter's {{page}} and the body's {{query}}; the disabled header's {{unused}} is not.
    auto r = audit("");
    // baseUrl is read by every request but is not required, since the collection gives it a value.
    EXPECT_EQ(r.ciSecrets, (std::vector<std::string>{"collToken", "page", "query", "token"}));
    EXPECT_EQ(sourceOf(r, "unused"), "(not listed)");

    // Without the early request the login sets it first: a script's value needs no CI secret,
    // also where the environment keeps it as a secret.
    root.write("api/runners/all.runner.yaml",
               "id: \"9\"\nversion: 1\nname: all\ncollectionId: \"1\"\nselectedRequestIds: [\"22\", \"21\"]\n");
    r = audit("dev");
    // The chosen environment now supplies page, and the login script supplies token. Nothing
    // defines collToken or query, so those two remain.
    EXPECT_EQ(r.ciSecrets, (std::vector<std::string>{"collToken", "query"}));
    EXPECT_EQ(sourceOf(r, "token"), "script");
    EXPECT_EQ(sourceOf(r, "page"), "environment");
    std::ostringstream terminal;
    inspect::FormatTerminal(terminal, r);
    EXPECT_NE(terminal.str().find("  token                script          default    ✓ set by a script\n"),
              std::string::npos)
        << terminal.str();
}

}  // namespace
