/*
 * Fetches a GraphQL schema for a URL and publishes the progress as states: loading, then a schema
 * or an error. A first fetch may be answered by the shared cache; otherwise a job introspects the
 * endpoint, fills the cache and hands its result back to the bloc. A generation number ties each
 * result to the fetch that asked for it, and a forget raises the number so that a late result is
 * ignored.
 */
#include "presentation/request/graphql_schema_bloc.h"

#include "core/required.h"

namespace tolvo {

std::map<std::string, std::string> introspectionHeaders(const std::vector<Header>& headers) {
    std::map<std::string, std::string> map;
    for (const auto& h : headers)
        if (h.active && !h.key.empty() && !h.value.empty()) map[h.key] = h.value;
    return map;
}

std::string schemaFetchFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const GraphQLIntrospectionError& e) {
        return e.what();
    } catch (const std::exception& e) {
        const std::string text = e.what();
        if (text.find("SocketException") != std::string::npos || text.find("Connection refused") != std::string::npos)
            return "Could not connect to the server. Check the URL and try again.";
        if (text.find("timeout") != std::string::npos || text.find("TimeoutException") != std::string::npos)
            return "Request timed out. The server may be slow or unreachable.";
        // Only the first line of the message is kept; when it has no newline, find gives npos and
        // substr returns the whole text.
        return "Failed to fetch schema: " + text.substr(0, text.find('\n'));
    } catch (...) {
        return "Failed to fetch schema: " + errorDetail(failure);
    }
}

GraphQLSchemaBloc::GraphQLSchemaBloc(GraphQLSchemaServices services, QObject* parent)
    : Bloc(GraphQLSchemaState{}, parent), services_(services) {
    requireDependency(services_.introspection, "GraphQLSchemaBloc", "the introspection service");
    requireDependency(services_.cache, "GraphQLSchemaBloc", "the schema cache");
}

void GraphQLSchemaBloc::on(const FetchGraphQLSchema& event) {
    if (state().loading) return;
    if (event.url.empty()) {
        emitState({.error = "Enter a URL first", .schema = state().schema});
        return;
    }
    const bool refetch = state().schema != nullptr;
    emitState({.loading = true, .schema = state().schema});
    if (!refetch) {
        if (auto cached = services_.cache->get(event.url)) {
            emitState({.schema = std::move(cached)});
            return;
        }
    }
    const int generation = ++generation_;
    // The old entry goes before the request is made, so after a failed re-fetch a later first
    // fetch asks the endpoint instead of getting the stale schema.
    services_.cache->remove(event.url);
    // The job captures copies and the two service pointers but not the bloc; both services must
    // outlive it.
    work(
        [introspection = services_.introspection, cache = services_.cache, url = event.url,
         headers = introspectionHeaders(event.headers)] {
            auto schema = std::make_shared<const GraphQLSchema>(introspection->fetchSchema(headers, url));
            cache->set(url, schema);
            return std::shared_ptr<const GraphQLSchema>(schema);
        },
        [this, generation](std::shared_ptr<const GraphQLSchema> schema) {
            if (generation == generation_) emitState({.schema = std::move(schema)});
        },
        [this, generation](std::exception_ptr failure) {
            // A schema loaded before stays loaded.
            if (generation == generation_) emitState({.error = schemaFetchFailure(failure), .schema = state().schema});
        });
}

void GraphQLSchemaBloc::on(const ForgetGraphQLSchema&) {
    // The fetch under way still runs and still fills the cache; its outcome just no longer matches
    // the generation and changes no state.
    ++generation_;
    emitState({});
}

}  // namespace tolvo
