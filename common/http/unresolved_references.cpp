/*
 * Finds the {{name}} references in a request's texts and words the message about those without a
 * value. forEachReference does the scanning for both public collectors, and addOnce keeps their
 * lists free of duplicates and built-ins, in order of first appearance.
 */
#include "common/http/unresolved_references.h"

#include <algorithm>

#include "common/text/utf8.h"

namespace tolvo::http_wire {
namespace {

// Calls `each` with the trimmed name of every reference of `text`, left to right. The name runs
// to the first "}", which another "}" must follow.
template <class Each>
void forEachReference(std::string_view text, Each each) {
    for (std::size_t i = text.find("{{"); i != std::string_view::npos;) {
        const std::size_t close = text.find('}', i + 2);
        // Without another "}" nothing further on can close either, so the scan ends.
        if (close == std::string_view::npos) return;
        if (close > i + 2 && close + 1 < text.size() && text[close + 1] == '}') {
            each(common::trimUnicodeSpace(text.substr(i + 2, close - i - 2)));
            i = text.find("{{", close + 2);
        } else {
            // Resumes just after the first brace, not after `close`, so a broken opening does not
            // hide a later reference: "{{a}{{b}}" still yields b.
            i = text.find("{{", i + 1);
        }
    }
}

void addOnce(std::vector<std::string>& names, std::string_view name) {
    if (name.starts_with('$') || std::find(names.begin(), names.end(), name) != names.end()) return;
    names.emplace_back(name);
}

}  // namespace

std::vector<std::string> unresolvedReferences(const std::vector<std::string_view>& texts, const HasValue& hasValue) {
    std::vector<std::string> names;
    for (const auto text : texts)
        forEachReference(text, [&](std::string_view name) {
            // Asked before addOnce sets built-ins aside, so `hasValue` is also called with names
            // such as "$guid".
            if (!hasValue(name)) addOnce(names, name);
        });
    return names;
}

void addReferenceNames(std::vector<std::string>& names, std::string_view text) {
    forEachReference(text, [&](std::string_view name) { addOnce(names, name); });
}

std::string unresolvedReferencesText(const std::vector<std::string>& names, bool noValue) {
    std::string listed;
    for (const auto& n : names) listed += (listed.empty() ? "{{" : ", {{") + n + "}}";
    const bool one = names.size() == 1;
    std::string out = std::string(one ? "unresolved variable " : "unresolved variables ") + listed;
    if (noValue) out += one ? ": it has no value" : ": they have no value";
    return out;
}

}  // namespace tolvo::http_wire
