#pragma once

#include <optional>
#include <string>
#include <vector>

#include "features/graphql/domain/graphql_schema.h"

namespace tolvo {

struct GraphQLSuggestion {
    std::string label;
    std::optional<std::string> detail;
    std::string insertText;
    bool operator==(const GraphQLSuggestion&) const = default;
};

// Completions for the GraphQL query editor, worked out from the text before the cursor by one
// scan (no parser) and the schema's name index.
class GraphQLAutocompleteProvider {
public:
    enum class ContextType { root, fieldBody, argumentPosition, argumentValue, directive, fragmentOn };
    struct Context {
        ContextType type = ContextType::root;
        std::string typeName{};
        std::string fieldName{};
        std::string argumentName{};
    };

    static std::vector<GraphQLSuggestion> suggestions(std::size_t cursor, const std::string& text,
                                                      const GraphQLSchema& schema);
    static Context resolveContext(const std::string& head, const GraphQLSchema& schema);
    static std::string contextTypeText(ContextType type);  // "_CompletionContextType.fieldBody"
};

}  // namespace tolvo
