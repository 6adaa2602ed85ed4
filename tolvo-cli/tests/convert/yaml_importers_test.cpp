/*
 * Checks how YAML text, Insomnia v5 files and OpenAPI or Swagger documents become collections,
 * environments, warnings and metadata. Fixture files go through parseFile, while documents written
 * in the tests go straight to a parser's Parse, which returns either a result or an error text.
 * Several tests build small inputs that would expand enormously and expect an early, readable
 * error. A few also run the convert and analyze commands, to show that the same outcome reaches
 * the command line. The tests share no state and can run in any order.
 */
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

// Returns a value, so it cannot use the ASSERT macros, which need a void function. A failed parse
// is recorded with the file name and the error, and the caller gets an empty ParseResult.
ParseResult parseFile(const Parser& parser, const std::string& file) {
    auto r = parser.Parse(tolvo::testkit::readFile(fixture(file)));
    EXPECT_TRUE(r.has_value()) << file << ": " << (r ? "" : r.error());
    return r ? std::move(*r) : ParseResult{};
}

TEST(YamlInput, ResolvesPlainScalarsAndBoundsAliasExpansion) {
    // One key for each way a plain scalar can resolve. Quotes keep '1' a string, 0x10 is read as
    // the number 16, ~ becomes null, and yes stays text because only true and false count as
    // booleans here.
    const Json doc = parseYamlOrThrow("a: 1\nb: '1'\nc: 2.5\nd: true\ne: ~\nf: yes\ng: 0x10\nh: -7\n");
    EXPECT_EQ(jsonText(doc), R"({"a":1,"b":"1","c":2.5,"d":true,"e":null,"f":"yes","g":16,"h":-7})");
    // a0 holds ten strings and each later list holds ten aliases of the list before it, so a1
    // stands for 100 strings and a8 for 10^9. The text itself stays tiny, which means the limit
    // has to apply to the expanded size.
    std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 9; ++i) {
        bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
        for (int k = 0; k < 10; ++k) bomb += std::string(k ? ", " : "") + "*a" + std::to_string(i - 1);
        bomb += "]\n";
    }
    EXPECT_THROW(parseYamlOrThrow(bomb), DecodeError);
    // Deep nesting and an unclosed list must both end in DecodeError, the one exception type
    // callers of parseYamlOrThrow are shown to expect for bad text.
    EXPECT_THROW(parseYamlOrThrow(std::string(3000, '[')), DecodeError);
    EXPECT_THROW(parseYamlOrThrow("a: [1, 2"), DecodeError);
}

TEST(InsomniaV5, ReadsTheTreeScriptsAuthAndEnvironment) {
    const auto r = parseFile(InsomniaV5Parser(), "insomnia_v5.yaml");
    const auto& c = *r.Collection;
    EXPECT_EQ(c.Name, "Payments");
    EXPECT_EQ(c.Description, "Payment endpoints");
    // Scripts are optional values: the test tells a script that is present from one that is
    // absent, as with the charges folder, which has a PostScript but no PreScript.
    ASSERT_TRUE(c.PreScript);
    ASSERT_EQ(c.Items.size(), 2u);
    const auto& charges = c.Items[0];
    EXPECT_EQ(charges.Type, "folder");
    EXPECT_EQ(charges.SortOrder, 0);
    ASSERT_TRUE(charges.PostScript);
    EXPECT_FALSE(charges.PreScript);
    const auto& create = charges.Items[0];
    EXPECT_EQ(create.Method, "POST");
    // Items are not sorted by SortOrder: this request with 500 stands before its sibling with 1.
    // Code that needs that order has to sort for itself.
    EXPECT_EQ(create.SortOrder, 500);
    ASSERT_EQ(create.URL->Query.size(), 2u);
    EXPECT_FALSE(create.URL->Query[1].Enabled) << "a disabled parameter stays, disabled";
    EXPECT_FALSE(create.Headers[1].Enabled);
    EXPECT_EQ(create.Body->Mode, "json");
    EXPECT_EQ(create.Auth->Bearer->Token, "{{token}}");
    const auto& form = charges.Items[1];
    EXPECT_EQ(form.SortOrder, 1);
    EXPECT_EQ(form.Body->Mode, "urlencoded");
    ASSERT_EQ(form.Body->URLEncoded.size(), 2u);
    EXPECT_EQ(form.Body->URLEncoded[0].Value, "1");
    // The expected value is the literal text <nil>, not an empty string. The same text appears
    // inside a list further down, where [a <nil>] has its elements separated by a space, without
    // commas or quotes.
    EXPECT_EQ(form.Body->URLEncoded[1].Value, "<nil>");
    EXPECT_EQ(form.Auth->APIKey->In, "header");
    // Folders and requests share one item type, so a request at the top level is told apart by
    // Type and has an empty Items list.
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
    // An imported environment arrives inactive, so the import alone does not select it.
    EXPECT_FALSE(r.Environments[0].IsActive);
    EXPECT_EQ(r.Metadata["insomnia_id"], "wrk_7f3a");
    EXPECT_EQ(r.Metadata["schema_version"], "5.1");
}

TEST(InsomniaV5, RejectsOtherKindsOfFiles) {
    // Each error is the start of the expected message, because what follows "failed to parse YAML:
    // " is the detail of the particular failure. The first input has a name and differs from a
    // good one only in its version, so only the type check can reject it. The third is well-formed
    // YAML whose sortKey is not a number, and that too is reported as a parse failure.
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
    // The server is an environment of its own, not a collection variable that would hide it.
    EXPECT_TRUE(c.Variables.empty());
    ASSERT_EQ(r.Environments.size(), 1u);
    EXPECT_EQ(r.Environments[0].Name, "Production");
    const auto& vars = r.Environments[0].Variables;
    // One server gives two variables: baseUrl, whose value keeps the {region} placeholder in
    // single braces, and region itself, whose allowed values are listed in its description.
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].Key, "baseUrl");
    EXPECT_EQ(vars[0].Value, "https://{region}.pets.example.com/v1");
    EXPECT_EQ(vars[1].Description, "Region (allowed: eu, us)");
    EXPECT_EQ(c.Auth->Type, "bearer");
    // The document's tags first, in its order; then the other folders in the order of first use.
    ASSERT_EQ(c.Items.size(), 4u);
    EXPECT_EQ(c.Items[0].Name, "pets");
    EXPECT_EQ(c.Items[1].Name, "Default");
    EXPECT_EQ(c.Items[2].Name, "Legacy");
    EXPECT_EQ(c.Items[3].Name, "Owners");
    const auto& pets = c.Items[0];
    EXPECT_EQ(pets.Name, "pets");
    EXPECT_EQ(pets.Description, "Everything about pets");
    ASSERT_EQ(pets.Items.size(), 3u);
    const auto& add = pets.Items[0];
    EXPECT_EQ(add.Name, "Add a pet");
    EXPECT_EQ(add.Body->Mode, "json");
    // The object repeats under parent, so expansion must stop somewhere: five nested objects carry
    // their fields and the sixth is written as {}. Without that cut a schema that contains itself
    // would never end. The keys come out in alphabetical order.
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
    // Double braces name a variable to be filled in, while {petId} in single braces is the path
    // parameter as the document writes it. Its value comes from URL->Variables, checked next.
    EXPECT_EQ(get.URL->Raw, "{{baseUrl}}/pets/{petId}");
    ASSERT_EQ(get.URL->Variables.size(), 1u);
    EXPECT_EQ(get.URL->Variables[0].Value, "{{petId}}")
        << "the document gives petId no value: none is made up, the user fills the variable";
    ASSERT_EQ(get.URL->Query.size(), 1u);  // the operation's own parameter replaces the path item's
    EXPECT_EQ(get.URL->Query[0].Value, "");
    EXPECT_TRUE(get.URL->Query[0].Enabled);
    EXPECT_EQ(get.Headers[0].Value, "00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(get.Headers[0].Enabled);
    // Auth of type "none" is not the same as having no Auth, which is what the first request of
    // this folder shows. Keep the two apart: the collection itself carries bearer auth.
    EXPECT_EQ(pets.Items[2].Auth->Type, "none");
    const auto& owners = c.Items[3].Items;
    EXPECT_EQ(owners[0].Auth->APIKey->In, "header");
    EXPECT_EQ(owners[0].URL->Query[0].Value, "0");
    EXPECT_FALSE(owners[0].URL->Query[0].Enabled);
    ASSERT_EQ(owners[1].Body->FormData.size(), 2u);
    EXPECT_EQ(owners[1].Body->FormData[0].Key, "note");
    EXPECT_EQ(owners[1].Body->FormData[0].Value, "hello");
    EXPECT_EQ(owners[1].Body->FormData[1].Type, "file");
    // Every form field arrives ticked, required or not: an unticked one is not sent.
    EXPECT_TRUE(owners[1].Body->FormData[0].Enabled);
    EXPECT_TRUE(owners[1].Body->FormData[1].Enabled);
    EXPECT_EQ(c.Items[1].Items[0].Body->Mode, "xml");
    EXPECT_FALSE(c.Items[2].Items[0].Body);

    // Type and message are joined into one string each, so a single comparison covers the text,
    // the number and the order of the warnings, and a failure prints the whole list.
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

// Each server is an environment holding its "baseUrl": named after its description, else its
// host, with a number where two would share a name.
TEST(OpenAPI, EachServerIsAnEnvironmentHoldingItsBaseUrl) {
    // The four servers cover the naming cases: a description, no description, a description
    // already taken, and a relative URL with neither description nor host.
    const auto r = OpenAPIParser().Parse(R"({"openapi":"3.0.3","info":{"title":"t","version":"1"},"paths":{},
        "servers":[{"url":"http://127.0.0.1:8001/v1","description":"dev"},{"url":"http://127.0.0.1:8002/v1"},
                   {"url":"https://api.example.com","description":"dev"},{"url":"/relative"}]})");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(r->Collection->Variables.empty());
    std::vector<std::string> shown;
    for (const auto& env : r->Environments) {
        ASSERT_EQ(env.Variables.size(), 1u) << env.Name;
        EXPECT_EQ(env.Variables[0].Key, "baseUrl");
        shown.push_back(env.Name + " = " + env.Variables[0].Value);
    }
    // The two numbers mean different things. "dev (2)" is the second environment of that name,
    // while "Server 4" is the position in the servers list, counted from one. The port belongs to
    // the host name, which keeps servers on one machine apart.
    EXPECT_EQ(shown,
              (std::vector<std::string>{"dev = http://127.0.0.1:8001/v1", "127.0.0.1:8002 = http://127.0.0.1:8002/v1",
                                        "dev (2) = https://api.example.com", "Server 4 = /relative"}));
}

// OAuth endpoints written relative to the server go where the requests go: the token button
// then posts to the selected environment's server, not to a text that is no address.
TEST(OpenAPI, ARelativeOAuthEndpointGoesToTheServerOfTheRequests) {
    // flows is spliced into the document as JSON; token and authorization are the URLs expected
    // back, with an empty string where the flow names no such endpoint.
    struct Case {
        std::string flows, token, authorization;
    };
    // With or without a leading slash, a relative path gets exactly one slash after {{baseUrl}}. A
    // full https address stays as it is, and so does {{tokenUrl}}: it has no scheme, but it is
    // already a variable, and a prefix would spoil it.
    const std::vector<Case> cases{
        {R"({"clientCredentials":{"tokenUrl":"/oauth/token","scopes":{}}})", "{{baseUrl}}/oauth/token", ""},
        {R"({"password":{"tokenUrl":"oauth/token","scopes":{}}})", "{{baseUrl}}/oauth/token", ""},
        {R"({"authorizationCode":{"authorizationUrl":"/authorize","tokenUrl":"https://id.example.com/t","scopes":{}}})",
         "https://id.example.com/t", "{{baseUrl}}/authorize"},
        {R"({"clientCredentials":{"tokenUrl":"{{tokenUrl}}","scopes":{}}})", "{{tokenUrl}}", ""},
    };
    for (const auto& c : cases) {
        // The scheme is required at the top level of the document, so it becomes the collection's
        // own auth and can be checked without a single path.
        const auto r = OpenAPIParser().Parse(R"({"openapi":"3.0.3","info":{"title":"t","version":"1"},
            "servers":[{"url":"http://127.0.0.1:8001","description":"dev"}],
            "components":{"securitySchemes":{"oauth":{"type":"oauth2","flows":)" +
                                             c.flows + R"(}}},"security":[{"oauth":[]}],"paths":{}})");
        ASSERT_TRUE(r.has_value()) << r.error();
        // Both levels are tested before the URLs are read, since either may be absent when a flow
        // is not recognised.
        ASSERT_TRUE(r->Collection->Auth && r->Collection->Auth->OAuth2) << c.flows;
        EXPECT_EQ(r->Collection->Auth->OAuth2->TokenURL, c.token) << c.flows;
        EXPECT_EQ(r->Collection->Auth->OAuth2->AuthURL, c.authorization) << c.flows;
    }
}

TEST(OpenAPI, SwaggerDocumentsAndFailures) {
    const auto r = parseFile(OpenAPIParser(true), "swagger2.json");
    EXPECT_EQ(r.Collection->Name, "Legacy Orders");
    EXPECT_TRUE(r.Collection->Variables.empty());
    ASSERT_EQ(r.Environments.size(), 1u);
    EXPECT_EQ(r.Environments[0].Name, "orders.example.com");
    EXPECT_EQ(r.Environments[0].Variables.at(0).Value, "https://orders.example.com/api");
    EXPECT_FALSE(r.Collection->Auth);
    ASSERT_EQ(r.Collection->Items.size(), 1u);
    EXPECT_EQ(r.Collection->Items[0].Items[0].URL->Query.size(), 1u);
    EXPECT_EQ(r.Collection->Items[0].Items[0].Body->Mode, "json");
    // The streamed Warnings[0] is evaluated only when the check fails, which is just when the list
    // has an element.
    EXPECT_TRUE(r.Warnings.empty()) << r.Warnings[0].Message;  // validated as the Swagger 2.0 it is
    // A Swagger document reads as an empty openapi_version and carries its version under
    // swagger_version instead, so code that wants the version has to look at both keys.
    EXPECT_EQ(r.Metadata["openapi_version"], "");
    EXPECT_EQ(r.Metadata["swagger_version"], "2.0");
    EXPECT_EQ(OpenAPIParser().Parse(R"({"openapi":"3.0.0","info":{"version":"1"}})").error(), "API title is required");
    EXPECT_TRUE(OpenAPIParser().Parse("openapi: [").error().starts_with("failed to parse OpenAPI spec: "));
    // In a JSON pointer ~1 stands for a slash, so "#/paths/~1a" is the path /a pointing at itself.
    // The parser has to notice the circle, drop the path and still succeed.
    const auto loop = OpenAPIParser().Parse(
        R"({"openapi":"3.0.0","info":{"title":"t","version":"1"},"paths":{"/a":{"$ref":"#/paths/~1a"}}})");
    ASSERT_TRUE(loop.has_value());
    EXPECT_TRUE(loop->Collection->Items.empty());
    // A mapping counts as YAML, but a bracketed list does not, although YAML's grammar would
    // accept it.
    EXPECT_TRUE(looksLikeYAMLContent("name: x"));
    EXPECT_FALSE(looksLikeYAMLContent("[1]"));
}

TEST(OpenAPI, SwaggerTwoBaseUrlBodiesAndSecurityAreRead) {
    // The top-level consumes and security apply to post, which sets neither. put and patch each
    // override both, so one document covers JSON, multipart and urlencoded bodies as well as three
    // kinds of auth.
    const auto r = OpenAPIParser().Parse(R"({"swagger":"2.0","info":{"title":"Shop","version":"1"},
      "host":"shop.example.com:8443","basePath":"/v2/","schemes":["http","https"],
      "consumes":["application/json"],
      "securityDefinitions":{"key":{"type":"apiKey","name":"X-Key","in":"header"},
                             "login":{"type":"basic"},
                             "oauth":{"type":"oauth2","flow":"accessCode","authorizationUrl":"https://a/auth","tokenUrl":"https://a/token"}},
      "security":[{"key":[]}],
      "definitions":{"Pet":{"type":"object","properties":{"name":{"type":"string","example":"Rex"},"age":{"type":"integer"}}}},
      "paths":{"/pets":{
        "post":{"summary":"Add","parameters":[{"in":"body","name":"pet","schema":{"$ref":"#/definitions/Pet"}}]},
        "put":{"summary":"Upload","consumes":["multipart/form-data"],"security":[{"login":[]}],
               "parameters":[{"in":"formData","name":"note","type":"string","required":true},
                             {"in":"formData","name":"photo","type":"file"}]},
        "patch":{"summary":"Form","consumes":["application/x-www-form-urlencoded"],"security":[{"oauth":[]}],
                 "parameters":[{"in":"formData","name":"n","type":"integer"},{"in":"query","name":"q","type":"boolean"}]}}}})");
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto& c = *r->Collection;
    ASSERT_EQ(r->Environments.size(), 1u);
    ASSERT_EQ(r->Environments[0].Variables.size(), 1u);
    EXPECT_EQ(r->Environments[0].Variables[0].Key, "baseUrl");
    // Built from the first scheme in the list, the host with its port, and basePath without its
    // final slash. Since request URLs continue with "/pets", a slash left there would be doubled.
    EXPECT_EQ(r->Environments[0].Variables[0].Value, "http://shop.example.com:8443/v2");
    // The document names the header but holds no key, so the value is a variable for the user to
    // fill.
    EXPECT_EQ(c.Auth->APIKey, (AuthAPIKey{"X-Key", "{{apiKey}}", "header"}));
    const auto& ops = c.Items.at(0).Items;
    ASSERT_EQ(ops.size(), 3u);  // in method order: post, put, patch
    const auto& add = ops[0];
    EXPECT_EQ(add.URL->Raw, "{{baseUrl}}/pets");
    EXPECT_EQ(add.Body->Mode, "json");
    // name takes the example from the schema; age is an integer without one and gets 0.
    EXPECT_EQ(add.Body->JSON, tolvo::common::OrderedJson::parse(R"({"age":0,"name":"Rex"})"));
    const auto& upload = ops[1];
    EXPECT_EQ(upload.Body->Mode, "formdata");
    ASSERT_EQ(upload.Body->FormData.size(), 2u);
    EXPECT_EQ(upload.Body->FormData[0].Key, "note");
    EXPECT_TRUE(upload.Body->FormData[0].Enabled);
    EXPECT_EQ(upload.Body->FormData[1].Type, "file");
    EXPECT_EQ(upload.Auth->Type, "basic");
    const auto& form = ops[2];
    EXPECT_EQ(form.Body->Mode, "urlencoded");
    EXPECT_EQ(form.Body->URLEncoded.at(0).Value, "0");
    EXPECT_EQ(form.URL->Query.at(0).Value, "true");  // the type sits on the parameter itself
    // Swagger 2.0 calls this flow accessCode; the importer has to translate it to the OAuth 2
    // grant name authorization_code.
    EXPECT_EQ(form.Auth->OAuth2->GrantType, "authorization_code");
    EXPECT_EQ(form.Auth->OAuth2->TokenURL, "https://a/token");
    EXPECT_TRUE(r->Warnings.empty());

    // With no host, the environment and its baseUrl variable still exist, so requests have
    // something to refer to. The value is empty, and the warning tells the user to set it.
    const auto noHost = OpenAPIParser().Parse(R"({"swagger":"2.0","info":{"title":"t","version":"1"},"paths":{}})");
    ASSERT_TRUE(noHost.has_value());
    EXPECT_EQ(noHost->Environments.at(0).Variables.at(0).Value, "");
    ASSERT_EQ(noHost->Warnings.size(), 1u);
    EXPECT_EQ(noHost->Warnings[0].Message,
              "The document names no host: set the baseUrl variable to the server's address before running requests");
    // A validation problem is a warning and the document is still read, unlike a missing title,
    // which makes Parse fail. Here the swagger key is present but its value is empty.
    const auto bad =
        OpenAPIParser().Parse(R"({"swagger":"","info":{"title":"t","version":"1"},"host":"h","paths":{}})");
    EXPECT_EQ(bad->Warnings.at(0).Message, "OpenAPI validation warning: value of swagger must be a non-empty string");
}

TEST(OpenAPI, EntriesOfTheWrongKindAreSkippedWithAWarning) {
    // Each entry breaks a different rule: a number as a path, a string as an operation, a path
    // that refers to itself, and an auth scheme with no counterpart. The empty parameters list and
    // the x- extension key are legal and must cause no warning.
    const auto r = OpenAPIParser().Parse(R"({"openapi":"3.0.0","info":{"title":"t","version":"1"},
      "components":{"securitySchemes":{"d":{"type":"http","scheme":"digest"}}},
      "paths":{"/n":7,"/ok":{"get":"oops","post":{"summary":"P","security":[{"d":[]}]},"put":{"summary":"Q","security":[{"d":[]}]},
               "parameters":[],"x-note":1},
               "/loop":{"$ref":"#/paths/~1loop"}}})");
    ASSERT_TRUE(r.has_value()) << r.error();
    std::vector<std::string> messages;
    for (const auto& w : r->Warnings) messages.push_back(w.Type + ": " + w.Message);
    // /loop and /n come in the reverse of their document order. The digest scheme is used by two
    // operations but reported once, so warnings do not pile up with the number of requests.
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "data_loss: Path \"/loop\" could not be resolved and was skipped",
                  "data_loss: Path \"/n\" is not an object and was skipped",
                  "data_loss: Operation GET \"/ok\" is not an object and was skipped",
                  "unsupported_feature: Security scheme \"d\" of type \"http\" is not supported and was skipped",
              }));
    // Losing its auth scheme does not cost a request its place: both P and Q are kept, and only
    // the broken GET is gone.
    EXPECT_EQ(r->Collection->Items.at(0).Items.size(), 2u);
}

// Schemas that name each other nine times per level, ten levels deep: a few
// kilobytes that would stand for billions of nodes.
TEST(OpenAPI, ReferencesThatExpandPastTheNodeBudgetFailClearly) {
    // S0 to S9 each have nine properties that refer to the next schema, and S10 is a plain string
    // that ends the chain. Full expansion would give 9^10, about 3.5 billion, strings.
    std::string schemas;
    for (int level = 0; level < 10; ++level) {
        std::string props;
        for (int k = 0; k < 9; ++k) {
            props += std::string(k ? "," : "") + "\"p" + std::to_string(k) + "\":{\"$ref\":\"#/components/schemas/S" +
                     std::to_string(level + 1) + "\"}";
        }
        schemas += "\"S" + std::to_string(level) + "\":{\"type\":\"object\",\"properties\":{" + props + "}},";
    }
    schemas += R"("S10":{"type":"string"})";
    const std::string doc =
        R"({"openapi":"3.0.0","info":{"title":"t","version":"1"},"components":{"schemas":{)" + schemas +
        R"(}},"paths":{"/a":{"post":{"requestBody":{"content":{"application/json":{"schema":{"$ref":"#/components/schemas/S0"}}}}}}}})";
    // Guards the test itself: the document must stay small, so that a failure can only come from
    // what it expands to.
    ASSERT_LT(doc.size(), 5000u);
    const auto r = OpenAPIParser().Parse(doc);
    ASSERT_FALSE(r.has_value());
    // The compared text stops before the number, so the budget can change without touching this
    // test.
    EXPECT_TRUE(
        r.error().starts_with("failed to parse OpenAPI spec: the document with its references expands to more than "))
        << r.error();
}

// An OpenAPI document of one POST request whose JSON body has `example` as its example.
std::string postWithExample(const std::string& example) {
    // The example is inserted without escaping, so callers must pass valid JSON. The one operation
    // has no tag, and its request is found as the first item of the first folder.
    return R"({"openapi":"3.0.0","info":{"title":"t","version":"1"},"paths":{"/a":{"post":{"requestBody":)"
           R"({"content":{"application/json":{"example":)" +
           example + R"(}}},"responses":{"200":{"description":"ok"}}}}}})";
}

// A media type's example is written with the keys of its objects in byte order, at every depth:
// keys that share their first eight bytes, that are a start of another, or hold bytes past
// U+007F sort as the bytes do.
TEST(OpenAPI, AnExampleIsWrittenWithItsKeysInByteOrder) {
    std::string example = "{";
    // Written from w20000 down to w1, so keeping the document's order would fail. Byte order is
    // not number order either: w10 comes before w2.
    for (int i = 20000; i > 0; --i) example += "\"w" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    example += R"("abcdefgh\u0001":1,"abcdefghi":2,"abcdefgh":3,"ab\u0000c":4,"ab\u0000":5,"ab":6,"a":7,"":8,)"
               R"("\u00e9":9,"z":10,"Z":11,"\u007f":12,"~":13,"\ud83d\ude00":14,)"
               R"("nested":[{"b":1,"a":{"y":[],"x":{}}},"text",[{"d":1,"c":2}]]})";
    const std::string doc = postWithExample(example);
    const auto r = OpenAPIParser().Parse(doc);
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto& body = r->Collection->Items.at(0).Items.at(0).Body;
    ASSERT_TRUE(body);
    // nlohmann's own type keeps its keys in byte order
    EXPECT_EQ(body->Raw, tolvo::cli::readableJsonText(nlohmann::json::parse(example), {.indent = 2}));
    // The empty key was written near the end and must now be first; the next line checks that the
    // sorted object can still find a key by name.
    EXPECT_EQ(body->JSON.begin().key(), "");
    EXPECT_EQ(body->JSON.at("w20000"), 20000);
}

// Indented, an example nested 200 levels around a list of 20,000 numbers would put 400 spaces
// before each number: 40 kB of document, 8 MB of body, and twice that again in what convert writes.
TEST(OpenAPI, AnExampleNestedDeepAroundALongListKeepsItsBodyCompact) {
    std::string example = "[0";
    for (int i = 1; i < 20000; ++i) example += ",0";
    example += "]";
    // Wraps the list from the inside out, so after 200 rounds the numbers sit below 200 objects.
    for (int level = 0; level < 200; ++level) example = "{\"k\":" + example + "}";
    const std::string doc = postWithExample(example);
    const auto r = OpenAPIParser().Parse(doc);
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto& body = r->Collection->Items.at(0).Items.at(0).Body;
    ASSERT_TRUE(body);
    // The body must match the compact input byte for byte, with no whitespace added, and the
    // parsed value is kept beside it.
    EXPECT_EQ(body->Raw, example);
    EXPECT_EQ(body->JSON, tolvo::common::OrderedJson::parse(example));

    tolvo::testkit::TempDir dir;
    dir.write("deep.json", doc);
    for (const char* to : {"ndjson", "tolvo"}) {
        const auto converted =
            convert_tests::cli({"convert", "-from", "openapi", "-to", to, dir.file("deep.json").string()});
        ASSERT_EQ(converted.exitCode, 0) << to << ": " << converted.err;
        // The limit is relative to the input: about 41 kB of document allows some 330 kB of
        // output. That leaves room for the body to appear more than once, but not for megabytes of
        // indentation.
        EXPECT_LT(converted.out.size(), 8 * doc.size()) << to;
    }
}

// One large example named by a hundred properties of a schema that a hundred properties of the
// body name: 10,000 copies of it, from a document of a few hundred kilobytes.
TEST(OpenAPI, CopiesOfAnExampleCountAgainstTheNodeBudget) {
    std::string numbers = "[0";
    for (int i = 1; i < 5000; ++i) numbers += ",0";
    numbers += "]";
    // One string is a single node, and 10,000 of them would be fewer than the 20,000 numbers the
    // test above parses without error. For this case to fail as expected, the length of a text has
    // to count as well; the copies would hold 2 GB.
    const std::string text = "\"" + std::string(200000, 'x') + "\"";
    for (const auto& [what, example] : {std::pair{"a list", numbers}, std::pair{"a text", text}}) {
        std::string props[2];
        // The first round fills props with references to Big, the second with references to L1.
        // The body uses L2, so Big is reached by 100 times 100 routes.
        for (int level = 0; level < 2; ++level) {
            for (int k = 0; k < 100; ++k) {
                props[level] += std::string(k ? "," : "") + "\"p" + std::to_string(k) +
                                "\":{\"$ref\":\"#/components/schemas/" + (level ? "L1" : "Big") + "\"}";
            }
        }
        const std::string doc =
            R"({"openapi":"3.0.0","info":{"title":"t","version":"1"},"components":{"schemas":{"Big":{"example":)" +
            example + R"(},"L1":{"type":"object","properties":{)" + props[0] +
            R"(}},"L2":{"type":"object","properties":{)" + props[1] +
            R"(}}}},"paths":{"/a":{"post":{"requestBody":{"content":{"application/json":)"
            R"({"schema":{"$ref":"#/components/schemas/L2"}}}}}}}})";
        const auto r = OpenAPIParser().Parse(doc);
        ASSERT_FALSE(r.has_value()) << what;
        EXPECT_TRUE(r.error().starts_with(
            "failed to parse OpenAPI spec: the document with its references expands to more than "))
            << what << ": " << r.error();
    }
}

// Eight levels of folders whose children are nine aliases of the level below.
TEST(InsomniaV5, AliasesThatExpandPastTheNodeBudgetFailClearly) {
    // The anchors sit under defs, outside the collection, and only the last line of the document
    // pulls them in. l0 is a single request, so l8 stands for 9^8, about 43 million, of them.
    std::string doc = "type: collection.insomnia.rest/5.0\nname: bomb\ndefs:\n  l0: &l0 {name: r, url: http://x}\n";
    for (int level = 1; level <= 8; ++level) {
        std::string children;
        for (int k = 0; k < 9; ++k) children += std::string(k ? ", " : "") + "*l" + std::to_string(level - 1);
        doc += "  l" + std::to_string(level) + ": &l" + std::to_string(level) + " {name: f" + std::to_string(level) +
               ", children: [" + children + "]}\n";
    }
    doc += "collection: [*l8]\n";
    ASSERT_LT(doc.size(), 2600u);
    const auto r = InsomniaV5Parser().Parse(doc);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with("failed to parse YAML: the document with its aliases expands to more than "))
        << r.error();

    tolvo::testkit::TempDir dir;
    dir.write("bomb.yaml", doc);
    // No source format is given, so the file first has to be detected as Insomnia. The parser's
    // message must then reach the error output, not just a failing exit code.
    const auto converted = convert_tests::cli({"convert", dir.file("bomb.yaml").string()});
    EXPECT_NE(converted.exitCode, 0);
    EXPECT_NE(converted.err.find("expands to more than"), std::string::npos) << converted.err;
    const auto analyzed = convert_tests::cli({"analyze", dir.file("bomb.yaml").string()});  // a report, not a failure
    EXPECT_EQ(nlohmann::json::parse(analyzed.out)["valid"], false) << analyzed.out;
    EXPECT_NE(analyzed.out.find("expands to more than"), std::string::npos) << analyzed.out;
}

TEST(YamlCommands, ConvertDetectsInsomniaV5AndOpenAPI) {
    for (const auto& [file, format] : {std::pair{"insomnia_v5.yaml", "insomnia_v5"},
                                       std::pair{"openapi3.yaml", "openapi"}, std::pair{"swagger2.json", "openapi"}}) {
        // Runs without a source format, so the content has to decide; Swagger 2.0 is reported as
        // openapi too.
        const auto r = convert_tests::cli({"convert", fixture(file)});
        ASSERT_EQ(r.exitCode, 0) << file << ": " << r.err;
        // The detection notice goes to the error stream, which leaves standard output as records
        // alone, ending with the summary.
        EXPECT_NE(r.err.find(std::string("Detected format: ") + format + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(convert_tests::streamLines(r.out).back()["type"], "summary");
    }
}

}  // namespace
