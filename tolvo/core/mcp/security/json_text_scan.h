#pragma once

#include <cstddef>
#include <string_view>

// Steps through JSON text as written, which need not be valid JSON: a stored body may hold a
// "{{placeholder}}" where a value belongs, and is read as far as it goes.
namespace tolvo::mcp::json_text {

inline bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline std::size_t skipJsonSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && isJsonSpace(text[at])) ++at;
    return at;
}

// Just past the string that opens at `at` (a double quote), or the end of the text.
inline std::size_t endOfJsonString(std::string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return text.size();
}

// Just past the value that starts at `at`: a string, an object or array (with all it holds), a
// "{{placeholder}}", or a bare word (a number, true, false, null).
inline std::size_t endOfJsonValue(std::string_view text, std::size_t at) {
    if (at >= text.size()) return at;
    if (text[at] == '"') return endOfJsonString(text, at);
    if (text.substr(at).starts_with("{{")) {
        const auto close = text.find("}}", at + 2);
        return close == std::string_view::npos ? text.size() : close + 2;
    }
    if (text[at] == '{' || text[at] == '[') {
        std::size_t depth = 0;
        for (std::size_t i = at; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                i = endOfJsonString(text, i) - 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return text.size();
    }
    std::size_t i = at;
    while (i < text.size() && !isJsonSpace(text[i]) && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
    return i;
}

}  // namespace tolvo::mcp::json_text
