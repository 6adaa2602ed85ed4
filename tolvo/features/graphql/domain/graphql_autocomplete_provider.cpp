/*
 * Turns the text before the cursor into a context, and the context into a filtered list of
 * suggestions. `resolveContext` first tries patterns near the cursor (directive, fragment
 * condition, open argument list) and then falls back to the stack of open selection sets;
 * `candidates` looks the names up in the schema. The small helpers scan backwards from an end
 * offset and return where the run starts, so they can be chained. Nothing is kept between calls.
 */
#include "features/graphql/domain/graphql_autocomplete_provider.h"

#include <cctype>

#include "common/text/ascii_case.h"

namespace tolvo {
namespace {

using Provider = GraphQLAutocompleteProvider;

// The cast matters: `isalnum` is undefined for a negative `char`, which a byte of non-ASCII text
// can be.
bool isWord(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string trimEnd(const std::string& t) {
    auto end = t.size();
    while (end > 0 && isSpace(t[end - 1])) --end;
    return t.substr(0, end);
}

// Start of the run of word characters that ends at `end`.
std::size_t wordStart(const std::string& t, std::size_t end) {
    while (end > 0 && isWord(t[end - 1])) --end;
    return end;
}

std::size_t skipSpaceBack(const std::string& t, std::size_t end) {
    while (end > 0 && isSpace(t[end - 1])) --end;
    return end;
}

bool endsWithDirective(const std::string& trimmed) {  // @\w*$
    const auto start = wordStart(trimmed, trimmed.size());
    return start > 0 && trimmed[start - 1] == '@';
}

// Reads the pattern from its end: in `... on Us` the word starts at 7, `on` fills 4 and 5, and the
// dots 0 to 2. Without a space before the word, as in `...onUser`, the answer is false.
bool endsWithFragmentOn(const std::string& trimmed) {  // \.\.\.\s*on\s+\w*$
    std::size_t i = wordStart(trimmed, trimmed.size());
    const std::size_t spaceEnd = i;
    i = skipSpaceBack(trimmed, i);
    if (i == spaceEnd || i < 2 || trimmed.compare(i - 2, 2, "on") != 0) return false;
    i = skipSpaceBack(trimmed, i - 2);
    return i >= 3 && trimmed.compare(i - 3, 3, "...") == 0;
}

// Applies when more parentheses are open than closed, and reads around the last opening one. In
// `user(id: 4` that one is at 4, so the field is `user`; the rest, `id: 4`, has a colon before its
// last word, which makes it a value for argument `id`. Plain `user(` is an argument position.
std::optional<Provider::Context> detectArgumentContext(const std::string& head) {
    int depth = 0;
    std::optional<std::size_t> lastOpen;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '(') {
            ++depth;
            lastOpen = i;
        } else if (head[i] == ')') {
            --depth;
        }
    }
    if (depth <= 0 || !lastOpen) return std::nullopt;
    const std::string before = trimEnd(head.substr(0, *lastOpen));
    const auto fieldStart = wordStart(before, before.size());
    // A parenthesis with no word before it names no field, so the later contexts get their turn.
    if (fieldStart == before.size()) return std::nullopt;
    const std::string field = before.substr(fieldStart);
    const std::string after = head.substr(*lastOpen + 1);
    // :\s*\w*$ with the word before the colon: (\w+)\s*:\s*\w*$
    std::size_t i = skipSpaceBack(after, wordStart(after, after.size()));
    if (i > 0 && after[i - 1] == ':') {
        const std::size_t nameEnd = skipSpaceBack(after, i - 1);
        const std::size_t nameStart = wordStart(after, nameEnd);
        if (nameStart < nameEnd)
            return Provider::Context{Provider::ContextType::argumentValue, "", field,
                                     after.substr(nameStart, nameEnd - nameStart)};
    }
    return Provider::Context{Provider::ContextType::argumentPosition, "", field, ""};
}

// The start of the text, after white space, picks the root. Text that starts with neither
// `mutation` nor `subscription`, such as the empty text before a bare opening brace, takes the
// query root. The result is empty when the schema has no such root.
std::optional<std::string> operationRoot(const std::string& before, const GraphQLSchema& schema) {
    const std::string t = trimEnd(before);
    const auto first = t.find_first_not_of(" \t\r\n");
    const std::string s = first == std::string::npos ? "" : t.substr(first);
    if (s.rfind("mutation", 0) == 0) return schema.mutationRootName();
    if (s.rfind("subscription", 0) == 0) return schema.subscriptionRootName();
    return schema.queryRootName();
}

bool isKeyword(const std::string& w) {
    static const char* keywords[] = {"query", "mutation", "subscription", "fragment", "on", "true", "false", "null"};
    for (const char* k : keywords)
        if (w == k) return true;
    return false;
}

// Collects the type names entered so far, root first. With a root `Query` whose field `user` has
// type `User!`, the text `{ user {` pushes `Query` at the first brace, remembers `user`, and
// pushes `User` at the second.
std::vector<std::string> buildTypeStack(const std::string& head, const GraphQLSchema& schema) {
    std::vector<std::string> stack;
    bool inString = false, inComment = false;
    int depth = 0;
    std::optional<std::string> lastWord;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const char c = head[i];
        if (inComment) {
            if (c == '\n') inComment = false;
            continue;
        }
        // Tested before `#`, braces and parentheses, so that those characters inside a string have
        // no effect.
        if (c == '"') {
            inString = !inString;
            continue;
        }
        if (inString) continue;
        if (c == '#') {
            inComment = true;
            continue;
        }
        if (c == '(') {
            ++depth;
            continue;
        }
        if (c == ')') {
            --depth;
            continue;
        }
        // Skips argument objects and names, which keeps the field name in `lastWord`:
        // `user(filter: {a: 1}) {` still opens `user`.
        if (depth > 0) continue;
        if (c == '{') {
            if (stack.empty()) {
                if (const auto root = operationRoot(head.substr(0, i), schema)) stack.push_back(*root);
            } else if (lastWord) {
                const GraphQLType* parent = schema.type(stack.back());
                if (parent && parent->fields)
                    for (const auto& f : *parent->fields)
                        if (f.name == *lastWord) {
                            if (const auto named = f.type.namedType()) stack.push_back(*named);
                            break;
                        }
            }
            lastWord.reset();
        } else if (c == '}') {
            if (!stack.empty()) stack.pop_back();
            lastWord.reset();
        } else if (isWord(c)) {
            std::size_t end = i;
            while (end < head.size() && isWord(head[end])) ++end;
            const std::string word = head.substr(i, end - i);
            // The latest word wins, so in `me: user {` the field name replaces the alias.
            if (!isKeyword(word)) lastWord = word;
            i = end - 1;
        }
    }
    return stack;
}

std::string selectionSet(const std::string& opener) {
    return opener + " {\n  \n}";
}

std::vector<GraphQLSuggestion> candidates(const Provider::Context& context, const GraphQLSchema& schema) {
    std::vector<GraphQLSuggestion> out;
    switch (context.type) {
        case Provider::ContextType::root:
            return {{"query", "Query operation", selectionSet("query")},
                    {"mutation", "Mutation operation", selectionSet("mutation")},
                    {"subscription", "Subscription operation", selectionSet("subscription")},
                    {"fragment", "Fragment definition", selectionSet("fragment  on ")}};
        case Provider::ContextType::directive:
            for (const auto& d : schema.directives()) out.push_back({d.name, d.description, d.name});
            return out;
        case Provider::ContextType::fragmentOn:
            // `userTypes` leaves out nameless types, so `name` can be read without a test.
            for (const auto* t : schema.userTypes())
                if (t->isObject() || t->isInterface()) out.push_back({*t->name, t->kind, *t->name});
            return out;
        // Recognised but without suggestions, so that field names are not offered inside
        // parentheses.
        case Provider::ContextType::argumentPosition:
        case Provider::ContextType::argumentValue:
            return out;
        case Provider::ContextType::fieldBody: {
            const GraphQLType* type = schema.type(context.typeName);
            if (!type || !type->fields) return out;
            for (const auto& f : *type->fields) {
                std::string insert = f.name;
                const auto named = f.type.namedType();
                const GraphQLType* target = named ? schema.type(*named) : nullptr;
                // Arguments win: a field that takes some gets `()` even when its type is an
                // object. Otherwise an object, interface or union type opens a selection set, and
                // the remaining fields insert their bare name.
                if (f.args && !f.args->empty())
                    insert += "()";
                else if (target && (target->isObject() || target->isInterface() || target->isUnion()))
                    insert = selectionSet(f.name);
                out.push_back({f.name, f.type.displayName(), insert});
            }
            return out;
        }
    }
    return out;
}

}  // namespace

// The enum's numeric value picks the name, so the array must keep the order of `ContextType`.
std::string GraphQLAutocompleteProvider::contextTypeText(ContextType type) {
    static const char* names[] = {"root", "fieldBody", "argumentPosition", "argumentValue", "directive", "fragmentOn"};
    return std::string("_CompletionContextType.") + names[static_cast<int>(type)];
}

GraphQLAutocompleteProvider::Context GraphQLAutocompleteProvider::resolveContext(const std::string& head,
                                                                                 const GraphQLSchema& schema) {
    const std::string trimmed = trimEnd(head);
    if (endsWithDirective(trimmed)) return {ContextType::directive};
    if (endsWithFragmentOn(trimmed)) return {ContextType::fragmentOn};
    // Must come before the stack: `buildTypeStack` skips parentheses, so for `{ user(` it would
    // lead to the fields of the root type.
    if (auto argument = detectArgumentContext(head)) return *argument;
    const auto stack = buildTypeStack(head, schema);
    if (!stack.empty()) return {ContextType::fieldBody, stack.back()};
    return {ContextType::root};
}

std::vector<GraphQLSuggestion> GraphQLAutocompleteProvider::suggestions(std::size_t cursor, const std::string& text,
                                                                        const GraphQLSchema& schema) {
    // The cursor counts bytes; one beyond the end is treated as the end.
    const std::string head = text.substr(0, std::min(cursor, text.size()));
    const std::string prefix = common::asciiLower(head.substr(wordStart(head, head.size())));
    auto all = candidates(resolveContext(head, schema), schema);
    if (prefix.empty()) return all;
    std::vector<GraphQLSuggestion> out;
    // Matches anywhere in the label, not just at its start: `ame` finds both `name` and
    // `username`. The order of the candidates is kept.
    for (auto& s : all)
        if (common::asciiLower(s.label).find(prefix) != std::string::npos) out.push_back(std::move(s));
    return out;
}

}  // namespace tolvo
