/*
 * Reads an introspection answer strictly: a value of the wrong type in a member it reads throws,
 * while an optional one that is absent or null becomes empty. `GraphQLSchema::fromJson` starts the
 * reading, and the `fromJson` of each nested type takes its own object and passes inner ones down
 * through the helpers. Several values are read just for that check and then dropped. The finished
 * schema indexes its types by name for later lookups.
 */
#include "features/graphql/domain/graphql_schema.h"

namespace tolvo {
namespace {

// Null stands for both an absent key and a JSON null, so the readers treat them alike. The pointer
// refers into `object` and must not outlive it.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) throw GraphQLReadError("expected an object");
    if (!object.contains(key) || object.at(key).is_null()) return nullptr;
    return &object.at(key);
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw GraphQLReadError(std::string(key) + " is not a text");
    return v->get<std::string>();
}

std::string requiredText(const Json& object, const char* key) {
    auto v = optionalText(object, key);
    if (!v) throw GraphQLReadError(std::string(key) + " is missing");
    return *v;
}

const Json* optionalObject(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v && !v->is_object()) throw GraphQLReadError(std::string(key) + " is not an object");
    return v;
}

const Json& requiredObject(const Json& object, const char* key) {
    const Json* v = optionalObject(object, key);
    if (!v) throw GraphQLReadError(std::string(key) + " is missing");
    return *v;
}

// An absent list stays distinct from an empty one. One item that is not an object, or that
// `T::fromJson` rejects, fails the whole list.
template <typename T>
std::optional<std::vector<T>> optionalList(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_array()) throw GraphQLReadError(std::string(key) + " is not a list");
    std::vector<T> out;
    for (const auto& item : *v) {
        if (!item.is_object()) throw GraphQLReadError(std::string(key) + " holds a non-object");
        out.push_back(T::fromJson(item));
    }
    return out;
}

void checkOptionalBool(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v && !v->is_boolean()) throw GraphQLReadError(std::string(key) + " is not a truth value");
}

// Read for their checks only.
struct InputValue {
    // The value returned is empty; the work is in the calls, which throw on a bad part.
    static InputValue fromJson(const Json& json) {
        requiredText(json, "name");
        optionalText(json, "description");
        GraphQLTypeRef::fromJson(requiredObject(json, "type"));
        optionalText(json, "defaultValue");
        return {};
    }
};

struct EnumValue {
    static EnumValue fromJson(const Json& json) {
        requiredText(json, "name");
        optionalText(json, "description");
        checkOptionalBool(json, "isDeprecated");
        return {};
    }
};

// Empty when the schema has no such root, and also when the root object carries no name.
std::optional<std::string> rootName(const Json& schema, const char* key) {
    const Json* root = optionalObject(schema, key);
    return root ? optionalText(*root, "name") : std::nullopt;
}

}  // namespace

// Walks inwards until the kind is not a wrapper: a non-null list of non-null `User` gives `User`.
// A wrapper with nothing inside gives no name.
std::optional<std::string> GraphQLTypeRef::namedType() const {
    if (isWrapper()) return ofType ? ofType->namedType() : std::nullopt;
    return name;
}

// Adds one layer of text per wrapper, so a non-null list of non-null `User` reads `[User!]!`. A
// missing inner type or name shows as `?`, as in `[?]`.
std::string GraphQLTypeRef::displayName() const {
    if (kind == "NON_NULL") return (ofType ? ofType->displayName() : "?") + "!";
    if (kind == "LIST") return "[" + (ofType ? ofType->displayName() : "?") + "]";
    return name.value_or("?");
}

// Recurses once for each `ofType` level and stops where it is absent or null. A missing kind
// counts as `SCALAR`, which is not a wrapper.
GraphQLTypeRef GraphQLTypeRef::fromJson(const Json& json) {
    GraphQLTypeRef ref;
    ref.kind = optionalText(json, "kind").value_or("SCALAR");
    ref.name = optionalText(json, "name");
    if (const Json* inner = optionalObject(json, "ofType"))
        ref.ofType = std::make_shared<const GraphQLTypeRef>(GraphQLTypeRef::fromJson(*inner));
    return ref;
}

// Runs the full check of an input value first, though just the name is kept.
GraphQLArgument GraphQLArgument::fromJson(const Json& json) {
    InputValue::fromJson(json);
    return {requiredText(json, "name")};
}

GraphQLField GraphQLField::fromJson(const Json& json) {
    GraphQLField f;
    f.name = requiredText(json, "name");
    optionalText(json, "description");
    f.type = GraphQLTypeRef::fromJson(requiredObject(json, "type"));
    f.args = optionalList<GraphQLArgument>(json, "args");
    checkOptionalBool(json, "isDeprecated");
    optionalText(json, "deprecationReason");
    return f;
}

GraphQLType GraphQLType::fromJson(const Json& json) {
    GraphQLType t;
    t.name = optionalText(json, "name");
    t.kind = optionalText(json, "kind").value_or("SCALAR");
    optionalText(json, "description");
    t.fields = optionalList<GraphQLField>(json, "fields");
    // These four lists are not kept, but a bad item in one of them still rejects the whole schema.
    optionalList<InputValue>(json, "inputFields");
    optionalList<EnumValue>(json, "enumValues");
    optionalList<GraphQLTypeRef>(json, "interfaces");
    optionalList<GraphQLTypeRef>(json, "possibleTypes");
    return t;
}

GraphQLDirective GraphQLDirective::fromJson(const Json& json) {
    GraphQLDirective d{requiredText(json, "name"), optionalText(json, "description")};
    // Checked for being a list; its items are not looked at.
    if (const Json* locations = member(json, "locations"); locations && !locations->is_array())
        throw GraphQLReadError("locations is not a list");
    optionalList<GraphQLArgument>(json, "args");
    return d;
}

GraphQLSchema::GraphQLSchema(std::optional<std::string> queryRoot, std::optional<std::string> mutationRoot,
                             std::optional<std::string> subscriptionRoot, std::vector<GraphQLType> types,
                             std::vector<GraphQLDirective> directives)
    : queryRoot_(std::move(queryRoot)),
      mutationRoot_(std::move(mutationRoot)),
      subscriptionRoot_(std::move(subscriptionRoot)),
      types_(std::move(types)),
      directives_(std::move(directives)) {
    // Reads `types_`, because the parameter has been moved from. Nameless types stay out of the
    // index, and of two types with the same name the later one wins.
    for (std::size_t i = 0; i < types_.size(); ++i)
        if (types_[i].name) typeIndex_[*types_[i].name] = i;
}

// The pointer refers into `types_`, so it must not outlive this schema.
const GraphQLType* GraphQLSchema::type(const std::string& name) const {
    const auto it = typeIndex_.find(name);
    return it == typeIndex_.end() ? nullptr : &types_[it->second];
}

std::vector<const GraphQLType*> GraphQLSchema::userTypes() const {
    std::vector<const GraphQLType*> out;
    // Names starting with two underscores are reserved by GraphQL for introspection.
    for (const auto& t : types_)
        if (t.name && t.name->rfind("__", 0) != 0) out.push_back(&t);
    return out;
}

// Null both when there is no root name and when no type in the list carries it.
const GraphQLType* GraphQLSchema::byOptionalName(const std::optional<std::string>& name) const {
    return name ? type(*name) : nullptr;
}

const GraphQLType* GraphQLSchema::rootQueryType() const {
    return byOptionalName(queryRoot_);
}
const GraphQLType* GraphQLSchema::rootMutationType() const {
    return byOptionalName(mutationRoot_);
}
const GraphQLType* GraphQLSchema::rootSubscriptionType() const {
    return byOptionalName(subscriptionRoot_);
}

GraphQLSchema GraphQLSchema::fromJson(const Json& schema) {
    // Tested here for an error that names `__schema`; `member` would throw a vaguer one.
    if (!schema.is_object()) throw GraphQLReadError("__schema is not an object");
    return GraphQLSchema(
        rootName(schema, "queryType"), rootName(schema, "mutationType"), rootName(schema, "subscriptionType"),
        optionalList<GraphQLType>(schema, "types").value_or(std::vector<GraphQLType>{}),
        optionalList<GraphQLDirective>(schema, "directives").value_or(std::vector<GraphQLDirective>{}));
}

}  // namespace tolvo
