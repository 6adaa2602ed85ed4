/*
 * Fetches a GraphQL endpoint's schema by posting the standard introspection query and reading the
 * answer. fetchSchema sends the request and sorts transport failures and HTTP statuses into
 * messages for the user; a 2xx body goes on to schemaFromAnswer, which can also be used without a
 * network. Failures of either kind reach the caller as GraphQLIntrospectionError with a text fit
 * to show.
 */
#include "features/graphql/data/graphql_introspection_service.h"

#include "common/json/bounded_json.h"
#include "core/auth/signing_input.h"
#include "core/installed_instance.h"
#include "network/curl_transport.h"

namespace tolvo {
namespace {

const char* kNotGraphQL = "Response is not valid GraphQL. Verify this is a GraphQL endpoint.";

// Joins the messages with commas: a list of {"message": "a"} and {} gives "a, Unknown error".
// Entries of the wrong type throw, which schemaFromAnswer turns into the not-GraphQL message.
std::string joinedErrors(const Json& errors) {
    if (!errors.is_array()) throw GraphQLReadError("errors is not a list");
    std::string out;
    for (const auto& e : errors) {
        if (!e.is_object()) throw GraphQLReadError("an error is not an object");
        std::string message = "Unknown error";
        if (e.contains("message") && !e.at("message").is_null()) {
            if (!e.at("message").is_string()) throw GraphQLReadError("message is not a text");
            message = e.at("message").get<std::string>();
        }
        out += (out.empty() ? "" : ", ") + message;
    }
    return out;
}

}  // namespace

// GraphQL fragments may not refer to themselves, so TypeRef writes its nesting out by hand. Each
// list or non-null wrapper uses one ofType: [User!]! needs three to reach User. A type wrapped
// more deeply than written here would arrive cut off.
const char* GraphQLIntrospectionService::introspectionQuery() {
    return R"(query IntrospectionQuery {
  __schema {
    queryType { name }
    mutationType { name }
    subscriptionType { name }
    types { ...FullType }
    directives { name description locations args { ...InputValue } }
  }
}
fragment FullType on __Type {
  kind name description
  fields(includeDeprecated: true) { name description args { ...InputValue } type { ...TypeRef } isDeprecated deprecationReason }
  inputFields { ...InputValue }
  interfaces { ...TypeRef }
  enumValues(includeDeprecated: true) { name description isDeprecated deprecationReason }
  possibleTypes { ...TypeRef }
}
fragment InputValue on __InputValue { name description type { ...TypeRef } defaultValue }
fragment TypeRef on __Type {
  kind name
  ofType { kind name ofType { kind name ofType { kind name ofType { kind name ofType { kind name ofType { kind name ofType { kind name } } } } } } }
})";
}

// Without a client it builds its own on curl; passing one lets the caller choose the transport.
GraphQLIntrospectionService::GraphQLIntrospectionService(std::shared_ptr<HttpClient> client)
    : client_(client ? std::move(client) : std::make_shared<HttpClient>(std::make_shared<CurlTransport>())) {}

// An installed object takes precedence. The static one is built on the first call that finds none
// installed.
GraphQLIntrospectionService& GraphQLIntrospectionService::instance() {
    if (auto* installed = InstalledInstance<GraphQLIntrospectionService>::installed()) return *installed;
    static GraphQLIntrospectionService service;
    return service;
}

void GraphQLIntrospectionService::install(GraphQLIntrospectionService* object) {
    InstalledInstance<GraphQLIntrospectionService>::install(object);
}

GraphQLSchema GraphQLIntrospectionService::schemaFromAnswer(const std::string& body) {
    const auto answer = common::parseJson<Json>(body, false);
    if (answer.is_discarded() || !answer.is_object()) throw GraphQLIntrospectionError(kNotGraphQL);
    try {
        // A null counts as absent, for data and errors alike: {"data": null, "errors":
        // [{"message": "x"}]} ends as "Server error: x".
        const bool hasData = answer.contains("data") && !answer.at("data").is_null();
        const bool hasErrors = answer.contains("errors") && !answer.at("errors").is_null();
        std::string errors;
        // Read even when data is present, so a malformed error list rejects the whole answer.
        // Well-formed errors next to usable data are ignored and the schema is returned.
        if (hasErrors) errors = joinedErrors(answer.at("errors"));
        if (hasData) {
            const Json& data = answer.at("data");
            if (!data.is_object() || !data.contains("__schema") || !data.at("__schema").is_object())
                throw GraphQLReadError("data without __schema");
            return GraphQLSchema::fromJson(data.at("__schema"));
        }
        if (hasErrors) throw GraphQLIntrospectionError("Server error: " + errors);
        throw GraphQLIntrospectionError("This endpoint does not support GraphQL introspection.");
    } catch (const GraphQLIntrospectionError&) {
        // Messages chosen above pass unchanged; this handler must stay before the general one,
        // which would replace them with the not-GraphQL text.
        throw;
    } catch (const std::exception&) {
        throw GraphQLIntrospectionError(kNotGraphQL);
    }
}

GraphQLSchema GraphQLIntrospectionService::fetchSchema(const std::map<std::string, std::string>& headers,
                                                       const std::string& url) const {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = Json{{"query", introspectionQuery()}}.dump();
    for (const auto& [name, value] : headers) request.headers.set(name, value);
    // Set after the caller's headers, because the body is JSON whatever they say.
    request.headers.set("Content-Type", "application/json");
    // Accepts each status as a result, so that the checks below can give 401, 404 and the rest
    // their own messages.
    request.validateStatus = [](std::optional<int>) { return true; };
    TransferOptions options;
    options.connectTimeout = std::chrono::seconds(15);
    options.receiveTimeout = std::chrono::seconds(30);
    // send takes no options itself; the time limits are held by this scope, so it has to live
    // until the call returns.
    HttpTransferScope scope(std::move(options));
    const HttpResult outcome = client_->send(std::move(request));
    if (!outcome) {
        using K = HttpError::Kind;
        const K kind = outcome.error().kind;
        if (kind == K::connectionTimeout || kind == K::sendTimeout || kind == K::receiveTimeout ||
            kind == K::totalTimeout)
            throw GraphQLIntrospectionError("Request timed out. The server may be slow or unreachable.");
        // Only the host is named, which keeps the path and query of the URL out of the message. A
        // URL that cannot be parsed leaves the name empty.
        const auto parsed = parseSigningUrl(url);
        throw GraphQLIntrospectionError("Could not connect to " + (parsed ? parsed->host : std::string()) +
                                        ". Verify the URL is correct.");
    }
    const int status = outcome->statusCode;
    if (status >= 200 && status <= 299) return schemaFromAnswer(outcome->body);
    if (status == 401 || status == 403)
        throw GraphQLIntrospectionError("Authentication required. Add auth headers to the request.");
    if (status == 404) throw GraphQLIntrospectionError("Endpoint not found. Verify the GraphQL URL.");
    if (status >= 500)
        throw GraphQLIntrospectionError("Server error (" + std::to_string(status) + "). Try again later.");
    // Takes what is left, such as 302 or 400; 503 was already answered above as a server error.
    throw GraphQLIntrospectionError("Request failed with status " + std::to_string(status) + ".");
}

}  // namespace tolvo
