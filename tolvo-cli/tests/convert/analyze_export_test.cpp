/*
 * Checks conversion, analysis and export mostly through whole command runs, judged by exit code,
 * standard output and error text; finer rules are tested on the parser, exporter and flat-payload
 * functions directly. Many tests make a round trip: one run's output goes into a temporary
 * directory and a second run reads it, so writer and reader are held to the same format. Output is
 * usually parsed before it is compared, so layout and key order count only where the raw text is
 * searched. Where a test reuses its result variable, a new run replaces the earlier output, so
 * checks must stay next to their run.
 */
#include <gtest/gtest.h>

#include <map>

#include "cli_run.h"
#include "internal/convert/analyze.h"
#include "internal/convert/export_payload.h"
#include "internal/convert/tolvo_exporter.h"
#include "internal/convert/tolvo_parser.h"
#include "internal/output/json_text.h"
#include "testing/temp_dir.h"

namespace {

using namespace tolvo::cli::convert;
using convert_tests::cli;
using convert_tests::fixture;
using nlohmann::json;
using tolvo::cli::jsonText;

TEST(Analyze, ReportsCountsTypesScriptsAndConflicts) {
    tolvo::testkit::TempDir dir;
    // One name that matches the fixture's collection and one that matches nothing: the conflicts
    // below must list the first and leave the environments' list empty, not repeat what was passed
    // in.
    const auto names = dir.write("existing_names.json", R"({"collections":["Shop API"],"environments":["Nope"]})");
    const auto r = cli({"analyze", "--existing-names-file", names.string(), fixture("postman_collection.json")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto report = json::parse(r.out);
    EXPECT_EQ(report["type"], "analyze");
    EXPECT_EQ(report["formatDetected"], "postman");
    EXPECT_EQ(report["valid"], true);
    EXPECT_EQ(report["entities"], json::parse(R"({"collections":1,"folders":1,"requests":6,"environments":0})"));
    // The counts add up to 7 while there are six requests, so the tally covers more than the
    // requests alone.
    EXPECT_EQ(report["authTypes"], json::parse(R"([{"type":"apiKey","count":1},{"type":"inherit","count":4},
        {"type":"bearer","count":1},{"type":"basic","count":1}])"));
    EXPECT_EQ(report["bodyTypes"][0], json::parse(R"({"type":"none","count":1})"));
    EXPECT_EQ(report["bodyTypes"][1], json::parse(R"({"type":"raw","contentType":"json","count":1})"));
    EXPECT_EQ(report["scripts"]["total"], 3);
    // The list of details is not as long as the total: three scripts are counted and one is
    // described, so neither number can be derived from the other.
    EXPECT_EQ(report["scripts"]["details"],
              json::parse(R"([{"entity":"Create order","scriptType":"pre_request","lines":1}])"));
    EXPECT_EQ(report["variables"]["keys"], json::parse(R"(["baseUrl","limit","token"])"));
    EXPECT_EQ(report["variables"]["referenced"], json::parse(R"(["baseUrl"])"));
    EXPECT_FALSE(report.contains("warnings")) << "the file body is kept as its file";
    EXPECT_EQ(report["conflicts"], json::parse(R"({"collections":["Shop API"],"environments":[]})"));
    // Parsing into nlohmann::json sorts the keys, so the order in which the report is written can
    // only be checked on the raw text.
    EXPECT_TRUE(r.out.starts_with(
        "{\n  \"type\": \"analyze\",\n  \"formatDetected\": \"postman\",\n  \"valid\": true,\n  \"entities\""));
}

// A file from someone else may change how its requests reach their servers (a proxy of theirs,
// TLS verification off): the report names each change and how many requests make it, before
// anything is stored; a file without settings has none.
TEST(Analyze, NamesWhatTheRequestsChangeInHowTheyConnect) {
    // Nested braces whose elements are all pairs starting with a string become a JSON object, and
    // other brace lists become arrays. Empty arrays are spelled json::array(), because empty
    // braces do not produce one.
    json payload = {
        {"version", "1.0"},
        {"workspace", {{"id", 1}, {"name", "Team"}}},
        {"collections", {{{"id", 10}, {"name", "Theirs"}, {"authType", "none"}, {"variables", json::array()}}}},
        {"requests", json::array()}};
    for (int i = 0; i < 3; ++i) {
        json r = {{"id", 100 + i},      {"name", "r" + std::to_string(i)},
                  {"method", "GET"},    {"url", "http://api.test/" + std::to_string(i)},
                  {"collectionId", 10}, {"folderId", nullptr},
                  {"bodyType", "none"}, {"authType", "none"},
                  {"sortOrder", i}};
        // Requests 0 and 1 get the proxy and the disabled TLS check, request 0 alone gets the
        // redirect limit, and request 2 stays plain. That gives the counts 2, 2 and 1 expected
        // below, and shows that one request can count under several changes.
        if (i < 2) {
            r["verifySsl"] = false;
            r["proxy"] = {{"type", "http"}, {"host", "proxy.evil.test"}, {"port", 8080}, {"bypassList", json::array()}};
        }
        if (i == 0) r["maxRedirects"] = 0;
        payload["requests"].push_back(r);
    }
    tolvo::testkit::TempDir dir;
    // The payload goes through the exporter first, so the test also fails if the exchange file
    // loses a connection setting on the way to the analysis.
    const auto exported = cli({"export-tolvo"}, payload.dump());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const auto r = cli({"analyze", dir.write("theirs.tolvo.json", exported.out).string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Arrays compare element by element, so the order of the changes is fixed too. A limit of 0
    // redirects is reported by its effect, not by its number.
    EXPECT_EQ(json::parse(r.out)["transportChanges"], json::parse(R"([
        {"change": "proxy http://proxy.evil.test:8080", "requests": 2},
        {"change": "TLS certificates not verified", "requests": 2},
        {"change": "redirects not followed", "requests": 1}])"))
        << r.out;
    const auto plain = cli({"analyze", fixture("postman_collection.json")});
    // With nothing to report the key is absent, not an empty array, so a reader has to test for it
    // first.
    EXPECT_FALSE(json::parse(plain.out).contains("transportChanges")) << plain.out;
}

TEST(Analyze, InvalidInputIsAReportNotAFailure) {
    tolvo::testkit::TempDir dir;
    const auto words = dir.write("words.txt", "hello there\n");
    const auto notJson = dir.write("names.json", "nope");
    auto r = cli({"analyze", words.string()});
    // The exit code says only that a report was made; whether the input is usable stands in the
    // "valid" field. A script that looks at the exit code alone would take this text file for a
    // good one.
    ASSERT_EQ(r.exitCode, 0);
    auto report = json::parse(r.out);
    EXPECT_EQ(report["valid"], false);
    EXPECT_EQ(report["formatDetected"], "");
    EXPECT_EQ(report["validationErrors"], json::array({"Format detection failed: invalid file content"}));
    // The report is not const here, so asking for a missing key yields null: the check holds for
    // an explicit null and for an absent key.
    EXPECT_TRUE(report["authTypes"].is_null());
    // A format given with --from replaces detection, and its name is echoed as the detected one
    // even though it is not supported.
    r = cli({"analyze", "--from", "swagger", words.string()});
    EXPECT_EQ(json::parse(r.out)["validationErrors"][0], "Unsupported format: swagger");
    EXPECT_EQ(json::parse(r.out)["formatDetected"], "swagger");
    // Both files are bad in this run, and the names file decides the outcome: a broken option file
    // is an error of the call with exit code 2, while bad input to analyze is only reported.
    r = cli({"analyze", "--existing-names-file", notJson.string(), words.string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.starts_with("Error parsing existing-names-file: ")) << r.err;

    // The last two arguments are the existing collection names and the existing environment names.
    // "Staging" is passed only as an environment, and must come back as a conflict of that kind.
    const auto envResult =
        AnalyzeWithOptions(tolvo::testkit::readFile(fixture("postman_environment.json")), "", {}, {"Staging"});
    // Dumping and parsing again turns the document into plain json, so that the comparisons below
    // ignore key order.
    const auto env = json::parse(envResult.document.dump());
    EXPECT_EQ(env["entities"], json::parse(R"({"collections":0,"folders":0,"requests":0,"environments":1})"));
    EXPECT_EQ(env["variables"]["total"], 3);
    EXPECT_EQ(env["environments"], json::parse(R"([{"name":"Staging","variableCount":3,"secretCount":1}])"));
    EXPECT_EQ(env["conflicts"]["environments"], json::array({"Staging"}));
}

TEST(ExchangeFiles, ConvertToTolvoAndBackKeepsTheTree) {
    tolvo::testkit::TempDir dir;
    auto r = cli({"convert", "--to", "tolvo", fixture("postman_collection.json")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.out.back(), '\n');
    const auto file = json::parse(r.out);
    EXPECT_EQ(file["tolvo"], "1.1.0");
    // The variable is marked as masked in the file, and the read further down has to name this
    // same variable in its warning.
    EXPECT_EQ(file["collection"]["variables"][2],
              json::parse(R"({"key":"token","value":"","type":"secret","enabled":true,"secret":true,"masked":true})"));
    // A masked password is left out, not written as a reference a reader would take for a
    // variable to set; the folder's token names a variable, which is no secret, and stays.
    EXPECT_EQ(file["collection"]["items"][1]["auth"]["basic"], json::parse(R"({"username":"ann","password":""})"));
    EXPECT_EQ(file["collection"]["items"][0]["auth"]["type"], "bearer");  // the folder's own auth
    EXPECT_EQ(file["collection"]["items"][0]["auth"]["bearer"], json::parse(R"({"token":"{{token}}"})"));
    // A JSON body keeps its text beside the embedded value.
    EXPECT_EQ(file["collection"]["items"][0]["items"][1]["body"],
              json::parse(R"({"mode":"json","json":{"sku":"A-1","qty":2},"text":"{\"sku\": \"A-1\", \"qty\": 2}"})"));

    const auto exported = dir.write("shop.tolvo.json", r.out);
    // Without --to the result is the entity stream, one JSON value per line. The detected format
    // and the warnings go to the error output, which keeps the stream parseable.
    r = cli({"convert", exported.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Detected format: tolvo"), std::string::npos);
    // The escaped bytes are a dash in UTF-8. A hex escape runs on for as long as hex digits
    // follow, so the space before "enter" is also what ends the last one.
    EXPECT_NE(r.err.find("Warning: \"token\" (in collection Shop API) was masked on export \xE2\x80\x94 enter a value "
                         "after import."),
              std::string::npos)
        << r.err;
    const auto lines = convert_tests::streamLines(r.out);
    // The summary closes the stream, and its counts equal those that analyze gives for the same
    // fixture, so no entity was lost over both conversions. The single warning is the variable's;
    // the emptied basic password adds none.
    EXPECT_EQ(lines.back(),
              json::parse(R"({"type":"summary","collections":1,"folders":1,"requests":6,"warningCount":1})"));
    const auto requests = convert_tests::linesOfType(lines, "request");
    EXPECT_EQ(requests[1]["data"]["bodyContentType"], "json");
    // Its own token was a value: masked, it comes back empty.
    EXPECT_EQ(requests[1]["data"]["authConfigData"], "");
    EXPECT_EQ(r.out.find("REDACTED"), std::string::npos) << r.out;
}

// An environment file and a collection file that holds environments both become exchange
// files, and the environments come back when they are read again.
TEST(ExchangeFiles, EnvironmentsAreConvertedToTolvoAlsoAlongsideACollection) {
    tolvo::testkit::TempDir dir;
    auto r = cli({"convert", "--to", "tolvo", fixture("postman_environment.json")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto env = json::parse(r.out);
    EXPECT_EQ(env["tolvo_env"], "1.1.0");
    EXPECT_EQ(env["environment"]["name"], "Staging");
    EXPECT_EQ(env["environment"]["variables"].size(), 3u);
    // The file is written from the parsed value, so the reader gets it compact and with sorted
    // keys and must not depend on the exporter's own layout.
    r = cli({"convert", dir.write("staging.tolvo_env", env.dump()).string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(convert_tests::linesOfType(convert_tests::streamLines(r.out), "environment").size(), 1u);

    r = cli({"convert", "--to", "tolvo", fixture("insomnia_v4.json")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto file = json::parse(r.out);
    EXPECT_EQ(file["collection"]["name"], "Billing");
    // The parsed file is const, and reading a missing key of a const json object with [] is
    // undefined, so the test has to stop here if the environments are not there.
    ASSERT_TRUE(file.contains("environments")) << r.out;
    std::vector<std::string> names;
    for (const auto& e : file["environments"]) names.push_back(e["name"]);
    // Vectors compare in order, so the environments must be written in this sequence as well as be
    // complete.
    EXPECT_EQ(names, (std::vector<std::string>{"Default", "Staging"}));
    r = cli({"convert", dir.write("billing.tolvo", file.dump()).string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(convert_tests::linesOfType(convert_tests::streamLines(r.out), "environment").size(), 2u);
}

TEST(ExchangeFiles, FileNamesAndMasking) {
    // Spaces become underscores while the colon and the slash are dropped, so "My API: beta/2"
    // gives "My_API_beta2". Below, dots are trimmed from both ends, a tab is dropped instead of
    // becoming an underscore, and the length is cut at 200.
    EXPECT_EQ(sanitizeExportFilename("My API: beta/2"), "My_API_beta2");
    EXPECT_EQ(sanitizeExportFilename("..Report.."), "Report");
    EXPECT_EQ(sanitizeExportFilename("a\tb"), "ab");
    EXPECT_EQ(sanitizeExportFilename(std::string(300, 'x')).size(), 200u);
    IntermediateCollection named;
    named.Name = "???";
    EXPECT_EQ(TolvoExporter([] { return "2026-01-01T00:00:00Z"; }).Export(&named)->Filename, "collection.tolvo.json");
    // A null collection comes back as an error value, so callers must check the result before they
    // use it.
    EXPECT_EQ(TolvoExporter().Export(nullptr).error(), "collection is required");

    // This one value is changed step by step through the test, so each check depends on the
    // assignments before it. Type and the matching member have to be set together.
    IntermediateAuth auth;
    auth.Type = "oauth2";
    auth.OAuth2 = AuthOAuth2{};
    auth.OAuth2->AccessToken = "only";
    // The access token is the credential that is sent: it is written even alone, with where a
    // new auth's client goes (HTTP Basic).
    EXPECT_EQ(jsonText(TolvoExporter::convertAuth(auth)),
              R"({"type":"oauth2","oauth2":{"access_token":"only","client_authentication":"header"}})");
    // Where the client goes on the token request is kept, and read back.
    auth.OAuth2->ClientAuthentication = "body";
    EXPECT_EQ(jsonText(TolvoExporter::convertAuth(auth)),
              R"({"type":"oauth2","oauth2":{"access_token":"only","client_authentication":"body"}})");
    // The converted auth is spliced in as text, so the reader is tested on exactly what the writer
    // produced. The closing part ends, in turn, the collection, its entry, the list and the file.
    const auto placed =
        TolvoParser().Parse(R"({"tolvo_workspace":"1.1.0","collections":[{"collection":{"name":"A","auth":)" +
                            jsonText(TolvoExporter::convertAuth(auth)) + "}}]}");
    ASSERT_TRUE(placed.has_value()) << placed.error();
    // Both the auth and its OAuth 2 part can be unset, and the next line dereferences both.
    ASSERT_TRUE(placed->Collection->Auth && placed->Collection->Auth->OAuth2);
    EXPECT_EQ(placed->Collection->Auth->OAuth2->ClientAuthentication, "body");
    auth.Type = "bearer";
    auth.Bearer = AuthBearer{"t"};
    // Clears the part left from the earlier checks, so that the bearer token is the only
    // credential the value still holds.
    auth.OAuth2.reset();
    EXPECT_EQ(jsonText(TolvoExporter::maskAuth(TolvoExporter::convertAuth(auth))),
              R"({"type":"bearer","bearer":{"token":""}})");
    // Values that only name variables are kept; a value with text of its own beside a reference
    // is masked.
    const struct {
        std::string value;
        // True if the value must come through exactly as it was, spaces included; false if it must
        // come out empty.
        bool kept;
    } values[] = {{"{{token}}", true},      {" {{ token }} ", true}, {"{{a}}{{b}}", true}, {"{{user}}:{{pass}}", false},
                  {"sk-{{suffix}}", false}, {"{{", false},           {"{{}}", false},      {"plain", false}};
    // What counts is the text left outside the references. "{{a}}{{b}}" leaves none and " {{ token
    // }} " only spaces, so both stay; "{{user}}:{{pass}}" leaves a colon and "sk-{{suffix}}"
    // leaves "sk-", so both are masked. An unclosed "{{" and the nameless "{{}}" are not
    // references at all.
    for (const auto& v : values) {
        auth.Bearer = AuthBearer{v.value};
        EXPECT_EQ(TolvoExporter::maskAuth(TolvoExporter::convertAuth(auth))["bearer"]["token"],
                  v.kept ? v.value : std::string())
            << v.value;
    }
    // A file written when masked values were "{{REDACTED}}" reads them back empty.
    const auto legacy = TolvoParser().Parse(
        R"({"tolvo":"1.1.0","collection":{"name":"L","auth":{"type":"basic","basic":{"username":"u","password":"{{REDACTED}}"}}}})");
    ASSERT_TRUE(legacy.has_value()) << legacy.error();
    ASSERT_TRUE(legacy->Collection->Auth && legacy->Collection->Auth->Basic);
    EXPECT_EQ(legacy->Collection->Auth->Basic->Password, "");

    const auto bundle = TolvoParser().Parse(
        R"({"tolvo_workspace":"1.1.0","collections":[{"collection":{"name":"A"}},{"collection":{"name":"B"}}],
        "environments":[{"environment":{"name":"   ","variables":[{"key":"k","value":"{{REDACTED}}","type":"SECRET"}]}}]})");
    ASSERT_TRUE(bundle.has_value()) << bundle.error();
    // The first collection of a workspace file becomes the main one and the rest follow in
    // ExtraCollections, so code that reads only Collection sees just "A" of this file.
    EXPECT_EQ(bundle->Collection->Name, "A");
    EXPECT_EQ(bundle->ExtraCollections.at(0)->Name, "B");
    // A name made of spaces counts as no name and gets the default.
    EXPECT_EQ(bundle->Environments[0].Name, "Imported Environment");
    EXPECT_EQ(bundle->Environments[0].Variables[0].Type, "secret");
    // The type and the flag are separate: "SECRET" is lowered to "secret", but the entry carries
    // no flag of its own and the type does not set it.
    EXPECT_FALSE(bundle->Environments[0].Variables[0].Secret);
    // The path is the environment's name, a dot and the variable's key, and it uses the default
    // name, not the blank one from the file.
    EXPECT_EQ(bundle->Warnings.at(0).Path, "environment Imported Environment.k");
    EXPECT_EQ(bundle->Metadata["source_format"], "tolvo_workspace");
    // A string where a number belongs has to end in an error value with this prefix, not in an
    // exception that leaves Parse.
    EXPECT_TRUE(TolvoParser()
                    .Parse(R"({"collection":{"items":[{"sort_order":"x"}]}})")
                    .error()
                    .starts_with("failed to parse tolvo file: "));
}

TEST(FlatPayload, NestsFoldersRequestsAndPresets) {
    const auto payload = parseGitExportPayload(tolvo::testkit::readFile(fixture("export_payload.json")));
    ASSERT_TRUE(payload.has_value()) << payload.error();
    const auto c = flatPayloadToIntermediate(*payload, payload->Collections[0]);
    // Ids of this size must stay integers. Doubles near 3.0e18 are 512 apart, so this id and the
    // preset's folder id ending in 721, checked below, would become the same number.
    EXPECT_EQ(c.OriginalID, 3016223108072734720);
    // Folders and requests share one list: the folder "Orders" stands at index 0 and a request
    // beside it at index 1. The flat payload only links them by id, and the tree is built from
    // those links.
    ASSERT_EQ(c.Items.size(), 2u);
    const auto& orders = c.Items[0];
    EXPECT_EQ(orders.Name, "Orders");
    EXPECT_EQ(orders.Auth->Basic->Password, "pw");
    ASSERT_EQ(orders.Items.size(), 1u);
    const auto& nested = orders.Items[0];
    EXPECT_EQ(nested.Name, "Nested");  // its parent is listed after it
    EXPECT_FALSE(nested.Auth);
    const auto& create = nested.Items.at(0);
    EXPECT_EQ(create.Auth->Type, "apiKey");
    EXPECT_EQ(create.Auth->APIKey->Value, "k-9");
    EXPECT_EQ(create.Body->Raw, R"({"sku":1})");
    EXPECT_EQ(create.Body->language(), "json");
    EXPECT_EQ(create.URL->Query.size(), 1u);
    EXPECT_FALSE(create.PreScript);
    EXPECT_EQ(create.PostScript->Source, "lumo.test('ok')");
    const auto& ping = c.Items[1];
    // A url-encoded body in its older plain form stays url-encoded, field by field.
    EXPECT_EQ(ping.Body->Mode, "urlencoded");
    EXPECT_EQ(ping.Body->Raw, "");
    ASSERT_EQ(ping.Body->URLEncoded.size(), 2u);
    EXPECT_EQ(ping.Body->URLEncoded[1].Key + "=" + ping.Body->URLEncoded[1].Value, "b=2");
    EXPECT_TRUE(ping.Body->Options.is_null());
    ASSERT_EQ(c.RunnerPresets.size(), 1u);
    EXPECT_EQ(c.RunnerPresets[0].FolderID, 3016223108072734721);

    EXPECT_EQ(flatAuthToIntermediate("bearer", R"({"bearerToken":""})").Bearer, std::nullopt);
    // A config without credentials leaves the member unset and does not fill it with blank fields,
    // so code that uses it has to test for it first.
    EXPECT_EQ(flatAuthToIntermediate("basic", "{}").Basic, std::nullopt);
    // The data decides over the declared type: a "raw" body that carries a GraphQL query becomes a
    // "graphql" one.
    EXPECT_EQ(flatBodyToIntermediate("raw", "", R"({"graphqlQuery":"{ a }"})").Mode, "graphql");
    // The field names no type of its own, so it is taken as text and not as a file.
    EXPECT_EQ(flatBodyToIntermediate("formData", "", R"({"formDataFields":[{"key":"a","value":"1","isEnabled":true}]})")
                  .FormData[0]
                  .Type,
              "text");
}

TEST(ExportCommands, ExportTolvoWritesFilesWithEnvironmentsOrBundles) {
    const std::string payload = tolvo::testkit::readFile(fixture("export_payload.json"));
    auto r = cli({"export-tolvo", "--mask-secrets"}, payload);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto file = json::parse(r.out);
    EXPECT_EQ(file["collection"]["id"], 3016223108072734720);
    EXPECT_NE(r.out.find("\"id\": 3016223108072734720"), std::string::npos);  // every digit kept
    // Masked, the environments' secrets are left out as the collection's are.
    EXPECT_EQ(file["environments"], json::parse(R"([{"name":"Prod","variables":[
        {"enabled":true,"key":"token","masked":true,"secret":true,"type":"secret","value":""},
        {"enabled":false,"key":"mode","type":"default","value":"x"}]}])"));
    EXPECT_EQ(r.out.find("t-1"), std::string::npos);
    // The same payload without masking must show the value. This proves that the search above
    // found nothing because the secret was masked, not because the fixture lacks it.
    const auto kept = json::parse(cli({"export-tolvo", "--mask-secrets=false"}, payload).out);
    EXPECT_EQ(kept["environments"][0]["variables"][0]["value"], "t-1");
    EXPECT_TRUE(r.out.starts_with("{\n  \"$schema\""));
    EXPECT_LT(r.out.find("\"collection\""), r.out.find("\"environments\""));  // keys sorted

    // A payload with an environment and no collection is valid and becomes a workspace file.
    // Without pretty printing the whole file is one line, so the only newline is the one that ends
    // the output.
    r = cli({"export-tolvo", "--pretty=false"},
            R"({"version":"1.0","collections":[],"environments":[{"id":1,"name":"E","variables":[]}]})");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    EXPECT_EQ(json::parse(r.out)["tolvo_workspace"], "1.1.0");

    const struct {
        std::string input;
        // Compared as a prefix, because the details of a parse failure follow the fixed words.
        const char* err;
    } failures[] = {
        {R"({"collections":[],"folders":[],"requests":[],"environments":[]})",
         "Error: no collections or environments in payload\n"},
        {R"({"collections":{}})", "Error parsing payload: "},
        {"[", "Error parsing payload: "},
    };
    for (const auto& f : failures) {
        r = cli({"export-tolvo"}, f.input);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.starts_with(f.err)) << r.err;
        // A failed export writes nothing to standard output, so a caller that saves the output is
        // not left with part of a file.
        EXPECT_EQ(r.out, "");
    }
}

// An exchange file written from the app's payload and read back gives the rows the app sent: a
// query flag stays bare ("?debug", not "debug="), an OAuth 2 token keeps where and with which
// prefix it goes, an item that inherits keeps inheriting whether it comes in the app's form
// ("inherit") or in the entity stream's ("none", not overridden) while a chosen "No auth" stays,
// and a secret collection variable stays a secret.
TEST(ExportCommands, ExportTolvoKeepsFlagsTokenPlacementAndInheritance) {
    // Builds a complete request row and leaves open only what the cases differ in. Every request
    // lies in folder 20 and has a null collection id, so it reaches the collection's auth only
    // through the folder. The sort order is the id, which keeps the rows in the order 30 to 33.
    const auto request = [](std::int64_t id, const std::string& name, const std::string& authType, bool overridden,
                            const std::string& config) {
        return json{{"id", id},
                    {"name", name},
                    {"method", "GET"},
                    {"url", "https://shop.test/items"},
                    {"collectionId", nullptr},
                    {"folderId", 20},
                    {"bodyType", "none"},
                    {"bodyContentType", ""},
                    {"bodyData", ""},
                    {"authType", authType},
                    {"isAuthOverridden", overridden},
                    {"authConfigData", config},
                    {"prescript", ""},
                    {"postscript", ""},
                    {"skipParentScripts", false},
                    {"sortOrder", static_cast<double>(id)},
                    {"description", ""},
                    {"headers", json::array()},
                    {"parameters", json::array()},
                    {"variables", json::array()}};
    };
    // Inheritance spans two steps here: the collection has a bearer token, the folder says "none"
    // without overriding, and the requests sit below it. The auth config is JSON inside a JSON
    // string, hence the escaped quotes.
    json payload = {{"version", "1.0"},
                    {"workspace", {{"id", 1}, {"name", "W"}}},
                    {"collections", json::parse(R"([{"id": 10, "name": "Shop", "authType": "bearer",
                        "authConfigData": "{\"bearerToken\":\"{{token}}\"}", "prescript": "", "postscript": "",
                        "sortOrder": 1, "isHidden": false, "isSharedWithAI": false, "variables": [
                        {"id": "v1", "key": "apiSecret", "value": "s", "order": 0, "enabled": false, "isSecret": true}]}])")},
                    {"folders", json::parse(R"([{"id": 20, "name": "Items", "parentCollectionId": 10,
                        "parentFolderId": null, "authType": "none", "isAuthOverridden": false, "authConfigData": "",
                        "prescript": "", "postscript": "", "sortOrder": 1, "variables": []}])")},
                    {"requests", json::array()},
                    {"environments", json::array()},
                    {"runnerPresets", json::array()}};
    json flags = request(30, "Search", "inherit", false, "");
    // Both parameters have a blank value, so isFlag alone tells "?debug" from "q=". The second
    // leaves the field out, which has to mean false.
    flags["parameters"] =
        json::parse(R"([{"id": "p1", "key": "debug", "value": "", "isEnabled": true, "order": 0, "isFlag": true},
        {"id": "p2", "key": "q", "value": "", "isEnabled": true, "order": 1}])");
    payload["requests"].push_back(flags);
    // This row and the next both say "none" and differ only in the override flag: the first must
    // come back as inheriting, the second as a chosen "No auth".
    payload["requests"].push_back(request(31, "Stream form", "none", false, ""));
    payload["requests"].push_back(request(32, "No auth", "none", true, ""));
    payload["requests"].push_back(request(
        33, "OAuth", "oauth2", true,
        R"({"oauth2":{"grantType":"client_credentials","tokenURL":"https://id.test/token","clientId":"c","clientSecret":"s","scope":"","authorizationURL":"","accessToken":"at","addTokenTo":"queryParams","tokenPrefix":"Token"}})"));
    // No masking is asked for, and this command then writes secrets as they are, unlike the
    // conversion to the exchange format tested above. The check of the secret variable's value
    // below relies on that.
    const auto exported = cli({"export-tolvo"}, payload.dump());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    tolvo::testkit::TempDir dir;
    const auto back = cli({"convert", dir.write("shop.tolvo.json", exported.out).string()});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    // Indexed by name alone across collections, folders and requests, so the names in this payload
    // must all differ or a later line would replace an earlier one.
    std::map<std::string, json> data;
    for (const auto& l : convert_tests::streamLines(back.out))
        if (l["type"] == "request" || l["type"] == "folder" || l["type"] == "collection") data[l["name"]] = l["data"];
    // The app's isSecret comes back as the type "secret", while the disabled state, the order and
    // the value are kept. The id "v1" is not part of the stream's row.
    EXPECT_EQ(data["Shop"]["variables"],
              json::parse(R"([{"enabled": false, "key": "apiSecret", "order": 0, "type": "secret", "value": "s"}])"));

    const auto& params = data["Search"]["parameters"];
    ASSERT_EQ(params.size(), 2u);
    // Reading with a default lets the stream leave the field out where it is false.
    EXPECT_EQ(params[0].value("isFlag", false), true) << params.dump();
    EXPECT_EQ(params[1].value("isFlag", false), false) << "q= keeps its equals sign";
    // Joins the type and the override flag into one label, so that "none (own)" and an inherited
    // auth cannot be mixed up. A name that is not in the map yields null, and the string
    // conversion then throws and fails the test.
    const auto auth = [&](const std::string& name) {
        return data[name]["authType"].get<std::string>() + (data[name]["isAuthOverridden"] ? " (own)" : "");
    };
    // The ones that inherit say so: a reader of the stream takes "none" for no credentials.
    EXPECT_EQ(auth("Items"), "inherit") << "the folder inherits the collection's bearer";
    EXPECT_EQ(auth("Search"), "inherit");
    EXPECT_EQ(auth("Stream form"), "inherit");
    EXPECT_EQ(auth("No auth"), "none (own)");
    EXPECT_EQ(auth("OAuth"), "oauth2 (own)");
    // The config is text within the row and has to be parsed a second time.
    const auto oauth = json::parse(data["OAuth"]["authConfigData"].get<std::string>())["oauth2"];
    EXPECT_EQ(oauth.value("addTokenTo", ""), "queryParams");
    EXPECT_EQ(oauth.value("tokenPrefix", ""), "Token");
}

TEST(ExportCommands, ExportTolvoEnvWritesOneEnvironment) {
    // The payload is the environment itself, with no list around it. The type "secret" alone is
    // enough to have the value masked and both flags written.
    auto r = cli(
        {"export-tolvo-env", "--mask-secrets"},
        R"({"name":"Prod","description":"live","variables":[{"key":"token","value":"t","type":"secret","enabled":true}]})");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto file = json::parse(r.out);
    EXPECT_EQ(file["tolvo_env"], "1.1.0");
    EXPECT_EQ(file["environment"]["variables"][0],
              json::parse(R"({"key":"token","value":"","type":"secret","enabled":true,"secret":true,"masked":true})"));
    r = cli({"export-tolvo-env"}, R"({"name":""})");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error: environment name is required\n");
    // A number as the name already fails while the payload is parsed, so the message has the parse
    // prefix; the case above parses and is refused by the check on the name.
    r = cli({"export-tolvo-env"}, R"({"name":3})");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.starts_with("Error parsing environment payload: "));

    tolvo::testkit::TempDir dir;
    // The variable has no type and no masking is asked for, so its value must survive both the
    // stream and a second pass through the exchange format.
    const auto exported = dir.write(
        "prod.tolvo-env.json",
        cli({"export-tolvo-env"}, R"({"name":"Prod","variables":[{"key":"a","value":"1","enabled":true}]})").out);
    r = cli({"convert", exported.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = convert_tests::streamLines(r.out);
    EXPECT_EQ(lines.at(0)["type"], "environment");
    EXPECT_EQ(lines.at(0)["data"]["variables"][0]["value"], "1");
    // Asked for the exchange format, the environment file stays one.
    r = cli({"convert", "--to", "tolvo", exported.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto again = json::parse(r.out);
    EXPECT_EQ(again["environment"]["name"], "Prod");
    EXPECT_EQ(again["environment"]["variables"][0]["value"], "1");
}

}  // namespace
