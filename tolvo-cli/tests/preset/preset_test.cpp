/*
 * Checks the way from a preset file to the requests a run sends, and the validation of presets and
 * payloads. BuildPayloadFromPreset reads the preset, takes the directory and environment, and
 * returns either a payload or a structured failure; requests may sit in the payload or be loaded
 * one at a time from its request source. The build helper hides that difference, while the tests
 * about the packed form look at the source directly. The budget for packed requests is a setting
 * that outlives a single build, so tests that change it put it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "internal/config/packed_request.h"
#include "internal/preset/payload_builder.h"
#include "internal/preset/scan.h"
#include "internal/preset/validation.h"
#include "testing/temp_dir.h"
#include "tolvo-cli/tests/preset/sync_fixture.h"

namespace {

using namespace tolvo::cli;
using tolvo::testkit::TempDir;

// Holds one build's outcome: a success fills payload and requests, a failure fills the failure
// text. The text written to the error stream is kept in both cases, so warnings can be checked
// next to a failure.
struct Built {
    std::optional<config::InputPayload> payload;
    std::vector<config::Request> requests;  // as the run reads them
    std::string failure;
    std::string err;
};

// Builds from the tolvo folder under root and gathers every request into one list. Loading happens
// before it returns, so later changes to the files do not reach the result.
Built build(const TempDir& root, const std::string& preset, const std::string& env = "",
            std::map<std::string, std::string> vars = {}) {
    std::ostringstream err;
    auto r = preset::BuildPayloadFromPreset((root.path() / preset).string(), (root.path() / "tolvo").string(), env,
                                            vars, err);
    Built b;
    b.err = err.str();
    if (auto* p = std::get_if<config::InputPayload>(&r)) {
        b.payload = *p;
        b.requests = p->requests;
        // The source pointer is optional and is tested before its size is read. A request that
        // cannot be loaded comes back as a string, on which std::get throws and fails the test.
        for (std::size_t i = 0; p->requestSource && i < p->requestSource->size(); ++i)
            b.requests.push_back(std::get<config::Request>(p->requestSource->load(i)));
    } else
        b.failure = std::get<preset::BuildFailure>(r).shown();
    return b;
}

// Keeps order and duplicates, so a comparison of ids checks the run order and that nothing runs
// twice.
std::vector<std::string> ids(const std::vector<config::Request>& requests) {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.id);
    return out;
}

constexpr const char* kSmoke = "tolvo/shop/runners/smoke.runner.yaml";

// The selected and order arguments are pasted in as YAML lists, for example ["100", "999"], so the
// caller writes brackets and quotes. Each call replaces the same p.runner.yaml, which lets a loop
// reuse one directory.
void writePreset(const TempDir& root, const std::string& selected, const std::string& order,
                 const std::string& extra = "") {
    root.write("tolvo/shop/runners/p.runner.yaml",
               "id: \"501\"\nversion: 1\nname: p\ncollectionId: \"1\"\nselectedRequestIds: " + selected +
                   "\nrequestOrder: " + order + "\n" + extra);
}

TEST(PresetPayload, SmokePresetOfAnExportedDirectory) {
    TempDir root;
    preset_tests::writeSyncDirectory(root, "http://h");
    // The environment is asked for in capitals and still found, so its name is matched without
    // regard to case.
    const auto b = build(root, kSmoke, "STAGING", {{"token", "t0k"}, {"extra", "x"}});
    ASSERT_TRUE(b.payload) << b.failure;
    const auto& p = *b.payload;
    EXPECT_EQ(ids(b.requests), (std::vector<std::string>{"102", "100", "101"}));
    // Each scope on its own, ordered at run time as Send orders them: the environment below the
    // collection, what is given from outside over both.
    EXPECT_EQ(p.variables, (std::map<std::string, std::string>{{"base", "http://h"}}));
    // The environment's secret row takes the value given for it (here by its plain name).
    EXPECT_EQ(p.environmentVariables, (std::map<std::string, std::string>{{"region", "eu"}, {"token", "t0k"}}));
    // A value given from outside is listed here even when it also fills an environment secret:
    // token appears in both maps, extra only in this one.
    EXPECT_EQ(p.overrides, (std::map<std::string, std::string>{{"token", "t0k"}, {"extra", "x"}}));
    EXPECT_FALSE(b.requests[0].auth);
    ASSERT_TRUE(b.requests[1].auth) << "a folder's none passes the question to its parent";
    EXPECT_EQ(b.requests[1].auth->type, "bearer");
    // The placeholder is still unexpanded: building the payload does not replace variables,
    // although a value for token was given.
    EXPECT_EQ(b.requests[1].auth->token, "{{token}}");
    EXPECT_EQ(b.requests[1].folderId, "10");
    ASSERT_TRUE(b.requests[2].body);
    EXPECT_EQ(b.requests[2].body->content, R"({"name":"ann"})");
    EXPECT_EQ(b.requests[2].body->contentType, "application/json");
    // The size is asserted first because the next line indexes the list.
    ASSERT_EQ(p.folderScripts.size(), 1u);
    EXPECT_EQ(p.folderScripts[0].folderId, "10");
    EXPECT_EQ(p.mode, "sequential");
    EXPECT_EQ(p.parallelLimit, 5);
    EXPECT_EQ(b.requests[0].timeout, 30);
    EXPECT_EQ(b.err, "");
}

// A CI job gives a preset's secrets as it gives a directory run's: in the directory's .env, as
// TOLVO_VAR_<NAME> (the name as written) or with --var, each winning over the one before and over
// the environment.
// Past the index's budget for packed requests, the payload holds where each request is; the run
// reads the file when it reaches the request, and a file that changed into another request or went
// since fails in its place.
TEST(PresetPayload, PastItsBudgetARunReadsEachRequestWhenItReachesIt) {
    // With a budget of 0 no request is kept packed, so each load has to go to its file. This must
    // be set before the payload is built.
    config::SetPackedRequestBudget(0);
    // A failed ASSERT returns from the test at once. Putting the budget back in a destructor makes
    // sure that the tests after this one still get the normal value.
    const struct Restore {
        ~Restore() { config::SetPackedRequestBudget(config::kPackedRequestBudget); }
    } restore;
    TempDir root;
    preset_tests::writeSyncDirectory(root, "http://h");
    std::ostringstream err;
    auto built =
        preset::BuildPayloadFromPreset((root.path() / kSmoke).string(), (root.path() / "tolvo").string(), "", {}, err);
    ASSERT_TRUE(std::holds_alternative<config::InputPayload>(built));
    const auto& p = std::get<config::InputPayload>(built);
    EXPECT_TRUE(p.requests.empty());
    ASSERT_TRUE(p.requestSource);
    ASSERT_EQ(p.requestSource->size(), 3u);

    const std::string health = "tolvo/shop/GET_health.yaml";
    // The payload already exists at this point. The URL changes but the id stays 102, so load(0)
    // accepts the file and returns the new URL.
    root.write(health,
               "id: \"102\"\nversion: 1\nname: Health\nmethod: GET\nurl: 'http://changed/health'\n"
               "collectionId: \"1\"\nbodyType: none\nauthType: none\nisAuthOverridden: true\n");
    const auto first = p.requestSource->load(0);
    ASSERT_TRUE(std::holds_alternative<config::Request>(first));
    EXPECT_EQ(std::get<config::Request>(first).url, "http://changed/health");
    // The timeout is filled in on a late read as well; the rewritten file does not mention one.
    EXPECT_EQ(std::get<config::Request>(first).timeout, 30);

    // The path is the same, but the file now holds id 999 where 102 is expected. The load has to
    // answer with an error text and not hand over the wrong request.
    root.write(health, "id: \"999\"\nversion: 1\nname: Other\nmethod: GET\nurl: u\n");
    const auto other = p.requestSource->load(0);
    ASSERT_TRUE(std::holds_alternative<std::string>(other));
    EXPECT_NE(std::get<std::string>(other).find("GET_health.yaml: it no longer holds request 102"), std::string::npos)
        << std::get<std::string>(other);

    std::filesystem::remove(root.path() / "tolvo/shop/api/users/GET_list-users.yaml");
    const auto gone = p.requestSource->load(1);
    ASSERT_TRUE(std::holds_alternative<std::string>(gone));
    // Only the start of the message is compared, because what follows depends on the temporary
    // path.
    EXPECT_TRUE(std::get<std::string>(gone).starts_with("error reading ")) << std::get<std::string>(gone);
    // The errors for entries 0 and 1 leave the source usable: entry 2 still loads.
    EXPECT_TRUE(std::holds_alternative<config::Request>(p.requestSource->load(2)));
}

TEST(PresetPayload, VariablesFromDotEnvAndTheProcessEnvironmentAsForADirectoryRun) {
    TempDir root;
    preset_tests::writeSyncDirectory(root, "http://h");
    // "staging:token" limits a value to one environment, while the three plain names apply without
    // that limit.
    root.write("tolvo/.env", "token=from-dot-env\nregion=dot\nbase=http://dot\nstaging:token=per-env\n");
    setenv("TOLVO_VAR_region", "from-process", 1);
    // Differs from base only in its capital letter. Names are taken as written, so this gives a
    // second variable and does not compete with the --var value for base.
    setenv("TOLVO_VAR_Base", "other-name", 1);
    const auto b = build(root, kSmoke, "staging", {{"base", "http://flag"}});
    // The variables are read during the build, so they can be removed right after it. This comes
    // before the ASSERT, which could leave the test and pass them on to later tests.
    unsetenv("TOLVO_VAR_region");
    unsetenv("TOLVO_VAR_Base");
    ASSERT_TRUE(b.payload) << b.failure;
    // As in a directory run: the .env's plain names are the environment's (over its file's values),
    // the chosen environment's own secret ("staging:token", its file's name) wins over the plain
    // one, and only what a CI job gives from outside stands over every scope.
    EXPECT_EQ(b.payload->overrides, (std::map<std::string, std::string>{
                                        {"base", "http://flag"}, {"Base", "other-name"}, {"region", "from-process"}}));
    // All three values come from the .env file: region is "dot" in place of the file's "eu", and
    // token is the staging one. The stronger values for base and region stay apart, in the
    // overrides.
    EXPECT_EQ(b.payload->environmentVariables,
              (std::map<std::string, std::string>{{"base", "http://dot"}, {"region", "dot"}, {"token", "per-env"}}));
}

TEST(PresetPayload, OrderSelectionAndMissingRequests) {
    TempDir root;
    preset_tests::writeSyncDirectory(root, "http://h");
    const struct {
        std::string selected, order;
        // In the first case the order is 101, 102, 101, 999: the second 101 and the unselected 999
        // drop out, and the selected 100, which the order does not name, goes to the end. In the
        // third, 101 comes first and the rest follow in the tree's order, 100 then 102, not in the
        // order of selection.
        std::vector<std::string> ids;
        // An empty text means that a payload is expected. An empty selection and one where no id
        // exists give the same message, which differs from the one for a partly missing selection.
        std::string failure;
    } cases[] = {
        {"[\"102\", \"100\", \"101\"]", "[\"101\", \"102\", \"101\", \"999\"]", {"101", "102", "100"}, ""},
        // Without an order of its own a preset runs in the tree's order, as in the desktop application.
        {"[\"101\", \"100\"]", "[]", {"100", "101"}, ""},
        {"[\"102\", \"101\", \"100\"]", "[\"101\"]", {"101", "100", "102"}, ""},
        {"[\"998\", \"999\"]",
         "[]",
         {},
         "TOLVO-E005: No matching requests: none of the preset's request IDs exist in directory"},
        {"[]", "[]", {}, "TOLVO-E005: No matching requests: none of the preset's request IDs exist in directory"},
    };
    for (const auto& c : cases) {
        writePreset(root, c.selected, c.order);
        const auto b = build(root, "tolvo/shop/runners/p.runner.yaml");
        EXPECT_EQ(b.failure, c.failure) << c.selected;
        // A failed build has no requests to compare; the check of the failure text above already
        // covers it.
        if (b.payload) {
            EXPECT_EQ(ids(b.requests), c.ids);
        }
    }
    // One id the directory lacks stops the preset: its run would pass with fewer requests.
    writePreset(root, "[\"100\", \"999\", \"102\", \"999\"]", "[]");
    const auto b = build(root, "tolvo/shop/runners/p.runner.yaml");
    EXPECT_FALSE(b.payload);
    // The count goes by entries, the list by distinct ids: of 100, 999, 102, 999 two of four are
    // found, yet 999 is named once. The warning below appears once as well.
    EXPECT_EQ(b.failure,
              "TOLVO-E005: Missing requests: the preset references request IDs that do not exist in directory: "
              "\"999\" (2 of 4 found)");
    EXPECT_EQ(b.err, "  ⚠ TOLVO-W002: Missing request: preset references ID \"999\"\n");
}

// A request's own auth setting against its folder's: "none" runs without it, "inherit" or no
// setting takes the folder's, its own type is its own; and of two files holding one id, the later
// in the directory's order is the one that runs.
TEST(PresetPayload, EachRequestsAuthSettingAndTheLaterFileOfAnId) {
    TempDir root;
    preset_tests::writeSyncDirectory(root, "http://h");
    // The folder has an auth type that is not valid, which makes the source of the setting
    // visible: a failure naming kerberos means that the request took the folder's, ntlm9 that it
    // used its own, and no failure that it runs without auth.
    root.write("tolvo/shop/odd/folder.yaml",
               "id: \"12\"\nversion: 1\nname: Odd\nparentCollectionId: \"1\"\nauthType: kerberos\n");
    const auto request = [&](const std::string& file, const std::string& id, const std::string& name,
                             const std::string& auth) {
        root.write("tolvo/shop/odd/" + file, "id: \"" + id + "\"\nversion: 1\nname: " + name +
                                                 "\nmethod: GET\nurl: http://h/" + name + "\nfolderId: \"12\"\n" +
                                                 auth);
    };
    // Shares id 120 with GET_zz.yaml. This one has auth none and would build without a failure, so
    // the expected kerberos error for 120 shows that the later file was used.
    request("GET_a.yaml", "120", "first", "authType: none\n");
    // The override flag is set, yet the setting is still inherit, so the folder's type is taken
    // all the same.
    request("GET_b.yaml", "121", "inherits", "authType: inherit\nisAuthOverridden: true\n");
    request("GET_c.yaml", "122", "own", "authType: ntlm9\n");
    request("GET_d.yaml", "123", "unset", "");
    request("GET_z.yaml", "124", "none", "authType: none\n");
    // The long spelling of inherit is read like the short one.
    request("GET_zz.yaml", "120", "later", "authType: AuthType.inheritFromParent\n");
    // Both files with id 124 turn auth off, so here it is the name that tells which one ran.
    request("GET_zzz.yaml", "124", "none again", "authType: none\n");
    const struct {
        std::string id, failure, name;
    } cases[] = {
        {"124", "", "none again"},
        {"121", "request[0]: invalid auth type 'kerberos'", ""},
        {"122", "request[0]: invalid auth type 'ntlm9'", ""},
        {"123", "request[0]: invalid auth type 'kerberos'", ""},
        {"120", "request[0]: invalid auth type 'kerberos'", ""},
    };
    for (const auto& c : cases) {
        // One request is selected at a time, so each message speaks of request[0], and one bad
        // auth type cannot hide the result of another case.
        writePreset(root, "[\"" + c.id + "\"]", "[]");
        const auto b = build(root, "tolvo/shop/runners/p.runner.yaml");
        EXPECT_EQ(b.failure, c.failure) << c.id;
        if (!b.payload) continue;
        ASSERT_EQ(b.requests.size(), 1u);
        EXPECT_EQ(b.requests[0].name, c.name);
        EXPECT_FALSE(b.requests[0].auth);
    }
}

TEST(PresetPayload, FailuresAreStructuredErrors) {
    TempDir root;
    preset_tests::writeSyncDirectory(root, "http://h");
    // The request it selects exists, but collection 77 does not, and that is the error reported.
    root.write("tolvo/shop/runners/other.runner.yaml",
               "id: \"502\"\nversion: 1\ncollectionId: \"77\"\nselectedRequestIds: [\"100\"]\n");
    root.write("tolvo/shop/runners/bad.runner.yaml", "name: x\n");
    // rfind with position 0 can only match at the very start, so a result of 0 means "starts
    // with". The rest of the message is left open because it varies with the path or the parser.
    EXPECT_EQ(build(root, "tolvo/none.runner.yaml").failure.rfind("TOLVO-E001: Preset file not found: ", 0), 0u);
    EXPECT_EQ(build(root, "tolvo/shop/runners/bad.runner.yaml").failure.rfind("TOLVO-E002: Invalid preset YAML: ", 0),
              0u);
    EXPECT_EQ(build(root, "tolvo/shop/runners/other.runner.yaml").failure,
              "TOLVO-E004: Collection ID 77 not found in directory");
    // The message lists the environments that do exist, so the order of those names is part of the
    // expected text.
    EXPECT_EQ(build(root, kSmoke, "qa").failure,
              "TOLVO-E006: Environment not found: \"qa\" — available: production, staging");
    std::ostringstream err;
    // Called directly because the build helper always passes the tolvo folder. The preset itself
    // exists here, so the missing directory is what fails.
    auto r = preset::BuildPayloadFromPreset((root.path() / kSmoke).string(), (root.path() / "missing").string(), "", {},
                                            err);
    EXPECT_EQ(std::get<preset::BuildFailure>(r).shown().rfind("TOLVO-E003: Directory not found: ", 0), 0u);
}

TEST(PresetPayload, BodiesOfTheStoredForms) {
    TempDir root;
    preset_tests::writeSyncDirectory(root, "http://h");
    // The variables are stored as text and go into the body as a JSON string, so the expected
    // content has "{}" in quotes and not an empty object.
    root.write("tolvo/shop/GET_gql.yaml",
               "id: \"103\"\nversion: 1\nname: g\nmethod: POST\nurl: u\ncollectionId: \"1\"\n"
               "bodyType: graphql\nbodyContentType: json\nbodyData:\n    graphqlQuery: '{ me }'\n"
               "    graphqlVariables: '{}'\n");
    // Here bodyData is a plain string instead of a mapping, and it becomes the content unchanged.
    root.write("tolvo/shop/GET_form.yaml",
               "id: \"104\"\nversion: 1\nname: f\nmethod: POST\nurl: u\ncollectionId: \"1\"\n"
               "bodyType: x_www_form_urlencoded\nbodyData: 'a=1&b=2'\n");
    root.write("tolvo/shop/GET_text.yaml",
               "id: \"105\"\nversion: 1\nname: t\nmethod: POST\nurl: u\ncollectionId: \"1\"\n"
               "bodyType: raw\nbodyContentType: text\nbodyData:\n    rawText: hi\n");
    // The checks below go by index and expect 103, 104, 105. GET_form.yaml would come before
    // GET_gql.yaml by name, so the tree's order is not that of the file names.
    writePreset(root, "[\"103\", \"104\", \"105\"]", "[]");
    const auto b = build(root, "tolvo/shop/runners/p.runner.yaml");
    ASSERT_TRUE(b.payload) << b.failure;
    const auto& q = b.requests;
    EXPECT_EQ(q[0].body->type, "graphql");
    EXPECT_EQ(q[0].body->content, R"({"query":"{ me }","variables":"{}"})");
    EXPECT_EQ(q[1].body->type, "form");
    EXPECT_EQ(q[1].body->content, "a=1&b=2");
    EXPECT_EQ(q[2].body->content, "hi");
    // The stored word "text" has to come out as a full media type.
    EXPECT_EQ(q[2].body->contentType, "text/plain");
}

TEST(PresetValidation, StructureFindings) {
    TempDir root;
    preset_tests::writeSyncDirectory(root, "http://h");
    // Gives two findings: folder 55 does not exist, which is an error, and the token is the number
    // 5 instead of a string, which counts as empty and gives a warning.
    root.write("tolvo/shop/GET_a.yaml",
               "id: \"110\"\nversion: 1\nname: A\nmethod: GET\nurl: u\nfolderId: \"55\"\n"
               "authType: bearer\nauthConfigData: '{\"bearerToken\": 5}'\n");
    // Says that it overrides auth but still inherits. No ancestor has an auth of its own, so the
    // search up the chain ends with nothing.
    root.write("tolvo/shop/GET_b.yaml",
               "id: \"111\"\nversion: 1\nname: B\nmethod: GET\nurl: u\ncollectionId: \"1\"\n"
               "authType: inherit\nisAuthOverridden: true\n");
    root.write("tolvo/shop/GET_c.yaml",
               "id: \"112\"\nversion: 1\nname: C\nmethod: GET\nurl: u\ncollectionId: \"1\"\n"
               "authType: basic\nauthConfigData: 'nope'\n");
    // The control case: an empty object is valid JSON, and digest without any values adds neither
    // an error nor a warning.
    root.write("tolvo/shop/GET_d.yaml",
               "id: \"113\"\nversion: 1\nname: D\nmethod: GET\nurl: u\ncollectionId: \"1\"\n"
               "authType: digest\nauthConfigData: '{}'\n");
    auto scanned = preset::ScanDirectory((root.path() / "tolvo").string());
    ASSERT_TRUE(scanned);
    convert::RunnerPresetExport p;
    p.CollectionId = 1;
    // Four of these exist and 900 does not, hence "4 of 5 found". The check does not stop there:
    // the four found requests are examined too.
    p.SelectedRequestIds = {110, 111, 112, 113, 900};
    const auto f = preset::ValidateStructureAndAuth(p, *scanned, "");
    std::vector<std::string> errors, warnings;
    for (const auto& e : f.errors) errors.push_back(e.text());
    for (const auto& w : f.warnings) warnings.push_back(w.text());
    // Whole lists are compared, so the order of the findings and the absence of further ones are
    // fixed too.
    EXPECT_EQ(errors, (std::vector<std::string>{"TOLVO-E005: Missing requests: the preset references request IDs that "
                                                "do not exist in directory: \"900\" (4 of 5 found)",
                                                "TOLVO-E012: Request 110 (A) references missing folder ID 55",
                                                "TOLVO-E013: Request 111 (B) inherits auth but chain resolves to "
                                                "nothing (all ancestors have authType=none or inherit)",
                                                "TOLVO-E014: Request 112 (C) has invalid authConfigData JSON"}));
    EXPECT_EQ(warnings, (std::vector<std::string>{"TOLVO-W002: Missing request: preset references ID \"900\"",
                                                  "TOLVO-W003: Request 110 (A) has bearer auth but token is empty"}));
    // Request 900 is still missing and the bad requests are still selected, yet a single error
    // comes back: with this collection id the later findings are not added.
    p.CollectionId = 2;
    EXPECT_EQ(preset::ValidateStructureAndAuth(p, *scanned, "nope").errors.size(), 1u);
}

TEST(PresetValidation, UnresolvedVariablesAndScripts) {
    config::InputPayload p;
    p.variables = {{"base", "x"}};
    config::Request r;
    r.name = "n";
    // Both spellings of id are reported, so spaces inside the braces are trimmed and repeated uses
    // are not merged: two equal warnings are expected. base has a value and gives none.
    r.url = "{{base}}/{{ id }}/{{id}}";
    // The last field is whether the header is enabled. The first header is off, so its {{tok}}
    // must not be reported, while {{hdr}} in the second one is.
    r.headers = {{"A", "{{tok}}", false}, {"B", "{{hdr}}", true}};
    r.prescript = "bad(";
    p.requests = {r};
    p.collectionScripts = config::ScriptPair{"ok", ""};
    // Stands in for a script parser: it returns an error text for the one bad script and nullopt
    // for the rest, so the collection's "ok" script adds no error.
    const auto f = preset::ValidatePayloadPhase2(p, [](const std::string& s) -> std::optional<std::string> {
        return s == "bad(" ? std::optional<std::string>("unexpected end") : std::nullopt;
    });
    std::vector<std::string> warnings;
    for (const auto& w : f.warnings) warnings.push_back(w.text());
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"TOLVO-W001: Unresolved variable {{id}} in request 0 (n) URL",
                                        "TOLVO-W001: Unresolved variable {{id}} in request 0 (n) URL",
                                        "TOLVO-W001: Unresolved variable {{hdr}} in request 0 (n) header \"B\""}));
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_EQ(f.errors[0].text(), "TOLVO-E015: Syntax error in request 0 (n) prescript: unexpected end");
    // Without a checker the scripts are not examined, so the same payload has no errors.
    EXPECT_TRUE(preset::ValidatePayloadPhase2(p).errors.empty());
}

// Within its budget, a run sends each request as the scan read and checked it: the same request
// that reading the file again gives, and no file is read again (the files can go once the payload
// is built).
TEST(PresetPayload, ARunSendsEachRequestAsTheScanReadItWithoutReadingItAgain) {
    TempDir root;
    preset_tests::writeSyncDirectory(root, "http://h");
    // Hides the file's build helper, because this test needs the payload itself: that helper loads
    // the requests at once, and here the time of loading is what matters.
    const auto build = [&] {
        std::ostringstream err;
        auto built = preset::BuildPayloadFromPreset((root.path() / kSmoke).string(), (root.path() / "tolvo").string(),
                                                    "", {}, err);
        EXPECT_TRUE(std::holds_alternative<config::InputPayload>(built));
        return std::get<config::InputPayload>(std::move(built));
    };
    // The first payload is built with no budget, so it refers to the files; the second, built
    // after the budget is back, carries its requests packed.
    config::SetPackedRequestBudget(0);
    const config::InputPayload fromFiles = build();
    config::SetPackedRequestBudget(config::kPackedRequestBudget);
    const config::InputPayload packed = build();
    // The loop at the end uses one index for both lists, so their sizes have to agree first.
    ASSERT_EQ(packed.requestSource->size(), fromFiles.requestSource->size());
    std::vector<std::variant<config::Request, std::string>> expected;
    // These loads read the files, so they have to happen before the directory is removed.
    for (std::size_t i = 0; i < fromFiles.requestSource->size(); ++i) {
        expected.push_back(fromFiles.requestSource->load(i));
        ASSERT_TRUE(std::holds_alternative<config::Request>(expected.back()));
    }
    // From here on a read of a request file would fail and return an error text, which could not
    // equal the expected request.
    std::filesystem::remove_all(root.path() / "tolvo/shop");
    for (std::size_t i = 0; i < packed.requestSource->size(); ++i)
        EXPECT_EQ(packed.requestSource->load(i), expected[i]) << i;
}

// The packed form gives back every field as it was, and refuses bytes it did not write.
TEST(PresetPayload, APackedRequestGivesBackEveryField) {
    config::PackedRequest full;
    config::Request& r = full.request;
    r.id = "3016223108072734720";
    // The lengths of 300 here and 70000 below do not fit in one and in two bytes (at most 255 and
    // 65535), so a length field that is too short would show.
    r.name = std::string(300, 'n');
    r.folderId = "12";
    r.method = "POST";
    r.url = "http://h/{{base}}/\xc3\xa9";
    r.headers = {{"Accept", "a/b", true}, {"X-Off", "", false}};
    r.parameters = {{"q", std::string(70000, 'v'), true}};
    // The explicit length 3 keeps the NUL byte in the middle, which a form that ends strings at
    // NUL would cut off.
    r.body = config::RequestBody{"raw", std::string("a\0b", 3), "json"};
    r.prescript = "lumo.x()";
    r.postscript = "";
    r.timeout = 12.5;
    r.followRedirects = true;
    full.authType = "bearer";
    full.authConfigData = "{\"token\":\"t\"}";
    full.authOverridden = true;
    // Left at its defaults, so that fields never set make the same trip as filled ones.
    config::PackedRequest bare;
    for (const auto* p : {&full, &bare}) {
        // packRequest appends to the buffer and does not clear it. The six bytes of "before" show
        // that, and each read below starts after them.
        std::string bytes = "before";
        config::packRequest(*p, bytes);
        const auto back = config::unpackRequest(std::string_view(bytes).substr(6));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->request, p->request);
        EXPECT_EQ(back->authType, p->authType);
        EXPECT_EQ(back->authConfigData, p->authConfigData);
        EXPECT_EQ(back->authOverridden, p->authOverridden);
        // Of the size - 6 packed bytes this passes all but the last: size - 7. A form that is cut
        // short has to be refused.
        EXPECT_FALSE(config::unpackRequest(std::string_view(bytes).substr(6, bytes.size() - 7)));
        // One extra byte at the end is refused too, so the packed form has to fill the given bytes
        // exactly.
        EXPECT_FALSE(config::unpackRequest(bytes.substr(6) + "x"));
    }
    EXPECT_FALSE(config::unpackRequest("\xff\xff\xff"));
}

}  // namespace
