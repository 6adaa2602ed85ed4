/*
 * Assembles an introspection reply from small JSON helpers and serves it for a POST to the
 * endpoint, whatever query the request holds. The helpers nest: type references go into fields and
 * arguments, those into types, and schemaAnswer() puts the types and directives under one schema.
 * The constructor starts the server itself, and from then on handler and test share the reply and
 * the last Authorization header under one mutex.
 */
#include "testing/graphql_server.h"
#include "common/json/ordered_json.h"

namespace tolvo::testkit {
namespace {

using J = tolvo::common::OrderedJson;

// A reference to a type by name, not its definition; the null ofType ends a chain of wrappers.
J named(const std::string& kind, const std::string& name) {
    return {{"kind", kind}, {"name", name}, {"ofType", nullptr}};
}
// A wrapper has no name of its own and points inward through ofType. [User!]! becomes NON_NULL
// around LIST around NON_NULL around User, so the calls read from the outside in.
J wrap(const std::string& kind, J inner) {
    return {{"kind", kind}, {"name", nullptr}, {"ofType", std::move(inner)}};
}

J field(const std::string& name, J type, J args = J::array()) {
    return {
        {"name", name},          {"description", nullptr},      {"args", std::move(args)}, {"type", std::move(type)},
        {"isDeprecated", false}, {"deprecationReason", nullptr}};
}

J argument(const std::string& name, J type) {
    return {{"name", name}, {"description", nullptr}, {"type", std::move(type)}, {"defaultValue", nullptr}};
}

// Keys that do not apply to an object stay present as null, while interfaces is an empty array:
// the type may have some but has none.
J objectType(const std::string& name, J fields) {
    return {{"kind", "OBJECT"},       {"name", name},
            {"description", nullptr}, {"fields", std::move(fields)},
            {"inputFields", nullptr}, {"interfaces", J::array()},
            {"enumValues", nullptr},  {"possibleTypes", nullptr}};
}

J scalar(const std::string& name) {
    return {{"kind", "SCALAR"},       {"name", name},          {"description", nullptr}, {"fields", nullptr},
            {"inputFields", nullptr}, {"interfaces", nullptr}, {"enumValues", nullptr},  {"possibleTypes", nullptr}};
}

}  // namespace

std::string GraphQLServer::schemaAnswer() {
    const J user = named("OBJECT", "User");
    const J types = J::array({
        objectType("Query",
                   J::array({field("me", user),
                             field("user", user, J::array({argument("id", wrap("NON_NULL", named("SCALAR", "ID")))})),
                             field("users", wrap("NON_NULL", wrap("LIST", wrap("NON_NULL", user))))})),
        objectType("Mutation",
                   J::array({field("rename", user, J::array({argument("name", named("SCALAR", "String"))}))})),
        objectType("User",
                   J::array({field("id", wrap("NON_NULL", named("SCALAR", "ID"))),
                             field("name", named("SCALAR", "String")), field("firstName", named("SCALAR", "String")),
                             field("friends", wrap("NON_NULL", wrap("LIST", wrap("NON_NULL", user))))})),
        scalar("ID"),
        scalar("String"),
        objectType("__Schema", J::array()),
    });
    // Both directives share one shape, a single required argument "if" of type Boolean!.
    const auto directive = [](const std::string& name) {
        return J{{"name", name},
                 {"description", "Directs the executor to " + name},
                 {"locations", J::array({"FIELD"})},
                 {"args", J::array({argument("if", wrap("NON_NULL", named("SCALAR", "Boolean")))})}};
    };
    const J schema{{"queryType", {{"name", "Query"}}},
                   {"mutationType", {{"name", "Mutation"}}},
                   {"subscriptionType", nullptr},
                   {"types", types},
                   {"directives", J::array({directive("skip"), directive("include")})}};
    return J{{"data", {{"__schema", schema}}}}.dump();
}

GraphQLServer::GraphQLServer() : body_(schemaAnswer()) {
    http().Post("/graphql", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mu_);
        lastAuthorization_ = req.get_header_value("Authorization");
        res.status = status_;
        res.set_content(body_, contentType_.c_str());
    });
    // Comes last, so the route and the reply are in place before a client can connect; start()
    // returns with the port known, which endpoint() needs.
    start();
}

void GraphQLServer::answer(int status, std::string body, std::string contentType) {
    std::lock_guard lock(mu_);
    status_ = status;
    body_ = std::move(body);
    contentType_ = std::move(contentType);
}

std::string GraphQLServer::lastAuthorization() const {
    std::lock_guard lock(mu_);
    return lastAuthorization_;
}

}  // namespace tolvo::testkit
