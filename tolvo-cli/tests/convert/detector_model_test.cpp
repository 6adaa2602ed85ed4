/*
 * Checks the steps that lead from an unknown file to imported requests: naming its format from the
 * content, the model that importers fill, and the Postman importer as one source of that model.
 * Most tests call the library directly on inline text. The last one writes a collection to disk
 * and runs the convert command, to see that the order of items survives into the output stream.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_run.h"
#include "internal/convert/format_detector.h"
#include "internal/convert/model.h"
#include "internal/convert/postman_parser.h"
#include "testing/temp_dir.h"

namespace {

using namespace tolvo::cli::convert;

TEST(FormatDetector, NamesFormatsByTheirBytes) {
    // For curl the word alone does not decide: an option, an http URL or a {{variable}} after it
    // is accepted, a bare host is not. In JSON, a marker needs its partner in the right shape, so
    // "values" must be a list and "_type" needs "resources". If several markers are present one
    // takes precedence, as "tolvo" does over a Postman schema.
    const struct {
        std::string input;
        // Holds either the format's name or the error text, because the loop folds both outcomes
        // of Detect into one string.
        std::string result;
    } cases[] = {
        {"", "file is empty"},
        {" ", "invalid file content"},
        {"# saved\n\n// more\ncurl  'https://x'\n{\"info\":{}}", "curl"},
        {"curl\n", "curl"},
        {"curl -X POST https://x", "curl"},
        {"curl http://x", "curl"},
        {"curl {{base}}/x", "curl"},
        {"curl example.com", "invalid file content"},
        {"curly https://x", "unknown or unsupported file format"},  // not cURL; the colon makes it look like YAML
        {"CURL x", "invalid file content"},
        {"[1, 2]", "invalid file content"},
        {"[\"a: b\"]", "unknown or unsupported file format"},
        {R"({"tolvo":"1.1.0","collection":{},"info":{"schema":"https://schema.getpostman.com/x"}})", "tolvo"},
        {R"({"$schema":"https://schema.tolvo.dev/workspace/v1.0.0/workspace.schema.json"})", "tolvo"},
        {R"({"tolvo_env":"1.1.0","environment":{},"id":1,"name":"x","values":[]})", "tolvo_env"},
        {R"({"info":{"schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}})", "postman"},
        {R"({"id":"1","name":"e","values":[]})", "postman_env"},
        {R"({"id":"1","name":"e","values":{}})", "unknown or unsupported file format"},
        // Older and hand-written environment files have no "id"; Postman's scope marker names them.
        {R"({"name":"e","values":[],"_postman_variable_scope":"environment"})", "postman_env"},
        {R"({"name":"e","values":{},"_postman_variable_scope":"environment"})", "unknown or unsupported file format"},
        {R"({"name":"e","values":[]})", "unknown or unsupported file format"},
        {R"({"openapi":"3.1.0"})", "openapi"},
        {R"({"swagger":"2.0"})", "openapi"},
        {R"({"openapi":"2.0","swagger":"2.0"})", "unknown or unsupported file format"},
        {R"({"_type":"export"})", "unknown or unsupported file format"},
        {R"({"_type":"export","resources":[]})", "insomnia"},
        {R"({"log":{"entries":[]}})", "har"},
        {"openapi: 3.0.0\ninfo:\n  title: x\n", "openapi"},
        {"type: collection.insomnia.rest/5.0\nopenapi: 3\n", "insomnia_v5"},
        {"name: something\n", "unknown or unsupported file format"},
    };
    for (const auto& c : cases) {
        const auto r = FormatDetector().Detect(c.input);
        EXPECT_EQ(r ? *r : r.error(), c.result) << c.input;
    }
}

TEST(IntermediateModel, ValidationTexts) {
    IntermediateCollection c;
    // The limit is inclusive: 255 characters pass and the one added below makes 256, which fails.
    c.Name = std::string(255, 'a');
    EXPECT_EQ(c.Validate(), std::nullopt);
    c.Name += "a";
    EXPECT_EQ(c.Validate(), "collection name exceeds 255 characters");
    // A name of spaces only counts as missing.
    c.Name = "   ";
    EXPECT_EQ(c.Validate(), "collection name is required");
    c.Name = "ok";
    IntermediateItem item;
    item.Name = "x";
    // The type is compared with its case, so "Folder" is refused. Validate reports one fault at a
    // time, so the steps from here on mend the last fault to bring the next one to light.
    item.Type = "Folder";
    c.Items = {item};
    EXPECT_EQ(c.Validate(), "item type must be 'folder' or 'request'");
    c.Items[0].Type = "request";
    EXPECT_EQ(c.Validate(), "request method is required");
    c.Items[0].Method = "GET";
    // The URL is an optional member and has to be given a value before its Raw text can be set.
    c.Items[0].URL = IntermediateURL{};
    c.Items[0].URL->Raw = "  ";
    EXPECT_EQ(c.Validate(), "request URL is required");
}

TEST(IntermediateModel, WalksCountsSanitisingAndAuthNames) {
    IntermediateItem a, b, r1, r2, r3;
    a.Type = b.Type = "folder";
    r1.Type = r2.Type = r3.Type = "request";
    r1.Name = "r1", r2.Name = "r2", r3.Name = "r3";
    // Items are copied into their parents, so the tree is built from the inside out: scripts are
    // set before r1 goes into b and b into a. A change made to r1 or b afterwards would not reach
    // the collection.
    r1.PreScript = IntermediateScript{"javascript", "", " ", true, std::nullopt};
    b.Items = {r1, r2};
    b.PreScript = IntermediateScript{"javascript", "", "x", true, std::nullopt};
    a.Items = {b};
    IntermediateCollection c;
    c.Items = {a, r3};
    EXPECT_EQ(c.CountItems().Folders, 2);
    EXPECT_EQ(c.CountItems().Requests, 3);
    EXPECT_EQ(c.CountScripts(), 1);  // a blank source counts, a folder's script does not
    EXPECT_EQ(c.GetAllRequests().size(), 3u);
    // The walk finishes a folder before it goes on to the folder's next sibling, so r1 and r2
    // inside a and b come before r3 at the top.
    EXPECT_EQ(c.GetAllRequests()[2].Name, "r3");
    EXPECT_EQ(c.GetAllFolders().size(), 2u);
    // Both line break characters are removed, not replaced by a space, since a header value cannot
    // go over several lines.
    EXPECT_EQ(sanitizeHeaderValue("a\r\nb\rc\n"), "abc");

    // Known names are matched without case and given one spelling. Unknown ones such as "None"
    // come back unchanged, not lowered.
    const struct {
        const char* in;
        const char* out;
    } names[] = {{"AWSSIGV4", "awsSigV4"}, {"Bearer", "bearer"}, {"OAuth2", "oauth2"},
                 {"aws", "aws"},           {"None", "None"},     {"", ""}};
    for (const auto& n : names) EXPECT_EQ(NormalizeAuthType(n.in), n.out);
}

TEST(PostmanImporter, CredentialsInHeadersAndValueTexts) {
    const auto parse = [](const std::string& items) {
        auto r = PostmanParser().Parse(
            R"({"info":{"name":"c","schema":"https://schema.getpostman.com/json/collection/v2.0.0/collection.json"},"item":)" +
            items + "}");
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
        return r ? *r : ParseResult{};
    };
    auto r = parse(R"([{"name":"a","request":{"method":"GET","url":"u","header":[{"key":"Content-Type","value":"x"},
        {"key":"X-Api-Key","value":"k"},{"key":"Authorization","value":"Bearer t"}]}},
        {"name":"empty","item":[]},
        {"name":"b","request":{"url":"u","auth":{"type":"inherit"},"header":[{"key":"authorization","value":"Bearer t"},{"key":"apikey","value":"k"}]}},
        {"name":"c","request":{"url":"u","header":[{"key":"Authorization","value":"Basic bm9jb2xvbg=="}]}},
        {"name":"d","request":{"url":"u","auth":{"type":"jwt","jwt":[{"key":"isSecretBase64Encoded","value":true}]}}}])");
    const auto& items = r.Collection->Items;
    ASSERT_EQ(items.size(), 4u);
    // The first header that carries a credential becomes the auth. X-Api-Key stands before
    // Authorization here, so it is taken and it alone leaves the list.
    EXPECT_EQ(items[0].Auth->Type, "apikey");
    EXPECT_EQ(items[0].Auth->APIKey->Key, "X-Api-Key");
    EXPECT_EQ(items[0].Headers.size(), 2u);  // Content-Type and the later Authorization stay
    EXPECT_EQ(items[1].SortOrder, 2);        // the dropped empty folder leaves a gap
    EXPECT_EQ(items[1].Auth->Type, "inherit");
    // An inheriting request writes no header of its own auth: its headers stay as written (an
    // inherited scheme takes the place of a same-named one when the request is sent).
    EXPECT_EQ(items[1].Headers.size(), 2u);
    // The text after "Basic" is kept whole as the username in this case, instead of being split
    // into user and password.
    EXPECT_EQ(items[2].Auth->Basic->Username, "bm9jb2xvbg==");
    EXPECT_TRUE(items[3].Auth->JWT->SecretIsBase64);
    EXPECT_EQ(r.Metadata["source_version"], "v2.0.0");
    EXPECT_EQ(getStringValue(nullptr), "");
    // Numbers lose their written form: the integer 1000000 becomes "1e+06" and 0.00001 becomes
    // "1e-05", while 2 stays "2". An object comes back as compact JSON, and a null pointer gives
    // an empty text.
    const Json numbers = Json::parse(R"([1000000, 0.00001, 2, true, {"b":1}])");
    EXPECT_EQ(getStringValue(&numbers[0]), "1e+06");
    EXPECT_EQ(getStringValue(&numbers[1]), "1e-05");
    EXPECT_EQ(getStringValue(&numbers[2]), "2");
    EXPECT_EQ(getStringValue(&numbers[3]), "true");
    EXPECT_EQ(getStringValue(&numbers[4]), R"({"b":1})");
    EXPECT_EQ(PostmanParser().Parse(R"({"info":{"name":""}})").error(),
              "required field is missing: collection name is required");
    EXPECT_TRUE(PostmanParser()
                    .Parse(R"({"info":{"name":"x"},"item":[{"request":"GET x"}]})")
                    .error()
                    .starts_with("failed to parse JSON content: "));
}

TEST(PostmanImporter, ReadsTheAuthOfSchemaTwoPointZeroAsObjectsAndOfTwoPointOneAsLists) {
    const auto v20 = PostmanParser().Parse(R"({"info":{"name":"c",
        "schema":"https://schema.getpostman.com/json/collection/v2.0.0/collection.json"},
        "auth":{"type":"basic","basic":{"username":"ann","password":"pw","showPassword":false}},
        "item":[{"name":"a","request":{"url":"u","auth":{"type":"bearer","bearer":{"token":"t0"}}}},
                {"name":"b","request":{"url":"u","auth":{"type":"apikey","apikey":{"key":"X-Key","value":"k","in":"header"}}}}]})");
    ASSERT_TRUE(v20.has_value()) << v20.error();
    // The whole structure is compared, so the extra showPassword setting must leave no trace.
    EXPECT_EQ(v20->Collection->Auth->Basic, (AuthBasic{"ann", "pw"}));
    EXPECT_EQ(v20->Collection->Items[0].Auth->Bearer->Token, "t0");
    EXPECT_EQ(v20->Collection->Items[1].Auth->APIKey, (AuthAPIKey{"X-Key", "k", "header"}));

    const auto v21 = PostmanParser().Parse(R"({"info":{"name":"c",
        "schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
        "item":[{"name":"a","request":{"url":"u","auth":{"type":"bearer","bearer":[{"key":"token","value":"t1","type":"string"}]}}}]})");
    ASSERT_TRUE(v21.has_value()) << v21.error();
    EXPECT_EQ(v21->Collection->Items[0].Auth->Bearer->Token, "t1");

    // A value that is neither an object nor a list fails the whole file, and the message names the
    // member that could not be read.
    EXPECT_TRUE(
        PostmanParser()
            .Parse(
                R"({"info":{"name":"c"},"item":[{"name":"a","request":{"url":"u","auth":{"type":"bearer","bearer":"t"}}}]})")
            .error()
            .starts_with("failed to parse JSON content: cannot read \"bearer\": expected a list"));
}

// A collection that logs in first must run its first request first.
TEST(PostmanImporter, TheStreamKeepsTheCollectionsOrderFromItsFirstItem) {
    tolvo::testkit::TempDir dir;
    dir.write("c.json",
              R"({"info":{"name":"c","schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
        "item":[{"name":"login","request":{"method":"POST","url":"u"}},
                {"name":"list","request":{"method":"GET","url":"u"}},
                {"name":"F","item":[{"name":"inner first","request":{"url":"u"}},{"name":"inner second","request":{"url":"u"}}]},
                {"name":"logout","request":{"method":"POST","url":"u"}}]})");
    const auto r = convert_tests::cli({"convert", dir.file("c.json").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = convert_tests::streamLines(r.out);
    // Collects the names of the folders and requests that have the given parent, in sortOrder. A
    // line without the parent key yields null, which matches no id, so it is passed over without
    // an exception.
    const auto byOrder = [&](const std::string& parentKey, const nlohmann::json& parent) {
        std::vector<std::pair<double, std::string>> siblings;
        for (const auto& l : lines) {
            if ((l["type"] == "request" || l["type"] == "folder") &&
                l["data"].value(parentKey, nlohmann::json()) == parent)
                siblings.emplace_back(l["data"]["sortOrder"].get<double>(), l["name"].get<std::string>());
        }
        // Pairs with equal sortOrder would be ordered by name, giving F, list, login, logout. That
        // is not the order expected at the top level, so items that all had the same number would
        // fail there.
        std::stable_sort(siblings.begin(), siblings.end());
        std::vector<std::string> names;
        for (const auto& [order, name] : siblings) names.push_back(name);
        return names;
    };
    const auto collection = convert_tests::linesOfType(lines, "collection").at(0);
    // Folders and requests share one sequence under the collection. The requests inside F must not
    // appear here, so they may name only the folder as their parent.
    EXPECT_EQ(byOrder("parentCollectionId", collection["id"]),
              (std::vector<std::string>{"login", "list", "F", "logout"}));
    const auto folder = convert_tests::linesOfType(lines, "folder").at(0);
    EXPECT_EQ(byOrder("parentFolderId", folder["id"]), (std::vector<std::string>{"inner first", "inner second"}));
}

}  // namespace
