#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "features/graphql/data/graphql_introspection_service.h"
#include "features/graphql/data/graphql_schema_cache.h"
#include "model/request_rows.h"
#include "presentation/bloc/bloc.h"

namespace tolvo {

struct GraphQLSchemaServices {
    const GraphQLIntrospectionService* introspection = nullptr;  // required
    GraphQLSchemaCache* cache = nullptr;                         // required: shared by every tab
};

// "Fetch Schema" (no schema yet: the cache may answer) or "Re-fetch" (always asks the endpoint).
struct FetchGraphQLSchema {
    std::string url;  // as typed: references are not resolved
    std::vector<Header> headers;
};
// Another body type was picked: the schema and its error are forgotten.
struct ForgetGraphQLSchema {};
using GraphQLSchemaEvent = std::variant<FetchGraphQLSchema, ForgetGraphQLSchema>;

struct GraphQLSchemaState {
    bool loading = false;
    std::optional<std::string> error{};
    std::shared_ptr<const GraphQLSchema> schema{};
    bool operator==(const GraphQLSchemaState&) const = default;
};

// The headers an introspection request carries: the active ones with a key and a value, a later
// one replacing an earlier one of the same key.
std::map<std::string, std::string> introspectionHeaders(const std::vector<Header>& headers);
// Why a fetch failed, in the words the body screen shows.
std::string schemaFetchFailure(std::exception_ptr failure);

// The GraphQL schema of one request tab's body: fetched by introspection, kept for the tab while
// its body stays GraphQL, and shared with the other tabs through the schema cache.
class GraphQLSchemaBloc : public Bloc<GraphQLSchemaBloc, GraphQLSchemaEvent, GraphQLSchemaState> {
    friend Bloc;

public:
    explicit GraphQLSchemaBloc(GraphQLSchemaServices services, QObject* parent = nullptr);

private:
    void on(const FetchGraphQLSchema& event);
    void on(const ForgetGraphQLSchema& event);

    GraphQLSchemaServices services_;
    int generation_ = 0;  // a forget drops the fetch under way
};

}  // namespace tolvo
