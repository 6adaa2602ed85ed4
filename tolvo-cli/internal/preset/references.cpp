/*
 * Finds the {{name}} references in a text with one left-to-right scan, and gathers those of a run
 * request by scanning its URL, values and body; header and parameter names are not scanned.
 */
#include "internal/preset/references.h"

#include "internal/output/quote_text.h"

namespace tolvo::cli::preset {

namespace {

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1));
}

}  // namespace

std::vector<std::string> variableReferences(std::string_view text) {
    std::vector<std::string> names;
    std::size_t i = 0;
    while ((i = text.find("{{", i)) != std::string_view::npos) {
        const std::size_t close = text.find('}', i + 2);
        // The first '}' after the opening must have another right behind it and at least one
        // character before it. "{{ id }}" gives "id", "{{}}" and "{{a}b}}" give nothing, and "{{
        // }}" gives an empty name.
        if (close != std::string_view::npos && close > i + 2 && close + 1 < text.size() && text[close + 1] == '}') {
            names.push_back(trimmed(text.substr(i + 2, close - i - 2)));
            i = close + 2;
        } else {
            // A failed opening costs one character, so later references are still found: "{{}
            // {{a}}" gives "a".
            ++i;
        }
    }
    return names;
}

std::vector<VariableUse> variableUses(const config::Request& r) {
    std::vector<VariableUse> out;
    const auto scan = [&](std::string_view text, const std::string& place) {
        for (auto& name : variableReferences(text)) out.push_back({place, std::move(name)});
    };
    scan(r.url, "URL");
    for (const auto& h : r.headers)
        if (h.enabled) scan(h.value, "header " + tolvo::cli::quoted(h.key));
    for (const auto& q : r.parameters)
        if (q.enabled) scan(q.value, "param " + tolvo::cli::quoted(q.key));
    if (r.body) scan(r.body->content, "body");
    return out;
}

}  // namespace tolvo::cli::preset
