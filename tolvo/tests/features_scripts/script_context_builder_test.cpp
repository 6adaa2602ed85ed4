/*
 * Checks how a request is flattened for scripts: header rows become a map, a body becomes one
 * text, and auth becomes a type name with key and value pairs. A single request is changed step by
 * step, so each case keeps the fields set before it.
 */
#include <gtest/gtest.h>

#include "features/scripts/domain/services/script_context_builder.h"

namespace tolvo {
namespace {

TEST(ScriptContextBuilder, ShowsActiveRowsAndBodiesAsScriptsSeeThem) {
    RequestData r;
    r.url = "u";
    r.method = "POST";
    // Of these four rows the blank key and the inactive one are dropped, and the second A replaces
    // the first, leaving A = 2.
    r.headers = {Header{.key = "A", .value = "1"}, Header{.key = "", .value = "x"},
                 Header{.key = "B", .value = "off", .active = false}, Header{.key = "A", .value = "2"}};
    r.body.type = BodyType::graphql;
    r.body.graphqlQuery = "{ me }";
    r.body.graphqlVariables = "{}";
    r.auth.type = AuthType::inheritFromParent;
    const auto s = ScriptContextBuilder::convertToRequestForScript(r);
    EXPECT_EQ(s.headers, (OrderedTextMap{{"A", "2"}}));
    EXPECT_EQ(s.body, R"({"query":"{ me }"})");
    EXPECT_EQ(s.bodyContentType, "application/json");
    EXPECT_EQ(s.authType, "inherit");
    EXPECT_TRUE(s.isAuthInherited);
    EXPECT_TRUE(s.authData.empty());

    // Text that does not parse is left out just like the empty object above; only {"id":1} below
    // adds a variables member.
    r.body.graphqlVariables = "not json";
    EXPECT_EQ(ScriptContextBuilder::convertToRequestForScript(r).body, R"({"query":"{ me }"})");
    r.body.graphqlVariables = R"({"id":1})";
    EXPECT_EQ(ScriptContextBuilder::convertToRequestForScript(r).body, R"({"query":"{ me }","variables":{"id":1}})");
    r.body.type = BodyType::binary;
    r.body.binaryFilePath = "/tmp/f.bin";
    EXPECT_EQ(ScriptContextBuilder::convertToRequestForScript(r).body, "/tmp/f.bin");
    r.body.type = BodyType::formData;
    // A file row shows scripts its path, not the file's contents.
    r.body.formData = {BodyFormData{.key = "f", .type = "File", .value = "/p"}};
    EXPECT_EQ(ScriptContextBuilder::convertToRequestForScript(r).body, R"({"f":{"value":"/p","type":"File"}})");
    r.body.type = BodyType::raw;
    r.body.rawMode = "XmL";
    EXPECT_EQ(ScriptContextBuilder::convertToRequestForScript(r).bodyContentType, "application/xml");
    r.auth = Auth{.type = AuthType::apiKey, .apiKey = "k", .apiValue = "v", .apiIn = "query"};
    EXPECT_EQ(ScriptContextBuilder::convertToRequestForScript(r).authData,
              (OrderedTextMap{{"key", "k"}, {"value", "v"}, {"location", "query"}}));
}

}  // namespace
}  // namespace tolvo
