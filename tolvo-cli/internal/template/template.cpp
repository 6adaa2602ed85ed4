#include "internal/template/template.h"

#include <optional>

#include "common/text/utf8.h"

namespace tolvo::cli::templating {
namespace {

// One match of {{[^}]+}}: where it starts, how long it is, and its raw name.
struct Reference {
    std::size_t begin;
    std::size_t length;
    std::string_view rawName;
};

// The next non-overlapping match at or after `from`. Because the name cannot
// hold a closing brace, the match at a given "{{" is unique: the name runs to
// the first "}" and that must be followed by another "}".
std::optional<Reference> nextReference(std::string_view text, std::size_t from) {
    for (std::size_t i = text.find("{{", from); i != std::string_view::npos; i = text.find("{{", i + 1)) {
        const std::size_t close = text.find('}', i + 2);
        if (close == std::string_view::npos) return std::nullopt;
        if (close > i + 2 && close + 1 < text.size() && text[close + 1] == '}')
            return Reference{i, close + 2 - i, text.substr(i + 2, close - i - 2)};
    }
    return std::nullopt;
}

}  // namespace

std::string Resolve(std::string_view text, const Variables& variables) {
    return Resolve(text, variables, nullptr);
}

std::string Resolve(std::string_view text, const Variables& variables, ValueForm form) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (const auto ref = nextReference(text, pos)) {
        out.append(text.substr(pos, ref->begin - pos));
        const auto it = variables.find(common::trimUnicodeSpace(ref->rawName));
        if (it != variables.end())
            out.append(form ? form(it->second) : it->second);
        else
            out.append(text.substr(ref->begin, ref->length));
        pos = ref->begin + ref->length;
    }
    out.append(text.substr(pos));
    return out;
}

std::vector<std::string> FindUnresolved(std::string_view text, const Variables& variables) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (const auto ref = nextReference(text, pos)) {
        const std::string_view name = common::trimUnicodeSpace(ref->rawName);
        if (!variables.contains(name)) names.emplace_back(name);
        pos = ref->begin + ref->length;
    }
    return names;
}

std::string EnsureProtocol(std::string_view url) {
    for (std::string_view kept : {"http://", "https://", "ws://", "wss://", "{{"})
        if (url.starts_with(kept)) return std::string(url);
    if (url.starts_with("localhost") || url.starts_with("127.0.0.1")) return "http://" + std::string(url);
    return "https://" + std::string(url);
}

}  // namespace tolvo::cli::templating
