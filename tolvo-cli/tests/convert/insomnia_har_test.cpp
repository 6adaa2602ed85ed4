/*
 * Checks the Insomnia and HAR importers at two levels. Most tests call Parse on a fixture or an
 * inline document and look at the intermediate tree, its warnings and its metadata. The command
 * tests run convert on a file instead and read the entity lines from its output, which also covers
 * format detection and the way auth and scripts are written. Failures come back as error text in
 * the result, so they are compared as strings.
 */
#include <gtest/gtest.h>

#include "cli_run.h"
#include "internal/convert/har_parser.h"
#include "internal/convert/insomnia_parser.h"
#include "testing/temp_dir.h"

namespace {

using namespace tolvo::cli::convert;
using convert_tests::fixture;

// A failed parse is recorded and an empty result returned, because the ASSERT macros need a
// function returning void. error() is read only on failure: it may not be called on a result that
// holds a value.
ParseResult parseFile(const Parser& parser, const std::string& file) {
    auto r = parser.Parse(tolvo::testkit::readFile(fixture(file)));
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    return r ? std::move(*r) : ParseResult{};
}

TEST(InsomniaV4, BuildsTheFirstWorkspaceTreeWithEnvironments) {
    const auto r = parseFile(InsomniaParser(), "insomnia_v4.json");
    const auto& c = *r.Collection;
    EXPECT_EQ(c.Name, "Billing");
    ASSERT_EQ(c.Items.size(), 2u);
    const auto& list = c.Items[0];
    EXPECT_EQ(list.Method, "GET");
    EXPECT_EQ(list.SortOrder, 0);
    ASSERT_EQ(list.URL->Query.size(), 2u);
    EXPECT_FALSE(list.URL->Query[1].Enabled) << "a disabled parameter stays, disabled";
    EXPECT_EQ(list.Headers.size(), 2u);
    EXPECT_FALSE(list.Headers[1].Enabled);
    EXPECT_EQ(list.Auth->Bearer->Token, "{{token}}");
    EXPECT_EQ(list.URL->Raw, "{{baseUrl}}/invoices");
    const auto& admin = c.Items[1];
    EXPECT_EQ(admin.Type, "folder");
    EXPECT_EQ(admin.SortOrder, 4);  // the environment, websocket and gRPC children still count
    EXPECT_EQ(admin.Items[0].Body->Mode, "json");
    EXPECT_EQ(admin.Items[0].Auth->APIKey->In, "query");
    EXPECT_EQ(admin.Items[1].Auth->Type, "awsSigV4");
    EXPECT_EQ(admin.Items[1].Body->FormData[0].Type, "file");

    ASSERT_EQ(c.Variables.size(), 4u);
    EXPECT_EQ(c.Variables[0].Key, "baseUrl");
    EXPECT_EQ(c.Variables[1].Value, R"({"a":"\u003cx\u003e","b":true})");
    EXPECT_EQ(c.Variables[2].Value, "0.5");
    EXPECT_EQ(c.Variables[3].Value, "3");
    ASSERT_EQ(r.Environments.size(), 2u);
    EXPECT_EQ(r.Environments[0].Name, "Default");
    EXPECT_TRUE(r.Environments[0].IsActive);
    EXPECT_EQ(r.Environments[1].Name, "Staging");

    ASSERT_EQ(r.Warnings.size(), 2u);
    EXPECT_EQ(r.Warnings[0].Entity, "Stream events");
    EXPECT_EQ(r.Warnings[1].Message, "Folder-level environment variables are not supported and will be skipped");
    EXPECT_EQ(r.Metadata["source_format"], "insomnia_v4");
    EXPECT_EQ(r.Metadata["export_format"], 4);
}

TEST(InsomniaV4, RejectsOtherDocumentsAndCutsFolderLoops) {
    // The last two documents have no workspace either, yet fail on JSON: a member of the wrong
    // kind, a sort key in quotes or headers as an object, is found before the workspace is looked
    // for. Errors are compared by their beginning, since the parser's own detail follows the
    // colon.
    const struct {
        const char* input;
        const char* error;
    } cases[] = {
        {R"({"_type":"collection","resources":[]})",
         R"(invalid Insomnia export: expected export type, got "collection")"},
        {R"({"_type":"export","resources":[]})", "no workspace found in Insomnia export"},
        {R"({"_type":"export","resources":[{"_id":"a","_type":"request","metaSortKey":"2"}]})",
         "failed to parse JSON: "},
        {R"({"_type":"export","resources":[{"_id":"a","_type":"request","headers":{}}]})", "failed to parse JSON: "},
    };
    for (const auto& c : cases) {
        const auto r = InsomniaParser().Parse(c.input);
        ASSERT_FALSE(r.has_value()) << c.input;
        EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    }
    // The group shares the id "w" with the workspace and names "w" as its parent, so it is its own
    // child. A walk by parent id would go down from w to w without end; it is cut there, with one
    // warning for what was lost.
    const auto loop = InsomniaParser().Parse(R"({"_type":"export","resources":[
        {"_id":"w","_type":"workspace","name":"W"},
        {"_id":"w","_type":"request_group","parentId":"w","name":"G"},
        {"_id":"r","_type":"request","parentId":"w","name":"R"}]})");
    ASSERT_TRUE(loop.has_value()) << loop.error();
    EXPECT_EQ(loop->Warnings.size(), 1u);
    EXPECT_EQ(loop->Warnings[0].Type, "data_loss");
}

// The application writes fractional sort keys when an item is moved between two others.
TEST(InsomniaV4, OrdersSiblingsByFractionalSortKeys) {
    // The keys order as -1623456790, -1623456789.5, -1623456789.25. Cut to whole numbers the last
    // two would tie at -1623456789, and "third", listed before "second", could come out ahead of
    // it.
    const auto r = InsomniaParser().Parse(R"({"_type":"export","__export_format":4,"resources":[
        {"_id":"w","_type":"workspace","name":"W"},
        {"_id":"c","_type":"request","parentId":"w","name":"third","metaSortKey":-1623456789.25},
        {"_id":"a","_type":"request","parentId":"w","name":"first","metaSortKey":-1623456790},
        {"_id":"b","_type":"request","parentId":"w","name":"second","metaSortKey":-1623456789.5}]})");
    ASSERT_TRUE(r.has_value()) << r.error();
    std::vector<std::string> names;
    for (const auto& item : r->Collection->Items) names.push_back(item.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third"}));
    // The keys serve for sorting only: SortOrder is the place among the siblings, 0 to 2.
    EXPECT_EQ(r->Collection->Items[0].SortOrder, 0);
    EXPECT_EQ(r->Collection->Items[2].SortOrder, 2);
}

// A folder's auth and scripts come in with the folder, in both of Insomnia's formats; the
// requests below it that set no auth of their own inherit it.
TEST(InsomniaCommands, FoldersKeepTheirAuthAndScripts) {
    tolvo::testkit::TempDir dir;
    const auto v4 = dir.write("v4.json", R"json({"_type": "export", "__export_format": 4, "resources": [
  {"_id": "wrk_1", "_type": "workspace", "name": "Shop"},
  {"_id": "fld_1", "_type": "request_group", "parentId": "wrk_1", "name": "Orders",
   "authentication": {"type": "bearer", "token": "{{ _.token }}"},
   "preRequestScript": "insomnia.log('orders')", "afterResponseScript": "insomnia.log('done')"},
  {"_id": "req_1", "_type": "request", "parentId": "fld_1", "name": "List", "method": "GET",
   "url": "https://shop.test/orders", "preRequestScript": "insomnia.log('list')",
   "authentication": {"type": "oauth2", "grantType": "authorization_code", "usePkce": true,
                      "redirectUrl": "http://localhost:8080/", "clientId": "c"}},
  {"_id": "req_2", "_type": "request", "parentId": "fld_1", "name": "Count", "method": "GET",
   "url": "https://shop.test/orders/count"}]})json");
    const auto v5 = dir.write("v5.yaml", R"yaml(type: collection.insomnia.rest/5.0
name: Shop
collection:
  - name: Orders
    authentication:
      type: apikey
      key: Authorization
      value: Token {{ _.token }}
      addTo: header
    scripts:
      preRequest: insomnia.log('orders')
    children:
      - name: Count
        url: https://shop.test/orders/count
        method: GET
)yaml");
    for (const auto& file : {v4, v5}) {
        const auto r = convert_tests::cli({"convert", file.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto lines = convert_tests::streamLines(r.out);
        const auto folders = convert_tests::linesOfType(lines, "folder");
        ASSERT_EQ(folders.size(), 1u) << file;
        const auto& folder = folders[0]["data"];
        EXPECT_TRUE(folder["isAuthOverridden"].get<bool>()) << file;
        EXPECT_EQ(folder["prescript"], "insomnia.log('orders')") << file;
        // Count is the last request in both files and the one without auth of its own. Plain auto
        // copies the object, so it does not depend on how long the list lives.
        const auto count = convert_tests::linesOfType(lines, "request").back()["data"];
        EXPECT_EQ(count["name"], "Count");
        EXPECT_FALSE(count["isAuthOverridden"].get<bool>()) << "the request inherits the folder's auth";
        if (file == v4) {
            EXPECT_EQ(folder["authType"], "bearer");
            // The reference loses its "_." prefix and its blanks: {{ _.token }} becomes {{token}}.
            EXPECT_EQ(folder["authConfigData"], R"({"bearerToken":"{{token}}"})");
            EXPECT_EQ(folder["postscript"], "insomnia.log('done')");
            const auto list = convert_tests::linesOfType(lines, "request").front()["data"];
            EXPECT_EQ(list["prescript"], "insomnia.log('list')");
            // authConfigData is a string that holds JSON, so it has to be parsed a second time.
            const auto oauth = nlohmann::json::parse(list["authConfigData"].get<std::string>())["oauth2"];
            // An authorization_code grant with usePkce set becomes a grant type of its own.
            EXPECT_EQ(oauth["grantType"], "pkce");
            EXPECT_EQ(oauth["redirectURI"], "http://localhost:8080/");
        } else {
            EXPECT_EQ(folder["authType"], "apiKey");
            // Only the reference is rewritten; the literal "Token " in front of it stays.
            EXPECT_EQ(folder["authConfigData"],
                      R"({"apiKeyLocation":"header","apiKeyName":"Authorization","apiKeyValue":"Token {{token}}"})");
        }
    }
}

TEST(HAR, GroupsEntriesByPageAndNamesRequests) {
    const auto r = parseFile(HARParser(), "recording.har");
    const auto& c = *r.Collection;
    // The collection name takes the page title as recorded, blanks included, while the folder made
    // for the page has it trimmed to "Home".
    EXPECT_EQ(c.Name, "HAR Import -   Home  ");
    EXPECT_EQ(c.Description, "Created by WebInspector 537.36. Browser: Chrome 120.0. 3 requests imported");
    ASSERT_EQ(c.Items.size(), 2u);
    const auto& home = c.Items[0];
    EXPECT_EQ(home.Name, "Home");
    EXPECT_EQ(home.SortOrder, 0);
    ASSERT_EQ(home.Items.size(), 2u);
    // The path is just "/", so the host and port name the request. The name keeps the method's
    // lower case; Method itself is put in upper case.
    EXPECT_EQ(home.Items[0].Name, "get shop.example.com:8443");
    EXPECT_EQ(home.Items[0].Method, "GET");
    EXPECT_EQ(home.Items[0].Description, "https://shop.example.com:8443/\nTotal time: 12.50ms\nServer: 93.184.216.34");
    ASSERT_EQ(home.Items[0].Headers.size(), 1u);
    EXPECT_EQ(home.Items[0].Headers[0].Key, "Cookie");
    EXPECT_EQ(home.Items[1].Body->Mode, "urlencoded");
    EXPECT_EQ(home.Items[1].Name, "POST /api/cart");
    // This entry refers to a page the recording does not list. It is kept at the top level, after
    // the page folder, and a warning names the missing page.
    EXPECT_EQ(c.Items[1].Name, "POST /api/events");
    EXPECT_EQ(c.Items[1].SortOrder, 1);
    EXPECT_EQ(c.Items[1].Body->Mode, "raw");
    ASSERT_EQ(r.Warnings.size(), 1u);
    EXPECT_EQ(r.Warnings[0].Path, "https://shop.example.com/api/events");
    EXPECT_EQ(r.Warnings[0].Message, "Page reference 'page_9' not found");
    EXPECT_EQ(r.Metadata["browser_name"], "Chrome");
}

TEST(HAR, NamesAndFailures) {
    // The path has 61 characters and is cut to 50, the slash and 49 letters, before the dots are
    // added.
    EXPECT_EQ(harRequestName("GET", "https://h/" + std::string(60, 'a')), "GET /" + std::string(49, 'a') + "...");
    // "%zz" is no valid escape, so the path cannot be taken out and the whole URL becomes the
    // name.
    EXPECT_EQ(harRequestName("GET", "https://h/a%zz"), "GET https://h/a%zz");
    EXPECT_EQ(sanitizePageTitle(""), "Unnamed Page");
    EXPECT_EQ(HARParser().Parse(R"({"log":{"entries":[]}})").error(), "HAR file contains no entries");
    // Detection goes by the shape of the document, so an empty recording is still recognised and
    // gets the precise error above.
    EXPECT_TRUE(HARParser().CanParse(R"({"log":{"entries":[]}})"));
    EXPECT_TRUE(HARParser()
                    .Parse(R"({"log":{"entries":[{"response":{"status":"200"}}]}})")
                    .error()
                    .starts_with("failed to parse JSON: "));
}

TEST(InsomniaAndHarCommands, ConvertDetectsBothFormats) {
    // std::pair turns the literals into const char*, which gives both pairs one type despite their
    // different lengths; the braced list needs that.
    for (const auto& [file, format] : {std::pair{"insomnia_v4.json", "insomnia"}, std::pair{"recording.har", "har"}}) {
        const auto r = convert_tests::cli({"convert", fixture(file)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The detected format is reported on the error stream, which leaves the output to the
        // entity lines, summary last.
        EXPECT_NE(r.err.find(std::string("Detected format: ") + format + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(convert_tests::streamLines(r.out).back()["type"], "summary");
    }
}

}  // namespace
