/*
 * Models a GraphQL schema as plain values: a schema owns its types and directives, a type its
 * fields, and a field its arguments and a type reference. References name types by text, so going
 * from a field to its type takes `namedType()` and then `type()`. No declared method changes a
 * schema once it is built, which keeps the name index and the pointers handed out in step with the
 * type list.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/json_read.h"

namespace tolvo {

// A value of the wrong type (or a missing required one) in an introspection answer.
struct GraphQLReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A chain from the outermost wrapper to the named type: `[String!]!` is NON_NULL, LIST, NON_NULL,
// then `String`.
struct GraphQLTypeRef {
    std::string kind = "SCALAR";
    std::optional<std::string> name;
    // Null at the end of the chain. Copies of a reference share the inner part, which is const.
    std::shared_ptr<const GraphQLTypeRef> ofType;

    bool isWrapper() const { return kind == "NON_NULL" || kind == "LIST"; }
    // The type under every list and non-null wrapper.
    std::optional<std::string> namedType() const;
    // "[String!]!" style.
    std::string displayName() const;
    static GraphQLTypeRef fromJson(const Json& json);
};

struct GraphQLArgument {
    std::string name;
    static GraphQLArgument fromJson(const Json& json);
};

struct GraphQLField {
    std::string name;
    GraphQLTypeRef type;
    std::optional<std::vector<GraphQLArgument>> args;
    static GraphQLField fromJson(const Json& json);
};

struct GraphQLType {
    std::optional<std::string> name;
    std::string kind = "SCALAR";
    // Absent when the answer gave no list, as for scalars, so test it before looping.
    std::optional<std::vector<GraphQLField>> fields;

    bool isObject() const { return kind == "OBJECT"; }
    bool isInterface() const { return kind == "INTERFACE"; }
    bool isUnion() const { return kind == "UNION"; }
    static GraphQLType fromJson(const Json& json);
};

struct GraphQLDirective {
    std::string name;
    std::optional<std::string> description;
    static GraphQLDirective fromJson(const Json& json);
};

// The schema read from an introspection answer: root names, types and directives, with a name index.
class GraphQLSchema {
public:
    GraphQLSchema(std::optional<std::string> queryRoot, std::optional<std::string> mutationRoot,
                  std::optional<std::string> subscriptionRoot, std::vector<GraphQLType> types,
                  std::vector<GraphQLDirective> directives);

    // A root name may be set while no type carries it; `rootQueryType()` and its siblings then
    // give null.
    const std::optional<std::string>& queryRootName() const { return queryRoot_; }
    const std::optional<std::string>& mutationRootName() const { return mutationRoot_; }
    const std::optional<std::string>& subscriptionRootName() const { return subscriptionRoot_; }
    const std::vector<GraphQLType>& types() const { return types_; }
    const std::vector<GraphQLDirective>& directives() const { return directives_; }

    const GraphQLType* type(const std::string& name) const;
    std::vector<const GraphQLType*> userTypes() const;
    const GraphQLType* rootQueryType() const;
    const GraphQLType* rootMutationType() const;
    const GraphQLType* rootSubscriptionType() const;

    // The "__schema" object of an introspection answer.
    static GraphQLSchema fromJson(const Json& schema);

private:
    const GraphQLType* byOptionalName(const std::optional<std::string>& name) const;

    std::optional<std::string> queryRoot_, mutationRoot_, subscriptionRoot_;
    std::vector<GraphQLType> types_;
    std::vector<GraphQLDirective> directives_;
    // Holds positions in `types_`, not pointers, so the index of a copied schema fits the copy's
    // own list.
    std::map<std::string, std::size_t> typeIndex_;
};

}  // namespace tolvo
