#pragma once

#include <mutex>
#include <string>

#include "testing/loopback_server.h"

namespace tolvo::testkit {

// A GraphQL endpoint on loopback ("/graphql") that answers the introspection query with a small
// schema: Query { me: User, user(id: ID!): User, users: [User!]! }, Mutation { rename(name: String): User },
// User { id: ID!, name: String, firstName: String, friends: [User!]! }, plus the directives
// "skip" and "include". `answer` replaces the reply for the tests of failures.
class GraphQLServer : public LoopbackServer {
public:
    GraphQLServer();
    std::string endpoint() const { return baseUrl() + "/graphql"; }
    void answer(int status, std::string body, std::string contentType = "application/json");
    static std::string schemaAnswer();
    std::string lastAuthorization() const;

private:
    mutable std::mutex mu_;
    int status_ = 200;
    std::string body_;
    std::string contentType_ = "application/json";
    std::string lastAuthorization_;
};

}  // namespace tolvo::testkit
