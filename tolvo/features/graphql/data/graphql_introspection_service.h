#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "features/graphql/domain/graphql_schema.h"
#include "network/http_chain.h"

namespace tolvo {

// Why fetching a schema failed, in words the body screen shows as they are.
struct GraphQLIntrospectionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Asks a GraphQL endpoint for its schema with the standard introspection query, over a client of
// its own (no cookie jar, no request settings; 15 s to connect, 30 s to answer).
class GraphQLIntrospectionService {
public:
    explicit GraphQLIntrospectionService(std::shared_ptr<HttpClient> client = nullptr);
    static GraphQLIntrospectionService& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(GraphQLIntrospectionService* object);

    // Blocks; call it off the UI thread. Throws GraphQLIntrospectionError.
    GraphQLSchema fetchSchema(const std::map<std::string, std::string>& headers, const std::string& url) const;
    // Reads a decoded answer body of a 2xx status; throws GraphQLIntrospectionError.
    static GraphQLSchema schemaFromAnswer(const std::string& body);

    static const char* introspectionQuery();

private:
    std::shared_ptr<HttpClient> client_;
};

}  // namespace tolvo
