/*
 * Runs the command-line tool on directories written into temporary folders and compares its exit
 * code, its output and the requests a local echo server recorded. A test writes the files first,
 * with the server's address in their URLs, then starts the tool and only then reads the recorded
 * requests, whose order shows the order of the run. The later tests get their directory from a
 * git-export of a JSON payload, so export and run are checked together. In these tests exit code 0
 * stands for a run that passed, 1 for a run in which a request failed or could not be sent, and 2
 * for a directory or an argument that stops the run before anything is sent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/crypto/digest.h"
#include "common/text/base64.h"
#include "testing/dot_env_secrets.h"
#include "testing/loopback_server.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "tolvo-cli/tests/convert/cli_run.h"

namespace {

using convert_tests::cliWithEnv;
using tolvo::testkit::TempDir;

// Picks one value out of each ndjson line of type "result", in the order of the stream, so a
// comparison with a list checks content and order together. The key must hold a string on each
// result line: get<std::string>() throws on null, so asking for "error" only works when all the
// results failed.
std::vector<std::string> field(const std::string& out, const char* key) {
    std::vector<std::string> values;
    for (const auto& line : convert_tests::streamLines(out)) {
        if (line["type"] == "result") values.push_back(line[key].get<std::string>());
    }
    return values;
}

// GoogleTest builds a new fixture object for each test, so no test sees another one's files or
// recorded requests. Within one test the recorded requests add up over several runs, which is why
// tests with more than one run note the count beforehand or clear the list.
class DirectoryRun : public ::testing::Test {
protected:
    // The server has to be up before the test body begins, because the bodies put its address into
    // the request files through url().
    void SetUp() override { server.start(); }
    std::string url(const std::string& path) const { return server.baseUrl() + path; }

    tolvo::testkit::EchoServer server;
    TempDir dir;
};

// Ids show how the order comes about. Folder names compare as text, so "10-users" comes before
// "2-orders"; inside a folder the "order" number decides, so b (1) runs before a (2) although its
// name is later. The request directly in the collection runs last.
TEST_F(DirectoryRun, JsonLayoutOrdersFoldersAndRequestsAndResolvesAuthAndVariables) {
    // tok has a value here and in the environment template, and api_key has one here, in
    // TOLVO_VAR_API_KEY and in --var. The values differ from each other, so the request that
    // arrives tells which source won.
    dir.write("collection.json", R"({"name":"c","auth":{"type":"bearer","token":"{{tok}}"},
                                     "variables":{"tok":"from-collection","api_key":"c"}})");
    dir.write("environments/template.env.json", R"({"variables":[{"key":"tok","default":"from-template"}]})");
    dir.write("2-orders/list.json", R"({"method":"GET","url":")" + url("/orders?k={{api_key}}") + R"(","order":1})");
    // The folder's own "none" stands between the collection's bearer token and request b. If
    // inheritance skipped the folder, b would arrive with "Bearer from-collection".
    dir.write("10-users/folder.json", R"({"name":"Users","auth":{"type":"none"}})");
    dir.write("10-users/b.json",
              R"({"name":"B","method":"GET","url":")" + url("/b") + R"(","order":1,"auth":{"type":"inherit"}})");
    dir.write("10-users/a.json", R"({"method":"GET","url":")" + url("/a") + R"(","order":2})");
    // This file lies one folder deeper, yet its expected id is "10-users/login": the nested
    // folder's name is not part of it. Its order of 3 places it behind a and b.
    dir.write("10-users/admin/login.json", R"({"method":"POST","url":")" + url("/login") + R"(","order":3})");
    dir.write("root.json", R"({"method":"GET","url":")" + url("/root") + R"(","auth":{"type":"inherit"}})");
    // Neither this file nor data.JSON may turn into a request. Both hold an empty object, and the
    // five expected results leave no room for them.
    dir.write("staging.env.json", "{}");
    dir.write("data.JSON", "{}");

    const auto r =
        cliWithEnv({"--format", "ndjson", "--var", "api_key=override", "--env", "staging", dir.path().string()},
                   {{"TOLVO_VAR_API_KEY", "from-env"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(field(r.out, "id"),
              (std::vector<std::string>{"10-users/b", "10-users/a", "10-users/login", "2-orders/list", "/root"}));
    // Only b.json has a "name", so the other four results take theirs from the file name without
    // its extension.
    EXPECT_EQ(field(r.out, "name"), (std::vector<std::string>{"B", "a", "login", "list", "root"}));
    const auto seen = server.requests();
    // Has to be an ASSERT: the lines below index the list up to seen[4], which would read past its
    // end if fewer requests had arrived.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].header("Authorization"), "") << "inherit takes the folder's none";
    // The value from --var wins over both the process environment ("from-env") and the collection
    // ("c").
    EXPECT_EQ(seen[3].query, "k=override");
    // As Send orders the scopes: the collection's value over the environment's.
    EXPECT_EQ(seen[4].header("Authorization"), "Bearer from-collection");
}

// Each expected text is only the beginning of the message, up to the point where the parser's or
// the system's own wording starts. It shows how context builds up from the outside in: the walk,
// the folder, the file, then the cause.
TEST_F(DirectoryRun, JsonLayoutFailuresExitTwo) {
    // The cases go from the outside in: no collection file at all, one with broken JSON, a broken
    // folder file, and a request nested two folders deep whose "method" is a number instead of a
    // string. The last one is valid JSON of the wrong type and is still reported as invalid JSON.
    const struct {
        std::vector<std::pair<std::string, std::string>> files;
        std::string error;
    } cases[] = {
        {{}, "Error: failed to read collection.json: open "},
        {{{"collection.json", "{"}}, "Error: failed to read collection.json: invalid JSON in collection.json: "},
        {{{"collection.json", "{}"}, {"users/folder.json", "[1"}},
         "Error: failed to walk directory: error reading folder users: invalid JSON in users/folder.json: "},
        {{{"collection.json", "{}"}, {"users/deep/x.json", R"({"method":1})"}},
         "Error: failed to walk directory: error reading folder users: error reading users/deep/x.json: invalid "
         "JSON: "},
    };
    for (const auto& c : cases) {
        // A new directory for each case keeps the files of an earlier case from changing which
        // error comes first.
        TempDir d;
        for (const auto& [path, text] : c.files) d.write(path, text);
        const auto r = cliWithEnv({d.path().string()});
        EXPECT_EQ(r.exitCode, 2) << c.error;
        // rfind with position 0 can match only at the start, so this is a "starts with" check. A
        // message that had other text before "Error:" would fail it.
        EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
    }
    // The fixture's directory is still empty here, so this repeats the first case and looks at the
    // tail of the message, where the system's reason has to follow "open ".
    EXPECT_NE(cliWithEnv({dir.path().string()}).err.find("No such file or directory"), std::string::npos);
}

// A collection as the desktop application's git export writes it: quoted ids,
// the long key names, a body document and a runner preset beside the requests.
TEST_F(DirectoryRun, YamlDirectoryWrittenByTheExportRuns) {
    // The auth settings are a JSON text inside a YAML string. The single quotes around it matter:
    // YAML leaves the double quotes and braces between them as they are.
    dir.write("collection.yaml",
              "# Tolvo Collection\nid: \"100\"\nversion: 1\nname: Shop\nauthType: basic\n"
              "authConfigData: '{\"basicUsername\":\"ann\",\"basicPassword\":\"pw\"}'\n");
    // The token is a reference, not a value. It is resolved for each request that inherits it, and
    // here its value has to come from .env.
    dir.write("users/folder.yaml",
              "id: \"42\"\nversion: 1\nname: Users\nsortOrder: 2\nauthType: bearer\n"
              "authConfigData: '{\"bearerToken\":\"{{token}}\"}'\n");
    // One request brings together values from several places: {{name}} in the body comes from
    // .env, {{region}} in the header from the environment file, and the content type from
    // bodyContentType. The type "inherit" together with isAuthOverridden false leaves the auth to
    // the folder.
    dir.write(
        "users/POST_create-user.yaml",
        "id: \"7\"\nversion: 1\nname: Create\nmethod: POST\nurl: " + url("/users") +
            "\nsortOrder: 1\nbodyType: raw\nbodyContentType: json\nbodyData:\n    rawJSON: '{\"n\":\"{{name}}\"}'\n"
            "authType: inherit\nisAuthOverridden: false\nheaders:\n    - id: \"h\"\n      key: X-Env\n      value: "
            "'{{region}}'\n      isEnabled: true\n");
    // Without an id and a name, both come from the file. "GET_list-users" loses its method prefix
    // and the dash becomes a space, giving "list users", and the id is the folder's id in front of
    // it: "42/list users". Without an authType the request takes the folder's bearer token. Its
    // sortOrder of 0 puts it before the POST with 1.
    dir.write("users/GET_list-users.yaml", "version: 1\nmethod: GET\nurl: " + url("/users") + "\nsortOrder: 0\n");
    dir.write("orders/GET_all.yaml", "id: \"9\"\nversion: 1\nname: Orders\nmethod: GET\nurl: " + url("/orders") +
                                         "\nauthType: none\nisAuthOverridden: true\n");
    // A preset is no request: with this file in place the run must still give exactly three
    // results.
    dir.write("runners/smoke.runner.yaml", "# Tolvo Runner Preset\nid: \"5\"\nversion: 1\nname: smoke\n");
    // The secret variable token has no value here, as a committed file would leave it. The run has
    // to fill it from .env, where the key has the same name.
    dir.write("environments/Staging.yaml",
              "variables:\n    - key: region\n      value: eu\n      type: default\n      enabled: true\n"
              "    - key: token\n      type: secret\n      enabled: true\n");
    // Covers the ways a line may be written: a comment, blanks around the equals sign, double
    // quotes, a leading "export" and single quotes. The quotes are not part of the value, so token
    // is s3cret and name is Bo.
    dir.write(".env", "# secrets\ntoken = \"s3cret\"\nexport X=1\nname='Bo'\n");

    const auto r = cliWithEnv({"--format", "ndjson", "--env", "Staging", dir.path().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The orders folder has no folder.yaml and runs before users, whose sortOrder is 2. The POST
    // keeps its own id "7", without the folder in front.
    EXPECT_EQ(field(r.out, "id"), (std::vector<std::string>{"9", "42/list users", "7"}));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].header("Authorization"), "");
    EXPECT_EQ(seen[1].header("Authorization"), "Bearer s3cret");
    EXPECT_EQ(seen[2].body, R"({"n":"Bo"})");
    EXPECT_EQ(seen[2].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[2].header("X-Env"), "eu");
}

// The application writes a request's parameters as its params table shows them, in URL query
// form; the run sends them as the application's own send does, not escaped a second time.
TEST_F(DirectoryRun, ParametersWrittenAsTheApplicationShowsThemAreSentAsItSendsThem) {
    dir.write("collection.yaml", "# Tolvo Collection\nid: \"100\"\nversion: 1\nname: Notes\n");
    // Both values are already in query form. Escaping them again would turn caf%C3%A9 into
    // caf%25C3%25A9 and a+b%26c into a%2Bb%2526c, so either mistake would show in the target.
    dir.write("GET_list-notes.yaml",
              "id: \"7\"\nversion: 1\nname: List notes\nmethod: GET\nurl: " + url("/notes") +
                  "\nparameters:\n    - id: p1\n      key: tag\n      value: caf%C3%A9\n      isEnabled: true\n"
                  "    - id: p2\n      key: q\n      value: a+b%26c\n      isEnabled: true\n");
    const auto r = cliWithEnv({"--format", "ndjson", dir.path().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The target is compared as a whole, not as parsed parameters, because decoding would hide
    // whether the text had been escaped once or twice.
    EXPECT_EQ(seen[0].target, "/notes?tag=caf%C3%A9&q=a+b%26c") << "in their order, as Send sends them";
}

// The bodies of a git sync directory go out as Send builds them: URL-encoded fields encoded,
// a form-data file row as the file's bytes with its name, a binary body as its file; a body that
// cannot be built (its file is missing, or lies outside the directory) is sent by no one and
// fails its request, naming the file.
TEST_F(DirectoryRun, GitDirectoryBodiesGoOutAsSendBuildsThem) {
    TempDir outside;
    // The path is kept because it is needed twice: as the body of the last request and in the
    // error message expected for it.
    const auto secret = outside.write("secret.txt", "not for you");
    dir.write("collection.yaml", "id: \"1\"\nversion: 1\nname: Bodies\n");
    dir.write("files/up.txt", "uploaded bytes\n");
    // The length is given because the first byte is zero: a std::string made from the bare literal
    // would stop there and be empty.
    dir.write("files/blob.bin", std::string("\x00\x01\xff", 3));
    // Writes one POST file whose name is also its URL path. The data goes between single quotes in
    // YAML, so JSON with double quotes and backslashes can be passed as it is, but a single quote
    // in it would end the string. The order argument fixes the place of the request in the run.
    const auto request = [&](const std::string& file, const std::string& path, const std::string& type,
                             const std::string& data, int order) {
        dir.write(file, "version: 1\nname: " + path + "\nmethod: POST\nurl: " + url("/" + path) + "\nsortOrder: " +
                            std::to_string(order) + "\nbodyType: " + type + "\nbodyData: '" + data + "'\n");
    };
    // The first two fields hold characters that would break the body if sent as they are: "a&b=c"
    // has to become a%26b%3Dc, and "1 2+3" becomes 1+2%2B3, with the blank as a plus and the real
    // plus escaped. The third field is disabled and must not appear.
    request(
        "POST_form.yaml", "form", "x_www_form_urlencoded",
        R"({"urlEncodedFields":[{"key":"amp","value":"a&b=c","isEnabled":true},{"key":"sp","value":"1 2+3","isEnabled":true},{"key":"off","value":"x","isEnabled":false}]})",
        0);
    // The file is named by a path relative to the collection's directory, not to the folder the
    // tool was started in. The quotes in the note check that a text part goes out without
    // escaping.
    request(
        "POST_upload.yaml", "upload", "form_data",
        R"({"formDataFields":[{"key":"note","value":"a \"b\"","type":"text","isEnabled":true},{"key":"up","value":"files/up.txt","type":"file","isEnabled":true}]})",
        1);
    // An absolute path is accepted here because it points into the directory. What counts is where
    // the file lies, not how the path is written.
    request("POST_blob.yaml", "blob", "binary", (dir.path() / "files/blob.bin").string(), 2);
    // The last two requests fail for different reasons, a file that does not exist and one that
    // exists but lies outside. They have the highest order numbers, so the three that can be sent
    // arrive first and the errors come in a known order.
    request("POST_gone.yaml", "gone", "form_data",
            R"({"formDataFields":[{"key":"up","value":"files/gone.txt","type":"file","isEnabled":true}]})", 3);
    request("POST_out.yaml", "out", "binary", secret.string(), 4);

    const auto r = cliWithEnv({"--format", "ndjson", dir.path().string()});
    // Exit code 1 and not 2: a body that cannot be built fails its own request, while the other
    // requests still run.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u) << "the requests whose bodies cannot be built are not sent";
    EXPECT_EQ(seen[0].body, "amp=a%26b%3Dc&sp=1+2%2B3");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
    ASSERT_EQ(seen[1].parts.size(), 2u);
    EXPECT_EQ(seen[1].parts.find("note")->second.content, "a \"b\"");
    // The part carries only the last piece of the path, "up.txt", and not the folder "files".
    EXPECT_EQ(seen[1].parts.find("up")->second.filename, "up.txt");
    EXPECT_EQ(seen[1].parts.find("up")->second.content, "uploaded bytes\n");
    EXPECT_EQ(seen[2].body, std::string("\x00\x01\xff", 3));
    EXPECT_EQ(seen[2].header("Content-Type"), "application/octet-stream");
    std::vector<std::string> errors;
    // Results of requests that went well carry no string in "error", so the type check leaves just
    // the two failures, in the order of the run.
    for (const auto& line : convert_tests::streamLines(r.out))
        if (line["type"] == "result" && line["error"].is_string()) errors.push_back(line["error"]);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("\"files/gone.txt\" cannot be sent: File not found"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find(secret.string() + "\" is outside the directory of the run"), std::string::npos)
        << errors[1];
}

// A folder inside a folder takes part with its own variables, auth and scripts; the scopes go
// in Send's order (environment, collection, folders from the outermost in, request), and a
// request file whose URL still holds the query its parameters repeat sends it once, flags bare.
TEST_F(DirectoryRun, NestedFoldersScopesAndAStoredQueryGoOutAsSendSendsThem) {
    // Builds the "variables" section of a YAML file from pairs, each of them enabled. The text
    // starts at the left margin, so it has to be appended where a new top-level key may begin,
    // after a line break.
    const auto vars = [](const std::vector<std::pair<std::string, std::string>>& list) {
        std::string out = "variables:\n";
        for (const auto& [k, v] : list) out += "    - key: " + k + "\n      value: " + v + "\n      enabled: true\n";
        return out;
    };
    // The variable v is set in each scope, c in the environment and the collection, e and o in one
    // scope each. A value is the name of its scope, so the text that arrives spells out which
    // scope won. The postscript appends "c;" to ran, which makes its turn after the prescripts
    // visible.
    dir.write("collection.yaml",
              "id: \"1\"\nversion: 1\nname: Scopes\nauthType: bearer\nauthConfigData: '{\"bearerToken\":\"col\"}'\n"
              "postscript: \"lumo.variables.set('ran', (lumo.variables.get('ran') || '') + 'c;')\"\n" +
                  vars({{"v", "collection"}, {"c", "collection"}}));
    dir.write("environments/dev.yaml",
              "name: dev\n" + vars({{"v", "environment"}, {"e", "environment"}, {"c", "environment"}}));
    // This prescript sets ran instead of appending to it, so the value starts afresh with each
    // request and nothing from the request before can show up in the final check.
    dir.write("outer/folder.yaml",
              "id: \"10\"\nversion: 1\nname: Outer\nauthType: none\nisAuthOverridden: true\n"
              "prescript: \"lumo.variables.set('ran', 'outer;')\"\n" +
                  vars({{"v", "outer"}, {"o", "outer"}}));
    // Appends to what the outer folder's script left. If the inner script ran first, the outer one
    // would overwrite its text and "inner;" would be missing from the result.
    dir.write("outer/inner/folder.yaml",
              "id: \"11\"\nversion: 1\nname: Inner\nauthType: bearer\nisAuthOverridden: true\n"
              "authConfigData: '{\"bearerToken\":\"inner\"}'\n"
              "prescript: \"lumo.variables.set('ran', lumo.variables.get('ran') + 'inner;')\"\n" +
                  vars({{"v", "inner"}}));
    // The URL already holds a=1, flag and a=3, and the parameters repeat these three before adding
    // e. Only e may be added to the query. The key a occurs twice with different values, so
    // merging by key alone would lose one, and flag has to stay without an equals sign.
    dir.write("outer/inner/GET_deep.yaml",
              "version: 1\nname: deep\nmethod: GET\nurl: '" + url("/deep") +
                  "?a=1&flag&a=3'\nauthType: inherit\n"
                  "parameters:\n    - key: a\n      value: \"1\"\n      isEnabled: true\n"
                  "    - key: flag\n      value: \"\"\n      isEnabled: true\n"
                  "    - key: a\n      value: \"3\"\n      isEnabled: true\n"
                  "    - key: e\n      value: '{{e}}.{{c}}.{{o}}.{{v}}'\n      isEnabled: true\n");
    // The request's own v is the innermost scope and wins over the outer folder's, the
    // collection's and the environment's.
    dir.write("outer/GET_shallow.yaml", "version: 1\nname: shallow\nmethod: GET\nurl: '" + url("/shallow") +
                                            "?v={{v}}'\nauthType: inherit\n" + vars({{"v", "request"}}));

    const auto r = cliWithEnv({"--format", "ndjson", "--env", "dev", dir.path().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    // The request directly in the outer folder runs before the one in the folder inside it.
    EXPECT_EQ(seen[0].target, "/shallow?v=request");
    EXPECT_EQ(seen[0].header("Authorization"), "") << "the outer folder is set to No auth";
    // Read the last parameter from left to right: e exists only in the environment, c is taken
    // from the collection over the environment, o comes from the outer folder although the request
    // sits in the inner one, and v comes from the innermost folder that sets it.
    EXPECT_EQ(seen[1].target, "/deep?a=1&flag&a=3&e=environment.collection.outer.inner");
    EXPECT_EQ(seen[1].header("Authorization"), "Bearer inner");
    const auto lines = convert_tests::streamLines(r.out);
    // Index 1 is the second request, the nested one. The text gives the order of the scripts:
    // outer folder, inner folder, and after the response the collection.
    EXPECT_EQ(lines[1]["variables"]["ran"], "outer;inner;c;") << lines[1].dump();
}

// A URL whose variable has no value is not sent; the error names the variable and the three
// ways a directory run takes values, and giving it one of them runs the request.
TEST_F(DirectoryRun, AVariableWithoutAValueIsNamedWithTheWaysToGiveIt) {
    dir.write("collection.yaml", "id: \"1\"\nversion: 1\nname: Shop\n");
    dir.write("GET_items.yaml", "id: \"2\"\nversion: 1\nname: Items\nmethod: GET\nurl: '{{baseUrl}}/items/{{id}}'\n");
    dir.write("GET_health.yaml", "id: \"3\"\nversion: 1\nname: Health\nmethod: GET\nurl: '{{baseUrl}}/health'\n");
    // The junit format is used to check that the same message reaches both places, the error
    // output and the attribute in the XML report.
    const auto missing = cliWithEnv({"--format", "junit", dir.path().string()});
    EXPECT_EQ(missing.exitCode, 1);
    // With two names missing, the hint keeps the placeholder NAME. With one missing, as in the
    // next text, it puts the real name into each of the three ways, so the line can be copied.
    const std::string both =
        "unresolved variables {{baseUrl}}, {{id}}: give each a value with --var NAME=VALUE, the environment variable "
        "TOLVO_VAR_NAME=VALUE, or a line NAME=VALUE in .env";
    const std::string one =
        "unresolved variable {{baseUrl}}: give it a value with --var baseUrl=VALUE, the environment variable "
        "TOLVO_VAR_baseUrl=VALUE, or a line baseUrl=VALUE in .env";
    EXPECT_NE(missing.err.find(both), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find(one), std::string::npos) << missing.err;
    EXPECT_NE(missing.out.find("<error message=\"" + one + "\" type=\"NetworkError\">"), std::string::npos)
        << missing.out;
    // Had the request gone ahead with the braces still in its URL, the HTTP client would have
    // complained about the protocol. The absence of that text shows the check comes before the URL
    // is used.
    EXPECT_EQ(missing.err.find("unsupported protocol"), std::string::npos) << missing.err;
    EXPECT_TRUE(server.requests().empty());

    // Each way of giving the values runs both requests.
    const struct {
        const char* label;
        std::vector<std::string> flags;
        std::map<std::string, std::optional<std::string>> env;
        std::string dotEnv;
    } ways[] = {
        {"--var", {"--var", "baseUrl=" + server.baseUrl(), "--var", "id=3"}, {}, ""},
        {"TOLVO_VAR_", {}, {{"TOLVO_VAR_baseUrl", server.baseUrl()}, {"TOLVO_VAR_id", "3"}}, ""},
        {".env", {}, {}, "baseUrl=" + server.baseUrl() + "\nid=3\n"},
    };
    for (const auto& way : ways) {
        server.clearRequests();
        // Takes away what an earlier round may have written, so the values can only come from the
        // source being tested. Removing a file that does not exist is no error.
        std::filesystem::remove(dir.file(".env"));
        if (!way.dotEnv.empty()) dir.write(".env", way.dotEnv);
        std::vector<std::string> args = way.flags;
        args.insert(args.end(), {"--format", "ndjson", dir.path().string()});
        const auto given = cliWithEnv(args, way.env);
        EXPECT_EQ(given.exitCode, 0) << way.label << given.err;
        std::vector<std::string> paths;
        for (const auto& r : server.requests()) paths.push_back(r.path);
        // This test asks which requests ran, not in which order, so the paths are sorted before
        // the comparison.
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::string>{"/health", "/items/3"})) << way.label;
    }
}

// The smallest files the YAML layout accepts: a bare number as the id, no names, and a folder
// without a folder.yaml. What is missing comes from the file and folder names, and the auth comes
// from the collection.
TEST_F(DirectoryRun, YamlDirectoryFallsBackToTheCollectionAuthAndNamesFromFiles) {
    dir.write("collection.yaml",
              "id: 1\nauthType: apiKey\nauthConfigData: '{\"apiKeyName\":\"X-Key\",\"apiKeyValue\":\"k\"}'\n");
    // Only the method and the first underscore are taken off, so "GET__notes" gives "_notes" with
    // its own underscore kept. The folder has no id, and its name goes in front: "misc/_notes".
    dir.write("misc/GET__notes.yaml", "method: GET\nurl: " + url("/n") + "\n");
    // Without a method in front, the whole file name is the request's name, and the leading
    // underscore does not hide the file. Its own bearer type replaces the collection's API key, so
    // X-Key must not be sent.
    dir.write("_notes.yaml", "method: GET\nurl: " + url("/m") + "\nauthConfig: '{\"key\":1}'\nauthType: bearer\n");
    // The variable has the same name as the auth type, but nothing refers to it as {{apiKey}}. The
    // header still has to carry k and not x.
    const auto r = cliWithEnv({"--format", "ndjson", dir.path().string()}, {{"TOLVO_VAR_apiKey", "x"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(field(r.out, "id"), (std::vector<std::string>{"misc/_notes", "/_notes"}));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].header("X-Key"), "k");
    EXPECT_EQ(seen[1].header("X-Key"), "");
}

TEST_F(DirectoryRun, YamlDirectoryFailuresExitTwo) {
    // Covers both text that is not YAML at all ("id: [1") and well-formed YAML whose value has the
    // wrong type ("id: abc", "headers: 3"). An empty collection.yaml is accepted, which is why the
    // last two cases get as far as the folder and the request file.
    const struct {
        std::vector<std::pair<std::string, std::string>> files;
        std::string error;
    } cases[] = {
        {{{"collection.yaml", "id: [1"}}, "Error: failed to read collection.yaml: invalid YAML in collection.yaml: "},
        {{{"collection.yaml", "id: abc"}}, "Error: failed to read collection.yaml: invalid YAML in collection.yaml: "},
        {{{"collection.yaml", ""}, {"f/folder.yaml", "sortOrder: [x]"}},
         "Error: failed to walk directory: error reading folder f: invalid YAML in f/folder.yaml: "},
        {{{"collection.yaml", ""}, {"GET_x.yaml", "headers: 3"}},
         "Error: failed to walk directory: error reading GET_x.yaml: invalid YAML: "},
    };
    for (const auto& c : cases) {
        TempDir d;
        for (const auto& [path, text] : c.files) d.write(path, text);
        // A valid collection.json lies beside the broken YAML. The YAML file decides the layout,
        // and its error has to be reported: falling back to the JSON file would hide it.
        d.write("collection.json", "{}");
        const auto r = cliWithEnv({d.path().string()});
        EXPECT_EQ(r.exitCode, 2) << c.error;
        EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
    }
}

TEST_F(DirectoryRun, SymbolicLinksStayInsideTheDirectoryAndALoopIsAnError) {
    TempDir outside;
    outside.write("GET_secret.yaml", "method: GET\nurl: " + url("/outside") + "\n");
    // A relative target is read from the folder that holds the link, so "." and, from within
    // users, ".." both lead back to the collection directory itself. The other three point into a
    // second temporary directory: a folder, a request file and the collection file.
    const struct {
        const char* link;
        std::filesystem::path target;
        const char* error;
    } cases[] = {
        {"loop", ".", "is a symbolic link loop"},
        {"users/back", "..", "is a symbolic link loop"},
        {"shared", outside.path(), "outside the collection directory"},
        {"users/GET_linked.yaml", outside.file("GET_secret.yaml"), "outside the collection directory"},
        {"collection.yaml", outside.write("collection.yaml", "preScript: x\n"), "outside the collection directory"},
    };
    for (const auto& c : cases) {
        TempDir d;
        // The last case makes collection.yaml itself the link, and create_symlink fails if a file
        // of that name is already there.
        if (std::string(c.link) != "collection.yaml") d.write("collection.yaml", "name: c\n");
        // Creates the users folder that two of the links are placed in, and gives each directory a
        // request that would be sent if the link were merely skipped.
        d.write("users/GET_list.yaml", "method: GET\nurl: " + url("/users") + "\n");
        std::filesystem::create_symlink(c.target, d.file(c.link));
        const auto r = cliWithEnv({d.path().string()});
        EXPECT_EQ(r.exitCode, 2) << c.link;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.link << ": " << r.err;
    }
    // Each of the five directories also held a good request. None of them arrived, so the whole
    // directory is examined before the first request goes out.
    EXPECT_TRUE(server.requests().empty());

    // A link to another folder inside the directory is followed.
    dir.write("collection.yaml", "name: c\n");
    dir.write("users/GET_list.yaml", "method: GET\nurl: " + url("/users") + "\n");
    // The same file is now reachable as users and as people and runs once under each name, hence
    // the two requests below.
    std::filesystem::create_symlink("users", dir.file("people"));
    const auto r = cliWithEnv({"--format", "ndjson", dir.path().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(server.requests().size(), 2u);

    // The JSON layout is checked for loops as well. The link in users leads to its parent, the
    // collection directory.
    TempDir json;
    json.write("collection.json", "{}");
    json.write("users/a.json", R"({"method":"GET","url":")" + url("/a") + R"("})");
    std::filesystem::create_symlink("..", json.file("users/up"));
    const auto loop = cliWithEnv({json.path().string()});
    EXPECT_EQ(loop.exitCode, 2);
    EXPECT_NE(loop.err.find("is a symbolic link loop"), std::string::npos) << loop.err;

    // The collection file's scripts run with the requests: it may not come from outside either.
    TempDir linkedCollection;
    linkedCollection.write("users/a.json", R"({"method":"GET","url":")" + url("/a") + R"("})");
    std::filesystem::create_symlink(outside.write("collection.json", R"({"prescript":"x"})"),
                                    linkedCollection.file("collection.json"));
    const auto linked = cliWithEnv({linkedCollection.path().string()});
    EXPECT_EQ(linked.exitCode, 2);
    EXPECT_NE(linked.err.find("failed to read collection.json: collection.json is a symbolic link to "),
              std::string::npos)
        << linked.err;
    EXPECT_NE(linked.err.find("outside the collection directory"), std::string::npos) << linked.err;
    // The count is still the two from the followed link: neither of the JSON directories sent its
    // request.
    EXPECT_EQ(server.requests().size(), 2u);
}

// Secrets and environment values go out with the requests: a .env or an environment reached
// through a link out of the directory is refused as a linked request file is.
TEST_F(DirectoryRun, ASecretsFileOrEnvironmentLinkedFromOutsideIsRefused) {
    TempDir outside;
    outside.write(".env", "TOKEN=stolen\n");
    outside.write("envs/dev.yaml", "name: dev\nvariables:\n  - key: host\n    value: outside\n    enabled: true\n");
    // The .env and the template have no flags because they are read without being asked for, while
    // an environment is opened only through --env. Linking the whole folder and linking one file
    // in it are separate cases, as the link sits at a different step of the path.
    const struct {
        const char* name;
        const char* link;
        std::filesystem::path target;
        bool json;
        std::vector<std::string> flags;
    } cases[] = {
        {"the .env", ".env", outside.file(".env"), false, {}},
        {"the environments directory", "environments", outside.file("envs"), false, {"--env", "dev"}},
        {"one environment", "environments/dev.yaml", outside.file("envs/dev.yaml"), false, {"--env", "dev"}},
        {"a JSON layout's template",
         "environments/template.env.json",
         outside.write("t.json", R"({"variables":[]})"),
         true,
         {}},
    };
    for (const auto& c : cases) {
        TempDir d;
        if (c.json) {
            d.write("collection.json", "{}");
            d.write("users/a.json", R"({"method":"GET","url":")" + url("/a") + R"("})");
        } else {
            d.write("collection.yaml", "name: c\n");
            d.write("users/GET_list.yaml", "method: GET\nurl: " + url("/users") + "\n");
        }
        // For a link inside environments this creates that folder as a real one, so only the file
        // is linked. For the links at the top the parent is the directory itself, which already
        // exists.
        std::filesystem::create_directories(d.file(c.link).parent_path());
        std::filesystem::create_symlink(c.target, d.file(c.link));
        auto args = c.flags;
        args.push_back(d.path().string());
        const auto r = cliWithEnv(args);
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_NE(r.err.find("outside the collection directory"), std::string::npos) << c.name << ": " << r.err;
    }
    EXPECT_TRUE(server.requests().empty());
}

// A directory of many request files is read several files at a time. The run still goes in the
// walk's order (the files' own order within a folder, then a folder reached through a link
// inside the directory), and a broken directory fails on its first broken file in that order.
TEST_F(DirectoryRun, ManyYamlRequestFilesKeepTheWalksOrderAndItsFirstError) {
    dir.write("collection.yaml", "name: c\n");
    std::vector<std::string> expected;
    // The sort order runs against the names: r19 gets 1 and r00 gets 20. The right sequence is
    // therefore the reverse of the alphabetical one, and files taken in name order would fail the
    // comparison. The leading zero keeps the names at equal length.
    for (int i = 0; i < 20; ++i) {
        const std::string n = (i < 10 ? "r0" : "r") + std::to_string(i);
        dir.write("a/GET_" + n + ".yaml",
                  "method: GET\nurl: " + url("/" + n) + "\nsortOrder: " + std::to_string(20 - i) + "\n");
    }
    // Expects r19 down to r00 twice, first under a/ and then under z/. The link's own name makes
    // the id, not the name of the folder it points to.
    for (const char* folder : {"a/", "z/"})
        for (int i = 19; i >= 0; --i) expected.push_back(folder + std::string(i < 10 ? "r0" : "r") + std::to_string(i));
    std::filesystem::create_symlink("a", dir.file("z"));
    const auto r = cliWithEnv({"--format", "ndjson", dir.path().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(field(r.out, "id"), expected);

    // Three files are broken at once. The two in folder a fail in different ways, one on syntax
    // and one on type, and r05 comes before r15 by name. The file in b would be reported only if
    // folder a were fine, so the message has to name r05 whichever file is read first.
    dir.write("a/GET_r15.yaml", "headers: [");
    dir.write("a/GET_r05.yaml", "headers: 3");
    dir.write("b/folder.yaml", "sortOrder: [x]");
    const auto broken = cliWithEnv({dir.path().string()});
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_EQ(broken.err.rfind("Error: failed to walk directory: error reading folder a: error reading a/GET_r05.yaml: "
                               "invalid YAML: ",
                               0),
              0u)
        << broken.err;
}

TEST_F(DirectoryRun, ARequestFileWhoseAliasesExpandPastTheBudgetEndsTheRunAtOnce) {
    // The first list holds ten scalars, and each further level refers to the level before it ten
    // times: a1 expands to 100, a2 to 1,000 and a9 to ten thousand million. Memory would run out
    // long before the expansion ended.
    std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 10; ++i) {
        bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
        // The separator is left out before the first reference (k is 0), so the list stays valid
        // YAML.
        for (int k = 0; k < 10; ++k) bomb += std::string(k ? ", " : "") + "*a" + std::to_string(i - 1);
        bomb += "]\n";
    }
    dir.write("collection.yaml", "name: c\n");
    dir.write("GET_bomb.yaml", "method: GET\nurl: " + url("/b") + "\n" + bomb + "bodyType: raw\nbodyData: *a9\n");
    // The text must stay small, so that the refusal can only come from the expanded size and not
    // from a limit on the size of the file.
    ASSERT_LT(bomb.size(), 1024u);
    const auto r = cliWithEnv({dir.path().string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(
        r.err.find("error reading GET_bomb.yaml: invalid YAML: the document with its aliases expands to more than"),
        std::string::npos)
        << r.err;
}

// A request file put in the runners folder by mistake is not run. Passing with nothing sent would
// look like success, so the tool stops and names the file it found.
TEST_F(DirectoryRun, RequestsOnlyUnderRunnersAreAnErrorNotAnEmptyPass) {
    dir.write("collection.yaml", "name: c\n");
    dir.write("runners/GET_list.yaml", "method: GET\nurl: " + url("/a") + "\n");
    dir.write("runners/smoke.runner.yaml", "name: smoke\n");
    const auto r = cliWithEnv({dir.path().string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no requests to run: runners/GET_list.yaml is a request file"), std::string::npos) << r.err;

    TempDir empty;
    empty.write("collection.yaml", "name: c\n");
    // The contrast to the case above: here no request file is in the wrong place, so there is
    // nothing to warn about.
    EXPECT_EQ(cliWithEnv({empty.path().string()}).exitCode, 0) << "a collection without requests has nothing to fail";
}

// A workspace as git-export writes it: the collections side by side, the
// environments and the .env of their secrets at the root.
class ExportedWorkspaceRun : public DirectoryRun {
protected:
    // The payload has a single request, which always belongs to collection 100, whatever the
    // number of collections. Its two headers take their values from the environment, host as a
    // plain variable and API_KEY as a secret, so what arrives shows which environment was used.
    // Tests change the returned JSON before they export it.
    nlohmann::json payload(int collections = 1) const {
        nlohmann::json p = nlohmann::json::parse(R"({"version":"1.0","workspace":{"id":1,"name":"W"},
          "collections":[],"folders":[],"runnerPresets":[],
          "requests":[{"id":200,"name":"Who","method":"GET","url":"{{baseUrl}}/who","collectionId":100,"folderId":null,
            "bodyType":"none","bodyContentType":"","bodyData":"","authType":"none","isAuthOverridden":false,
            "authConfigData":"","prescript":"","postscript":"","skipParentScripts":false,"sortOrder":0,"description":"",
            "headers":[{"id":"h1","key":"X-Host","value":"{{host}}","isEnabled":true,"isSecret":false,"order":0},
                       {"id":"h2","key":"X-Key","value":"{{API_KEY}}","isEnabled":true,"isSecret":false,"order":1}],
            "parameters":[],"variables":[]}],
          "environments":[
            {"id":300,"name":"Dev","variables":[{"id":301,"key":"API_KEY","value":"dev-key","type":"secret","enabled":true},
                                                {"id":302,"key":"host","value":"dev.example.com","type":"default","enabled":true}]},
            {"id":310,"name":"Prod","variables":[{"id":311,"key":"API_KEY","value":"prod-key","type":"secret","enabled":true},
                                                 {"id":312,"key":"host","value":"prod.example.com","type":"default","enabled":true}]}]})");
        // Collection 100 is "Shop", the following ones are "Other 1", "Other 2" and so on. Each
        // has an enabled baseUrl that leads to the server and a disabled host. The request needs
        // the first to be sent at all, and the second must never be used.
        for (int i = 0; i < collections; ++i) {
            p["collections"].push_back(
                {{"id", 100 + i},
                 {"name", i == 0 ? "Shop" : "Other " + std::to_string(i)},
                 {"authType", "none"},
                 {"authConfigData", ""},
                 {"prescript", ""},
                 {"postscript", ""},
                 {"sortOrder", i},
                 {"isHidden", false},
                 {"isSharedWithAI", false},
                 {"variables",
                  {{{"id", "v1"}, {"key", "baseUrl"}, {"value", server.baseUrl()}, {"order", 0}, {"enabled", true}},
                   {{"id", "v2"}, {"key", "host"}, {"value", "from-collection"}, {"order", 1}, {"enabled", false}}}}});
        }
        return p;
    }

    void exportWorkspace(int collections = 1) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on and fails again at its own checks.
        const auto r = convert_tests::cli({"git-export", "--output", dir.path().string()}, payload(collections).dump());
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
};

TEST_F(ExportedWorkspaceRun, RunsWithItsEnvironmentsSecretsAndCollectionVariables) {
    exportWorkspace();
    // The two cases differ in both arguments. An environment can be given by its name or by its
    // file name, and the run can start in the collection's folder, where the environments lie one
    // level up, or at the root, which is enough while it holds a single collection.
    const struct {
        std::vector<std::string> args;
        const char* host;
        const char* key;
    } cases[] = {
        {{"--env", "Prod", dir.file("shop").string()}, "prod.example.com", "prod-key"},  // the environment's name
        {{"--env", "dev", dir.path().string()}, "dev.example.com", "dev-key"},           // its file, from the root
    };
    for (const auto& c : cases) {
        const auto before = server.requests().size();
        const auto r = cliWithEnv(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(server.requests().size(), before + 1);
        // The collection's value normally wins over the environment's, but its host is disabled.
        // If that switch were ignored, "from-collection" would arrive here.
        EXPECT_EQ(server.requests().back().header("X-Host"), c.host);
        EXPECT_EQ(server.requests().back().header("X-Key"), c.key);
    }
    // A disabled variable stays unset: the request is not sent with the references in it.
    const auto before = server.requests().size();
    // Without --env nothing gives a value to host or API_KEY, so the headers of the only request
    // cannot be filled in. The request fails with exit code 1, and the server's count stays the
    // same.
    const auto unset = cliWithEnv({"--format", "ndjson", dir.file("shop").string()});
    EXPECT_EQ(unset.exitCode, 1) << unset.err;
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_EQ(field(unset.out, "error").at(0).rfind("unresolved variables {{host}}, {{API_KEY}}: ", 0), 0u)
        << unset.out;
    const auto unknown = cliWithEnv({"--env", "staging", dir.file("shop").string()});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("environment \"staging\" not found in "), std::string::npos) << unknown.err;
    // The list shows the file names in lower case and not the names "Dev" and "Prod" from the
    // payload.
    EXPECT_NE(unknown.err.find("(environments: dev, prod)"), std::string::npos) << unknown.err;
}

// A folder set to "No auth" in the app (type "none" chosen on the folder) ends the inheritance
// of its requests, in the run of the directory and in the run of a preset; an inheriting folder,
// and the "none" older exports wrote for one, pass the collection's token on.
TEST_F(ExportedWorkspaceRun, AFolderSetToNoAuthSendsNoCredentialInEitherRun) {
    nlohmann::json p = payload();
    p["requests"].clear();
    p["collections"][0]["authType"] = "bearer";
    p["collections"][0]["authConfigData"] = R"({"bearerToken":"col-token"})";
    // The first and the last folder have the same type, "none", and differ only in the override
    // flag. With the flag set, none is a choice and stops the token; without it the folder counts
    // as inheriting, and the collection's token is sent.
    const struct {
        int id;
        const char* name;
        const char* authType;
        bool overridden;
        const char* sent;
    } folders[] = {{10, "Public", "none", true, ""},
                   {11, "Plain", "inherit", false, "Bearer col-token"},
                   {12, "Legacy", "none", false, "Bearer col-token"}};
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& f : folders) {
        p["folders"].push_back({{"id", f.id},
                                {"name", f.name},
                                {"parentCollectionId", 100},
                                {"parentFolderId", nullptr},
                                {"authType", f.authType},
                                {"isAuthOverridden", f.overridden},
                                {"authConfigData", ""},
                                {"prescript", ""},
                                {"postscript", ""},
                                {"sortOrder", f.id},
                                {"variables", nlohmann::json::array()}});
        // Each folder gets one request that inherits, with the folder's name as its path. Whatever
        // auth arrives has therefore passed through that folder.
        p["requests"].push_back({{"id", 1000 + f.id},
                                 {"name", std::string("In ") + f.name},
                                 {"method", "GET"},
                                 {"url", "{{baseUrl}}/" + std::string(f.name)},
                                 {"collectionId", nullptr},
                                 {"folderId", f.id},
                                 {"bodyType", "none"},
                                 {"authType", "inherit"},
                                 {"isAuthOverridden", false},
                                 {"authConfigData", ""},
                                 {"sortOrder", 0},
                                 {"headers", nlohmann::json::array()},
                                 {"parameters", nlohmann::json::array()},
                                 {"variables", nlohmann::json::array()}});
        ids.push_back(1000 + f.id);
    }
    // The preset selects the same three requests by id. It resolves auth on its own way through
    // the tool, so the directory run alone would not cover it.
    p["runnerPresets"] = {{{"id", 50},
                           {"name", "All"},
                           {"collectionId", 100},
                           {"folderId", nullptr},
                           {"executionMode", "sequential"},
                           {"delayBetweenRequests", 0},
                           {"parallelLimit", 1},
                           {"isDefault", true},
                           {"selectedRequestIds", ids},
                           {"requestOrder", ids},
                           {"sortOrder", 0},
                           {"version", 1}}};
    const auto exported = convert_tests::cli({"git-export", "--output", dir.path().string()}, p.dump());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;

    const std::vector<std::string> runs[] = {
        {dir.file("shop").string()},
        {"run", "--preset", dir.file("shop/runners/all.runner.yaml").string(), "--dir", dir.path().string()},
    };
    for (const auto& args : runs) {
        const auto before = server.requests().size();
        const auto r = cliWithEnv(args);
        ASSERT_EQ(r.exitCode, 0) << args.front() << ": " << r.err;
        ASSERT_EQ(server.requests().size(), before + 3) << args.front();
        const auto all = server.requests();
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& seen = all[before + i];
            // The folder is found by the request's path, so the check does not depend on the order
            // in which the two kinds of run send their requests.
            const auto& folder = *std::find_if(std::begin(folders), std::end(folders),
                                               [&](const auto& f) { return seen.path == "/" + std::string(f.name); });
            EXPECT_EQ(seen.header("Authorization"), folder.sent) << args.front() << " " << seen.path;
        }
    }
}

// The files a request sends from this computer go along into the export (one copy of each,
// names kept apart), named by paths of the directory's own; checked out elsewhere without the
// originals, the directory runs as a directory and as its preset from either folder, and the
// server gets the files' bytes. A file that cannot be read is said, not dropped in silence.
TEST_F(ExportedWorkspaceRun, TheFilesARequestSendsGoAlongAndTheDirectoryRunsWhereverItIs) {
    // The length is passed because the data begins with a zero byte, at which a plain literal
    // would be cut off.
    const std::string blob("\x00\x01bin\xc3\xa9", 7);  // the echo server answers only text
    dir.write("own/blob.bin", blob);
    // This file and the next have the same name but different content. The export has to keep both
    // without one overwriting the other.
    dir.write("own/up.txt", "uploaded\n");
    dir.write("own/other/up.txt", "another\n");
    nlohmann::json p = payload();
    p["requests"].clear();
    // The query takes {{host}} from the environment, which proves in each run below that the
    // environments were found. The id doubles as the sort order, so requests run in the order of
    // their ids.
    const auto request = [&](int id, const std::string& name, const std::string& type, const std::string& data) {
        return nlohmann::json{{"id", id},
                              {"name", name},
                              {"method", "POST"},
                              {"url", "{{baseUrl}}/" + name + "?h={{host}}"},
                              {"collectionId", 100},
                              {"folderId", nullptr},
                              {"bodyType", type},
                              {"bodyContentType", ""},
                              {"bodyData", data},
                              {"authType", "none"},
                              {"isAuthOverridden", false},
                              {"authConfigData", ""},
                              {"sortOrder", id},
                              {"headers", nlohmann::json::array()},
                              {"parameters", nlohmann::json::array()},
                              {"variables", nlohmann::json::array()}};
    };
    const auto file = [&](const char* key, const std::string& path) {
        return nlohmann::json{{"key", key}, {"value", path}, {"type", "file"}, {"enabled", true}};
    };
    p["requests"].push_back(request(201, "binary", "binary", dir.file("own/blob.bin").string()));
    // Rows a and c name the same file and b names the other up.txt. The export should therefore
    // write two copies for the three rows.
    p["requests"].push_back(
        request(202, "form", "form_data",
                nlohmann::json{{"formDataFields",
                                {file("a", dir.file("own/up.txt").string()),
                                 file("b", dir.file("own/other/up.txt").string()),
                                 file("c", dir.file("own/up.txt").string()),
                                 {{"key", "note"}, {"value", "n"}, {"type", "text"}, {"enabled", true}}}}}
                    .dump()));
    // This file was never created. The preset below leaves the request out, so it affects only the
    // run of the whole directory.
    p["requests"].push_back(request(203, "lost", "binary", dir.file("own/missing.bin").string()));
    p["runnerPresets"] = {{{"id", 50},
                           {"name", "Files"},
                           {"collectionId", 100},
                           {"folderId", nullptr},
                           {"executionMode", "sequential"},
                           {"delayBetweenRequests", 0},
                           {"parallelLimit", 1},
                           {"isDefault", true},
                           {"selectedRequestIds", {201, 202}},
                           {"requestOrder", {201, 202}},
                           {"sortOrder", 0},
                           {"version", 1}}};
    p["runnerPresets"].push_back(p["runnerPresets"][0]);
    // Changes the copy's id, name, mode and default flag; the selected requests and the rest stay
    // as in the first preset.
    p["runnerPresets"][1].update(
        {{"id", 51}, {"name", "At once"}, {"executionMode", "parallel"}, {"isDefault", false}});
    // The export goes into a folder of its own beside own, so that the two can be moved apart
    // later.
    const auto exported = convert_tests::cli({"git-export", "--output", dir.file("repo").string()}, p.dump());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // The missing file does not make the export fail, but it has to be mentioned in the output.
    EXPECT_NE(exported.out.find("missing.bin"), std::string::npos) << "the file that could not be taken along";
    // No path of this computer is committed, also not of the file that could not be taken along:
    // it is named as a file of the collection's folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("repo"))) {
        if (entry.path().extension() == ".yaml") {
            EXPECT_EQ(tolvo::testkit::readFile(entry.path()).find(dir.path().string()), std::string::npos)
                << entry.path();
        }
    }
    EXPECT_NE(tolvo::testkit::readFile(dir.file("repo/shop/POST_lost.yaml")).find("files/missing.bin"),
              std::string::npos);
    EXPECT_EQ(tolvo::testkit::readFile(dir.file("repo/shop/files/up.txt")), "uploaded\n");
    // The second file named up.txt goes into a numbered folder instead of getting a new name, so
    // its part can still be sent as "up.txt".
    EXPECT_EQ(tolvo::testkit::readFile(dir.file("repo/shop/files/2/up.txt")), "another\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("repo/shop/files/3"))) << "one copy of one file";

    // Whoever reads the parallel preset's file learns there what such a run leaves out.
    EXPECT_NE(tolvo::testkit::readFile(dir.file("repo/shop/runners/at-once.runner.yaml"))
                  .find("# A parallel run runs no collection or folder script"),
              std::string::npos);

    // rename does not create folders, so the new parent has to exist before the export can move
    // into it.
    std::filesystem::create_directories(dir.file("elsewhere"));
    std::filesystem::rename(dir.file("repo"), dir.file("elsewhere/repo"));
    // Takes the originals away. From here on a path that still led to them would fail, and only
    // the copies in the export can supply the bytes.
    std::filesystem::rename(dir.file("own"), dir.file("gone"));
    const std::string root = dir.file("elsewhere/repo").string();
    // The request whose file is not there is not sent, named with its file; the others run.
    const auto whole = cliWithEnv({"--env", "Dev", "--format", "ndjson", root + "/shop"});
    EXPECT_EQ(whole.exitCode, 1) << whole.err;
    const auto results = convert_tests::linesOfType(convert_tests::streamLines(whole.out), "result");
    ASSERT_EQ(results.size(), 3u) << whole.out;
    const auto lost = std::find_if(results.begin(), results.end(), [](const auto& r) { return r["name"] == "lost"; });
    ASSERT_NE(lost, results.end());
    EXPECT_EQ((*lost)["notSent"], true) << *lost;
    // The stored path is relative, and the message shows both it and where it was looked for. That
    // place is built from the collection's folder at its new location.
    EXPECT_NE(
        (*lost)["error"].get<std::string>().find(
            "the body file \"files/missing.bin\" cannot be sent: File not found: " + root + "/shop/files/missing.bin"),
        std::string::npos)
        << *lost;
    server.clearRequests();
    // With the failing request gone, the directory run has the same two requests as the preset, so
    // one set of checks fits all three runs.
    std::filesystem::remove(dir.file("elsewhere/repo/shop/POST_lost.yaml"));
    const std::string preset = root + "/shop/runners/files.runner.yaml";
    const std::vector<std::string> runs[] = {
        {"--env", "Dev", root + "/shop"},
        {"run", "--preset", preset, "--dir", root + "/shop", "--env", "Dev"},
        {"run", "--preset", preset, "--dir", root, "--env", "Dev"},
    };
    for (const auto& args : runs) {
        // For the preset runs the third argument from the end is the value of --dir, the one thing
        // in which they differ. The directory run has only three arguments, so its label is
        // "--env".
        SCOPED_TRACE(args[args.size() - 3]);
        const auto before = server.requests().size();
        const auto r = cliWithEnv(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(server.requests().size(), before + 2);
        // One copy is taken, and the references below point into it, so it has to live until the
        // end of the round.
        const auto all = server.requests();
        const auto& sentBinary = all[before];
        EXPECT_EQ(sentBinary.path, "/binary");
        EXPECT_EQ(sentBinary.query, "h=dev.example.com") << "the environment was found";
        EXPECT_EQ(sentBinary.body, blob);
        const auto& parts = all[before + 1].parts;
        const auto part = [&](const char* name) {
            const auto it = parts.find(name);
            return it == parts.end() ? std::string("<none>") : it->second.filename + ":" + it->second.content;
        };
        EXPECT_EQ(part("a"), "up.txt:uploaded\n");
        EXPECT_EQ(part("b"), "up.txt:another\n");
        EXPECT_EQ(part("c"), "up.txt:uploaded\n");
    }
    // Requests sent at the same time have no fixed order, so this run is judged by its exit code
    // alone.
    const auto parallel =
        cliWithEnv({"run", "--preset", root + "/shop/runners/at-once.runner.yaml", "--dir", root, "--env", "Dev"});
    EXPECT_EQ(parallel.exitCode, 0) << parallel.err;
}

// A root with one collection can be run directly, but with two the tool does not choose. The
// message lists the folder names, in alphabetical order, as they would have to be given.
TEST_F(ExportedWorkspaceRun, ARootWithSeveralCollectionsNamesThem) {
    exportWorkspace(2);
    const auto r = cliWithEnv({dir.path().string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("holds 2 collections (other-1, shop): run one of them"), std::string::npos) << r.err;
}

// A git export keeps every secret variable's value (the collection's, a folder's, a request's, an
// environment's) out of the committed files: the values go to the git-ignored .env, their names to
// .env.sample, and a run of the exported directory sends each of them where the request uses it.
TEST_F(DirectoryRun, AGitExportKeepsSecretsInDotEnvAndItsRunSendsThem) {
    using nlohmann::json;
    // The secret flag is added only when it is set, so an ordinary variable goes into the payload
    // without the key.
    const auto variable = [](const std::string& key, const std::string& value, bool secret) {
        json v = {{"id", "v-" + key}, {"key", key}, {"value", value}, {"order", 0}, {"enabled", true}};
        if (secret) v["isSecret"] = true;
        return v;
    };
    // Both collections have a variable named sig with different values. In the one .env they
    // share, the values stay apart only if each name says which collection it belongs to.
    const auto collection = [&](std::int64_t id, const std::string& name, const std::string& sig) {
        return json{
            {"id", id},
            {"name", name},
            {"authType", "none"},
            {"authConfigData", ""},
            {"prescript", ""},
            {"postscript", ""},
            {"sortOrder", 0.0},
            {"isHidden", false},
            {"isSharedWithAI", false},
            {"variables", json::array({variable("base", server.baseUrl(), false), variable("sig", sig, true)})}};
    };
    const json header = {{"id", "h1"},        {"key", "X-Api-Key"}, {"value", "{{apiKey}}"},
                         {"isEnabled", true}, {"isSecret", false},  {"order", 0}};
    const json header2 = {{"id", "h2"},        {"key", "X-R"},      {"value", "{{rk}}"},
                          {"isEnabled", true}, {"isSecret", false}, {"order", 1}};
    // A header row marked secret, its value written in it.
    const json header3 = {{"id", "h3"},        {"key", "X-Signature"}, {"value", "hdr-secret-4"},
                          {"isEnabled", true}, {"isSecret", true},     {"order", 2}};
    // The request draws on four levels: base and sig from the collection, fk from the folder, rk
    // from the request itself and accountKey from the environment. A secret that the export moved
    // out and the run did not bring back would leave its reference unresolved.
    const json request = {{"id", 301},
                          {"name", "Items"},
                          {"method", "GET"},
                          {"url", "{{base}}/v1/{{sig}}/items?f={{fk}}&k={{accountKey}}"},
                          {"collectionId", nullptr},
                          {"folderId", 201},
                          {"bodyType", "none"},
                          {"bodyContentType", ""},
                          {"bodyData", ""},
                          {"authType", "inherit"},
                          {"isAuthOverridden", false},
                          {"authConfigData", ""},
                          {"prescript", ""},
                          {"postscript", ""},
                          {"skipParentScripts", false},
                          {"sortOrder", 1.0},
                          {"description", ""},
                          {"headers", json::array({header, header2, header3})},
                          {"parameters", json::array()},
                          {"variables", json::array({variable("rk", "r-secret-3", true)})}};
    const json folder = {{"id", 201},
                         {"name", "Store"},
                         {"parentCollectionId", 101},
                         {"parentFolderId", nullptr},
                         {"authType", "inherit"},
                         {"isAuthOverridden", false},
                         {"authConfigData", ""},
                         {"prescript", ""},
                         {"postscript", ""},
                         {"sortOrder", 0.0},
                         {"variables", json::array({variable("fk", "f-secret-9", true)})}};
    const json environment = {
        {"id", 401},
        {"name", "dev"},
        {"variables",
         json::array(
             {{{"id", 402}, {"key", "accountKey"}, {"value", "acc-secret-7"}, {"type", "secret"}, {"enabled", true}},
              {{"id", 403}, {"key", "apiKey"}, {"value", "api-secret-5"}, {"type", "secret"}, {"enabled", true}}})}};
    const json payload = {{"version", "1.0"},
                          {"workspace", {{"id", 1}, {"name", "W"}}},
                          {"collections", json::array({collection(101, "Shop", "sig-secret-1"),
                                                       collection(102, "Other", "sig-secret-2")})},
                          {"folders", json::array({folder})},
                          {"requests", json::array({request})},
                          {"environments", json::array({environment})},
                          {"runnerPresets", json::array()}};
    const auto run = convert_tests::cli({"git-export", "--output", dir.path().string(), "--force"}, payload.dump());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::vector<std::string> secrets = {"sig-secret-1", "sig-secret-2", "f-secret-9",  "r-secret-3",
                                              "acc-secret-7", "api-secret-5", "hdr-secret-4"};
    tolvo::testkit::dotEnvHoldingEvery(dir.path(), secrets);
    const std::string sample = tolvo::testkit::readFile(dir.file(".env.sample"));
    // Each under a name that says whose it is.
    for (const char* name : {"FOLDER_201__FK=", "REQUEST_301__RK=", "ENV_401__ACCOUNT_KEY=", "ENV_401__API_KEY=",
                             "COLLECTION_101__SIG=", "COLLECTION_102__SIG=", "REQUEST_301__HEADER__X_SIGNATURE="})
        EXPECT_NE(sample.find(name), std::string::npos) << name << "\n" << sample;

    const auto r = cliWithEnv({"--format", "ndjson", "--env", "dev", dir.file("shop").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The value of sig is that of collection 101 and not "sig-secret-2", although both are in the
    // same .env.
    EXPECT_EQ(seen[0].target, "/v1/sig-secret-1/items?f=f-secret-9&k=acc-secret-7");
    EXPECT_EQ(seen[0].header("X-Api-Key"), "api-secret-5");
    EXPECT_EQ(seen[0].header("X-R"), "r-secret-3");
    EXPECT_EQ(seen[0].header("X-Signature"), "hdr-secret-4");

    // A reference that comes out as nothing is not sent as a missing header: it is named.
    dir.write("shop/collection.yaml", tolvo::testkit::readFile(dir.file("shop/collection.yaml")) +
                                          "    - key: apiKey\n      value: \"\"\n      enabled: true\n");
    const auto emptied = cliWithEnv({"--format", "ndjson", "--env", "dev", dir.file("shop").string()});
    EXPECT_EQ(emptied.exitCode, 1);
    EXPECT_NE(emptied.out.find("\"error\":\"unresolved variable {{apiKey}}: "), std::string::npos) << emptied.out;
    // Still the one request from the first run: the second was stopped before sending.
    EXPECT_EQ(server.requests().size(), 1u);
}

// A secret typed as it is into an auth (the collection's, a folder's, a request's, of every kind
// the app masks) is committed nowhere by a git export: the file refers to a variable of its own,
// the value is in .env and the name in .env.sample. A run of the exported directory sends each
// where the auth puts it, and an import gives every literal back; without .env the import keeps
// the reference, which names the variable to set.
TEST_F(DirectoryRun, AGitExportKeepsSecretsTypedIntoAuthInDotEnvAndItsRunAndImportUseThem) {
    using nlohmann::json;
    // One row describes one request of the payload. Its settings are either an object in the form
    // of its auth type or an empty string for a request that inherits, and its position in the
    // list becomes its URL path.
    struct Kind {
        std::int64_t id;
        const char* name;
        const char* type;
        json settings;
        std::vector<std::string> secrets;  // the values typed in
        std::string reference;             // the first one's variable in the committed file
    };
    // In the app's forms: flat for the first four, nested under the scheme's name for the others.
    const std::vector<Kind> kinds = {
        {301, "Inherits folder", "inherit", "", {}, ""},
        {302,
         "Key",
         "apiKey",
         {{"apiKeyName", "X-Key"}, {"apiKeyValue", "req-key-3"}, {"apiKeyLocation", "header"}},
         {"req-key-3"},
         "REQUEST_302__AUTH__API_KEY_VALUE"},
        {303,
         "Signed",
         "jwt",
         {{"jwtAlgorithm", "HS256"}, {"jwtSecret", "req-jwt-4"}, {"jwtPayload", R"({"sub":"ci"})"}},
         {"req-jwt-4"},
         "REQUEST_303__AUTH__JWT_SECRET"},
        {304,
         "Stored token",
         "oauth2",
         {{"oauth2",
           {{"grantType", "authorization_code"},
            {"clientId", "c"},
            {"clientSecret", "req-cs-5"},
            {"accessToken", "req-oauth-6"},
            {"refreshToken", "req-refresh-7"}}}},
         {"req-cs-5", "req-oauth-6", "req-refresh-7"},
         "REQUEST_304__AUTH__OAUTH2_CLIENT_SECRET"},
        {305,
         "Digest",
         "digest",
         {{"digest", {{"username", "ann"}, {"password", "req-digest-8"}}}},
         {"req-digest-8"},
         "REQUEST_305__AUTH__DIGEST_PASSWORD"},
        {306,
         "Bucket",
         "awsSigV4",
         {{"awsSigV4",
           {{"accessKey", "AKID"},
            {"secretKey", "req-aws-9"},
            {"region", "us-east-1"},
            {"service", "s3"},
            {"sessionToken", "req-session-10"}}}},
         {"req-aws-9", "req-session-10"},
         "REQUEST_306__AUTH__AWS_SIG_V4_SECRET_KEY"},
        {307, "Inherits collection", "inherit", "", {}, ""},
    };
    // Adds the fields that collections, folders and requests have in common. The settings are
    // stored as JSON text, and an empty string for those that inherit. The base object is taken by
    // value and returned, so a caller can pass it in place.
    const auto entity = [](json e, const char* type, const json& settings) {
        e["authType"] = type;
        e["isAuthOverridden"] = std::string(type) != "inherit";
        e["authConfigData"] = settings.is_object() ? settings.dump() : "";
        e["prescript"] = "";
        e["postscript"] = "";
        e["sortOrder"] = 0.0;
        e["variables"] = json::array();
        return e;
    };
    json collection = entity({{"id", 101}, {"name", "Shop"}, {"isHidden", false}, {"isSharedWithAI", false}}, "bearer",
                             {{"bearerToken", "col-bearer-1"}});
    collection["variables"].push_back(
        {{"id", "v1"}, {"key", "base"}, {"value", server.baseUrl()}, {"order", 0}, {"enabled", true}});
    const json folder =
        entity({{"id", 201}, {"name", "Store"}, {"parentCollectionId", 101}, {"parentFolderId", nullptr}}, "basic",
               {{"basicUsername", "ann"}, {"basicPassword", "fold-basic-2"}});
    json payload = {{"version", "1.0"},
                    {"workspace", {{"id", 1}, {"name", "W"}}},
                    {"collections", json::array({collection})},
                    {"folders", json::array({folder})},
                    {"requests", json::array()},
                    {"environments", json::array()},
                    {"runnerPresets", json::array()}};
    // The index makes the paths: 301 is /r0, 302 is /r1 and so on to 307 at /r6. Request 307 lies
    // directly in the collection, the others in the folder, so that the two inheriting requests
    // meet different auth.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto& k = kinds[i];
        json r = entity({{"id", k.id},
                         {"name", k.name},
                         {"method", "GET"},
                         {"url", "{{base}}/r" + std::to_string(i)},
                         {"collectionId", k.id == 307 ? json(101) : json(nullptr)},
                         {"folderId", k.id == 307 ? json(nullptr) : json(201)},
                         {"bodyType", "none"},
                         {"bodyContentType", ""},
                         {"bodyData", ""},
                         {"skipParentScripts", false},
                         {"description", ""},
                         {"headers", json::array()},
                         {"parameters", json::array()}},
                        k.type, k.settings);
        // Replaces the 0 that entity sets, so the requests run in the order of the list.
        r["sortOrder"] = static_cast<double>(i);
        payload["requests"].push_back(r);
    }
    const auto exported =
        convert_tests::cli({"git-export", "--output", dir.path().string(), "--force"}, payload.dump());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // With each secret moved out, the export has no reason to warn about credentials in its files.
    EXPECT_EQ(exported.out.find("plaintext credentials"), std::string::npos) << exported.out;

    std::vector<std::string> secrets = {"col-bearer-1", "fold-basic-2"};
    for (const auto& k : kinds) secrets.insert(secrets.end(), k.secrets.begin(), k.secrets.end());
    tolvo::testkit::dotEnvHoldingEvery(dir.path(), secrets);
    const std::string sample = tolvo::testkit::readFile(dir.file(".env.sample"));
    std::vector<std::string> names = {"COLLECTION_101__AUTH__BEARER_TOKEN", "FOLDER_201__AUTH__BASIC_PASSWORD"};
    for (const auto& k : kinds)
        if (!k.reference.empty()) names.push_back(k.reference);
    // The line breaks around the name make this a check of the whole line: nothing may stand after
    // the equals sign, so the sample gives the name without the value.
    for (const auto& name : names) EXPECT_NE(sample.find("\n" + name + "=\n"), std::string::npos) << name << sample;
    EXPECT_NE(tolvo::testkit::readFile(dir.file("shop/collection.yaml")).find("{{COLLECTION_101__AUTH__BEARER_TOKEN}}"),
              std::string::npos);

    // The run of the exported collection sends every one where its auth puts it.
    const auto run = cliWithEnv({"--format", "ndjson", dir.file("shop").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    // Keyed by path, so the checks do not depend on order, and a path requested more than once
    // counts once, with the last request kept.
    std::map<std::string, tolvo::testkit::RecordedRequest> seen;
    for (const auto& r : server.requests()) seen[r.path] = r;
    ASSERT_EQ(seen.size(), kinds.size()) << run.out;
    EXPECT_EQ(seen["/r0"].header("Authorization"), "Basic " + tolvo::common::base64Encode("ann:fold-basic-2"));
    EXPECT_EQ(seen["/r1"].header("X-Key"), "req-key-3");
    // Skips the seven characters of "Bearer " to get the bare token.
    const std::string jwt = seen["/r2"].header("Authorization").substr(7);
    const auto dot = jwt.rfind('.');
    ASSERT_NE(dot, std::string::npos) << jwt;
    // In a JWT the part after the last dot is the signature over everything before it. Computing
    // it again with the typed secret proves that the tool signed with the real value and not with
    // the text of the reference.
    EXPECT_EQ(jwt.substr(dot + 1),
              tolvo::common::base64UrlEncode(tolvo::common::hmacSha256("req-jwt-4", jwt.substr(0, dot))));
    // The stored access token is used directly. The client secret and the refresh token are in the
    // payload but do not appear in this header.
    EXPECT_EQ(seen["/r3"].header("Authorization"), "Bearer req-oauth-6");
    EXPECT_EQ(seen["/r5"].header("X-Amz-Security-Token"), "req-session-10");
    // The secret key itself is never sent, so only the start of the header, with the access key,
    // can be compared. The session token has a header of its own, checked above.
    EXPECT_TRUE(seen["/r5"].header("Authorization").starts_with("AWS4-HMAC-SHA256 Credential=AKID/"));
    EXPECT_EQ(seen["/r6"].header("Authorization"), "Bearer col-bearer-1");

    // An import gives each literal back where the file holds the reference to its own variable.
    const auto importAuth = [&] {
        std::map<std::int64_t, json> out;
        const auto imported = convert_tests::cli({"git-import", dir.path().string()});
        EXPECT_EQ(imported.exitCode, 0) << imported.err;
        for (const auto& line : convert_tests::streamLines(imported.out))
            if (line.contains("data") && line["data"].contains("authConfigData")) {
                const std::string text = line["data"]["authConfigData"].get<std::string>();
                out[line["id"].get<std::int64_t>()] = text.empty() ? json() : json::parse(text);
            }
        return out;
    };
    auto auth = importAuth();
    EXPECT_EQ(auth[101], collection["authConfigData"].get<std::string>().empty()
                             ? json()
                             : json::parse(collection["authConfigData"].get<std::string>()));
    EXPECT_EQ(auth[201], json::parse(folder["authConfigData"].get<std::string>()));
    // Compares the settings as a whole, so fields that are no secrets, such as the region or the
    // user name, have to survive the round trip too.
    for (const auto& r : payload["requests"]) {
        const std::string given = r["authConfigData"];
        EXPECT_EQ(auth[r["id"].get<std::int64_t>()], given.empty() ? json() : json::parse(given)) << r["name"];
    }
    // The committed files stay the same, and only the values are gone. The second import therefore
    // shows what someone gets who has the directory without its .env.
    std::filesystem::remove(dir.file(".env"));
    auth = importAuth();
    EXPECT_EQ(auth[201]["basicPassword"], "{{FOLDER_201__AUTH__BASIC_PASSWORD}}");
    EXPECT_EQ(auth[304]["oauth2"]["accessToken"], "{{REQUEST_304__AUTH__OAUTH2_ACCESS_TOKEN}}");
}

}  // namespace
