/*
 * Tests reading a GraphQL schema from a server, caching it and offering completions from it. A
 * local test server supplies the answers, and its standard schema answer also feeds the completion
 * tests without a request. Failures are compared by their full user-facing message, while
 * completion tests place the cursor after a piece of query text and compare the ordered
 * candidates.
 */
#include <gtest/gtest.h>

#include "features/graphql/data/graphql_introspection_service.h"
#include "features/graphql/data/graphql_schema_cache.h"
#include "features/graphql/domain/graphql_autocomplete_provider.h"
#include "testing/graphql_server.h"

namespace tolvo::testkit {
namespace {

GraphQLSchema testSchema() {
    return GraphQLIntrospectionService::schemaFromAnswer(GraphQLServer::schemaAnswer());
}

// Turns a fetch into its error text, or "no error" when it succeeds. Exceptions of other types
// pass through and fail the calling test.
std::string fetchError(GraphQLServer& server) {
    try {
        GraphQLIntrospectionService().fetchSchema({}, server.endpoint());
    } catch (const GraphQLIntrospectionError& e) {
        return e.what();
    }
    return "no error";
}

TEST(GraphQLIntrospection, FetchesAndReadsTheSchema) {
    GraphQLServer server;
    const auto schema = GraphQLIntrospectionService().fetchSchema({{"Authorization", "Bearer x"}}, server.endpoint());
    EXPECT_EQ(server.lastAuthorization(), "Bearer x");
    ASSERT_TRUE(schema.rootQueryType());
    EXPECT_EQ(schema.rootQueryType()->name, "Query");
    EXPECT_FALSE(schema.rootSubscriptionType());
    // Points into schema, which must stay alive while users is in use. The display name keeps the
    // list and non-null marks, and namedType strips them down to "User".
    const auto* users = &schema.type("Query")->fields->at(2);
    EXPECT_EQ(users->type.displayName(), "[User!]!");
    EXPECT_EQ(users->type.namedType(), "User");
    // rfind with position 0 returns 0 just when the name starts with "__", so this keeps
    // introspection types out of the list.
    for (const auto* t : schema.userTypes()) EXPECT_NE(t->name->rfind("__", 0), 0u);
}

TEST(GraphQLIntrospection, FailureMessages) {
    GraphQLServer server;
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    // With status 200 the body decides: an error entry without a message reads "Unknown error",
    // and an empty object gets a different message than an empty data object. For other statuses
    // the message comes from the status, and the 302 is reported instead of followed.
    const std::vector<Case> cases{
        {200, R"({"errors":[{"message":"a"},{}]})", "Server error: a, Unknown error"},
        {200, "<html></html>", "Response is not valid GraphQL. Verify this is a GraphQL endpoint."},
        {200, R"({"data":{}})", "Response is not valid GraphQL. Verify this is a GraphQL endpoint."},
        {200, R"({"data":{"__schema":{"types":[{"name":1}]}}})",
         "Response is not valid GraphQL. Verify this is a GraphQL endpoint."},
        {200, "{}", "This endpoint does not support GraphQL introspection."},
        {403, "", "Authentication required. Add auth headers to the request."},
        {404, "", "Endpoint not found. Verify the GraphQL URL."},
        {302, "", "Request failed with status 302."},
        {503, "", "Server error (503). Try again later."},
    };
    for (const auto& c : cases) {
        server.answer(c.status, c.body);
        EXPECT_EQ(fetchError(server), c.message) << c.body;
    }
    // A usable schema outweighs errors sent along with it, unlike the first case above, which has
    // errors and no data.
    server.answer(200, R"({"data":{"__schema":{"types":[]}},"errors":[{"message":"partial"}]})");
    EXPECT_NO_THROW(GraphQLIntrospectionService().fetchSchema({}, server.endpoint()));
    server.stop();
    // Just the beginning is compared, so the rest of the message may vary.
    EXPECT_EQ(fetchError(server).rfind("Could not connect to 127.0.0.1.", 0), 0u);
}

TEST(GraphQLSchemaModel, KindsAndTheNameIndex) {
    const auto schema = GraphQLSchema::fromJson(
        Json::parse(R"({"types":[{"name":"A"},{"name":"B","kind":"OBJECT","fields":[]},{"name":"A","kind":"ENUM"}]})"));
    // "A" appears twice: the list keeps both entries, the first with the default kind SCALAR,
    // while lookup by name returns the later ENUM.
    EXPECT_EQ(schema.types()[0].kind, "SCALAR");
    EXPECT_EQ(schema.type("A")->kind, "ENUM");
}

TEST(GraphQLSchemaCacheTest, KeepsTheTenMostRecentlyUsed) {
    GraphQLSchemaCache cache;
    auto schema = std::make_shared<const GraphQLSchema>(testSchema());
    for (int i = 0; i < 10; ++i) cache.set("u" + std::to_string(i), schema);
    EXPECT_TRUE(cache.get("u0"));  // now the most recent
    // An eleventh entry pushes out the least recently used one. Reading u0 moved it to the front,
    // so that is u1.
    cache.set("u10", schema);
    EXPECT_TRUE(cache.get("u0"));
    EXPECT_FALSE(cache.get("u1"));
    cache.remove("u0");
    EXPECT_FALSE(cache.get("u0"));
}

// Places the cursor at the end of the text and keeps the order in which the provider returns its
// suggestions.
std::vector<std::string> labels(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& s : GraphQLAutocompleteProvider::suggestions(text.size(), text, testSchema()))
        out.push_back(s.label);
    return out;
}

TEST(GraphQLCompletion, ContextsAndCandidates) {
    using V = std::vector<std::string>;
    EXPECT_EQ(labels(""), (V{"query", "mutation", "subscription", "fragment"}));
    EXPECT_EQ(labels("query { us"), (V{"user", "users"}));
    // The operation keyword selects the root type: "mutation" offers rename, and a bare brace
    // counts as a query.
    EXPECT_EQ(labels("mutation { "), (V{"rename"}));
    EXPECT_EQ(labels("{ user(id: "), V{});
    EXPECT_EQ(labels("{ user("), V{});
    EXPECT_EQ(labels("{ me @"), (V{"skip", "include"}));
    EXPECT_EQ(labels("{ me @sk"), (V{"skip"}));
    // Matching ignores case and accepts the typed text anywhere in a name, so "U" also finds Query
    // and Mutation. For the same reason "name" finds firstName below.
    EXPECT_EQ(labels("fragment F on Query { ... on U"), (V{"Query", "Mutation", "User"}));
    EXPECT_EQ(labels("query { me { friends { "), (V{"id", "name", "firstName", "friends"}));
    EXPECT_EQ(labels("query { me { name"), (V{"name", "firstName"}));
    // The braces inside the string and the comment must not count as nesting, otherwise "fi" would
    // be looked up on the wrong type.
    EXPECT_EQ(labels("query { me { \"{\" # {\n fi"), (V{"firstName"}));
}

TEST(GraphQLCompletion, InsertTexts) {
    const auto all = GraphQLAutocompleteProvider::suggestions(8, "query { ", testSchema());
    ASSERT_EQ(all.size(), 3u);
    // A field that returns an object gets a selection body, and one with arguments gets
    // parentheses first. Plain scalars, as below, insert just their name.
    EXPECT_EQ(all[0].insertText, "me {\n  \n}");
    EXPECT_EQ(all[1].insertText, "user()");
    EXPECT_EQ(all[1].detail, "User");
    // The text has 8 characters, so cursor 100 lies past its end and is treated as the end.
    const auto scalars = GraphQLAutocompleteProvider::suggestions(100, "{ me { i", testSchema());
    ASSERT_EQ(scalars.size(), 3u);  // id, firstName, friends
    EXPECT_EQ(scalars[0].insertText, "id");
    EXPECT_EQ(GraphQLAutocompleteProvider::resolveContext("user(id: ", testSchema()).argumentName, "id");
}

}  // namespace
}  // namespace tolvo::testkit
