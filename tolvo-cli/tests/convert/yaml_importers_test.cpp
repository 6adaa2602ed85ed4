#include <gtest/gtest.h>

#include "cli_run.h"
#include "internal/convert/insomnia_v5_parser.h"
#include "internal/convert/openapi_parser.h"
#include "internal/convert/yaml_input.h"
#include "internal/output/json_text.h"
#include "testing/temp_dir.h"

namespace {

using namespace tolvo::cli::convert;
using convert_tests::fixture;
using tolvo::cli::jsonText;

ParseResult parseFile(const Parser& parser, const std::string& file) {
    auto r = parser.Parse(tolvo::testkit::readFile(fixture(file)));
    EXPECT_TRUE(r.has_value()) << file << ": " << (r ? "" : r.error());
    return r ? std::move(*r) : ParseResult{};
}

TEST(YamlInput, ResolvesPlainScalarsAndBoundsAliasExpansion) {
    const Json doc = parseYamlOrThrow("a: 1\nb: '1'\nc: 2.5\nd: true\ne: ~\nf: yes\ng: 0x10\nh: -7\n");
    EXPECT_EQ(jsonText(doc), R"({"a":1,"b":"1","c":2.5,"d":true,"e":null,"f":"yes","g":16,"h":-7})");
    std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 9; ++i) {
        bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
        for (int k = 0; k < 10; ++k) bomb += std::string(k ? ", " : "") + "*a" + std::to_string(i - 1);
        bomb += "]\n";
    }
    EXPECT_THROW(parseYamlOrThrow(bomb), DecodeError);
    EXPECT_THROW(parseYamlOrThrow(std::string(3000, '[')), DecodeError);
    EXPECT_THROW(parseYamlOrThrow("a: [1, 2"), DecodeError);
}

TEST(InsomniaV5, ReadsTheTreeScriptsAuthAndEnvironment) {
    const auto r = parseFile(InsomniaV5Parser(), "insomnia_v5.yaml");
    const auto& c = *r.Collection;
    EXPECT_EQ(c.Name, "Payments");
    EXPECT_EQ(c.Description, "Payment endpoints");
    ASSERT_TRUE(c.PreScript);
    ASSERT_EQ(c.Items.size(), 2u);
    const auto& charges = c.Items[0];
    EXPECT_EQ(charges.Type, "folder");
    EXPECT_EQ(charges.SortOrder, 0);
    ASSERT_TRUE(charges.PostScript);
    EXPECT_FALSE(charges.PreScript);
    const auto& create = charges.Items[0];
    EXPECT_EQ(create.Method, "POST");
    EXPECT_EQ(create.SortOrder, 500);
    EXPECT_EQ(create.URL->Query.size(), 1u);
    EXPECT_FALSE(create.Headers[1].Enabled);
    EXPECT_EQ(create.Body->Mode, "json");
    EXPECT_EQ(create.Auth->Bearer->Token, "{{ _.token }}");
    const auto& form = charges.Items[1];
    EXPECT_EQ(form.SortOrder, 1);
    EXPECT_EQ(form.Body->Mode, "urlencoded");
    ASSERT_EQ(form.Body->URLEncoded.size(), 2u);
    EXPECT_EQ(form.Body->URLEncoded[0].Value, "1");
    EXPECT_EQ(form.Body->URLEncoded[1].Value, "<nil>");
    EXPECT_EQ(form.Auth->APIKey->In, "header");
    const auto& refund = c.Items[1];
    EXPECT_EQ(refund.Type, "request");
    EXPECT_TRUE(refund.Items.empty());
    EXPECT_EQ(refund.Body->Mode, "json");
    EXPECT_EQ(refund.Body->Raw, "{ refunds { id } }");

    ASSERT_EQ(c.Variables.size(), 4u);
    EXPECT_EQ(c.Variables[1].Value, "8080");
    EXPECT_EQ(c.Variables[2].Value, "2");
    EXPECT_EQ(c.Variables[3].Value, "[a <nil>]");
    ASSERT_EQ(r.Environments.size(), 1u);
    EXPECT_EQ(r.Environments[0].Description, "Shared values");
    EXPECT_FALSE(r.Environments[0].IsActive);
    EXPECT_EQ(r.Metadata["insomnia_id"], "wrk_7f3a");
    EXPECT_EQ(r.Metadata["schema_version"], "5.1");
}

TEST(InsomniaV5, RejectsOtherKindsOfFiles) {
    const struct {
        const char* input;
        const char* error;
    } cases[] = {
        {"type: collection.insomnia.rest/4.0\nname: x\n",
         R"(invalid Insomnia v5 format: expected collection.insomnia.rest/5.x, got "collection.insomnia.rest/4.0")"},
        {"type: collection.insomnia.rest/5.0\n", "collection name is required"},
        {"type: collection.insomnia.rest/5.0\nname: x\ncollection:\n  - name: f\n    meta: {sortKey: abc}\n",
         "failed to parse YAML: "},
        {"type: [unclosed\n", "failed to parse YAML: "},
    };
    for (const auto& c : cases) {
        const auto r = InsomniaV5Parser().Parse(c.input);
        ASSERT_FALSE(r.has_value()) << c.input;
        EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    }
}

TEST(OpenAPI, BuildsFoldersRequestsAuthAndExamples) {
    const auto r = parseFile(OpenAPIParser(true), "openapi3.yaml");
    const auto& c = *r.Collection;
    EXPECT_EQ(c.Name, "Pet Store");
    EXPECT_EQ(c.Description, "Pets & owners\n\nContact: API Team <api@example.com>");
    ASSERT_EQ(c.Variables.size(), 2u);
    EXPECT_EQ(c.Variables[0].Value, "https://{region}.pets.example.com/v1");
    EXPECT_EQ(c.Variables[1].Description, "Region (allowed: eu, us)");
    EXPECT_EQ(c.Auth->Type, "bearer");
    ASSERT_EQ(c.Items.size(), 4u);  // Default, Legacy, Owners, pets (first use in sorted path order)
    EXPECT_EQ(c.Items[0].Name, "Default");
    EXPECT_EQ(c.Items[1].Name, "Legacy");
    EXPECT_EQ(c.Items[2].Name, "Owners");
    const auto& pets = c.Items[3];
    EXPECT_EQ(pets.Name, "pets");
    EXPECT_EQ(pets.Description, "Everything about pets");
    ASSERT_EQ(pets.Items.size(), 3u);
    const auto& add = pets.Items[0];
    EXPECT_EQ(add.Name, "Add a pet");
    EXPECT_EQ(add.Body->Mode, "json");
    EXPECT_EQ(add.Body->Raw,
              "{\n  \"birthday\": \"2024-01-01\",\n  \"id\": 7,\n  \"name\": \"Rex\",\n  \"parent\": {\n    "
              "\"birthday\": \"2024-01-01\",\n    \"id\": 7,\n    \"name\": \"Rex\",\n    \"parent\": {\n      "
              "\"birthday\": \"2024-01-01\",\n      \"id\": 7,\n      \"name\": \"Rex\",\n      \"parent\": {\n        "
              "\"birthday\": \"2024-01-01\",\n        \"id\": 7,\n        \"name\": \"Rex\",\n        \"parent\": {\n  "
              "        \"birthday\": \"2024-01-01\",\n          \"id\": 7,\n          \"name\": \"Rex\",\n          "
              "\"parent\": {}\n        }\n      }\n    }\n  }\n}");
    EXPECT_FALSE(add.Auth);
    const auto& get = pets.Items[1];
    EXPECT_EQ(get.Name, "getPet");
    EXPECT_EQ(get.URL->Raw, "{{baseUrl}}/pets/{petId}");
    ASSERT_EQ(get.URL->Variables.size(), 1u);
    EXPECT_EQ(get.URL->Variables[0].Value, "0");
    ASSERT_EQ(get.URL->Query.size(), 1u);  // the operation's own parameter replaces the path item's
    EXPECT_EQ(get.URL->Query[0].Value, "");
    EXPECT_TRUE(get.URL->Query[0].Enabled);
    EXPECT_EQ(get.Headers[0].Value, "00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(get.Headers[0].Enabled);
    EXPECT_EQ(pets.Items[2].Auth->Type, "none");
    const auto& owners = c.Items[2].Items;
    EXPECT_EQ(owners[0].Auth->APIKey->In, "header");
    EXPECT_EQ(owners[0].URL->Query[0].Value, "0");
    EXPECT_FALSE(owners[0].URL->Query[0].Enabled);
    ASSERT_EQ(owners[1].Body->FormData.size(), 2u);
    EXPECT_EQ(owners[1].Body->FormData[0].Key, "note");
    EXPECT_EQ(owners[1].Body->FormData[0].Value, "hello");
    EXPECT_EQ(owners[1].Body->FormData[1].Type, "file");
    EXPECT_TRUE(owners[1].Body->FormData[1].Enabled);
    EXPECT_EQ(c.Items[0].Items[0].Body->Mode, "xml");
    EXPECT_FALSE(c.Items[1].Items[0].Body);

    std::vector<std::string> types;
    for (const auto& w : r.Warnings) types.push_back(w.Type + ": " + w.Message);
    EXPECT_EQ(types, (std::vector<std::string>{
                         "unsupported_feature: XML body schema to example generation is limited",
                         "deprecated: Operation 'Delete a pet' is deprecated",
                         "unsupported_feature: External reference \"other.yaml#/components/requestBodies/Legacy\" is "
                         "not supported and was skipped"}));
    EXPECT_EQ(r.Metadata["openapi_version"], "3.0.3");
    EXPECT_EQ(r.Metadata["api_version"], "1.2.0");
}

TEST(OpenAPI, SwaggerDocumentsAndFailures) {
    const auto r = parseFile(OpenAPIParser(true), "swagger2.json");
    EXPECT_EQ(r.Collection->Name, "Legacy Orders");
    EXPECT_TRUE(r.Collection->Variables.empty());
    EXPECT_FALSE(r.Collection->Auth);
    ASSERT_EQ(r.Collection->Items.size(), 1u);
    EXPECT_EQ(r.Collection->Items[0].Items[0].URL->Query.size(), 1u);
    EXPECT_EQ(r.Warnings.at(0).Message, "OpenAPI validation warning: value of openapi must be a non-empty string");
    EXPECT_EQ(r.Metadata["openapi_version"], "");
    EXPECT_EQ(OpenAPIParser().Parse(R"({"openapi":"3.0.0","info":{"version":"1"}})").error(), "API title is required");
    EXPECT_TRUE(OpenAPIParser().Parse("openapi: [").error().starts_with("failed to parse OpenAPI spec: "));
    const auto loop = OpenAPIParser().Parse(
        R"({"openapi":"3.0.0","info":{"title":"t","version":"1"},"paths":{"/a":{"$ref":"#/paths/~1a"}}})");
    ASSERT_TRUE(loop.has_value());
    EXPECT_TRUE(loop->Collection->Items.empty());
    EXPECT_TRUE(looksLikeYAMLContent("name: x"));
    EXPECT_FALSE(looksLikeYAMLContent("[1]"));
}

TEST(YamlCommands, ConvertDetectsInsomniaV5AndOpenAPI) {
    for (const auto& [file, format] : {std::pair{"insomnia_v5.yaml", "insomnia_v5"},
                                       std::pair{"openapi3.yaml", "openapi"}, std::pair{"swagger2.json", "openapi"}}) {
        const auto r = convert_tests::cli({"convert", fixture(file)});
        ASSERT_EQ(r.exitCode, 0) << file << ": " << r.err;
        EXPECT_NE(r.err.find(std::string("Detected format: ") + format + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(convert_tests::streamLines(r.out).back()["type"], "summary");
    }
}

}  // namespace
