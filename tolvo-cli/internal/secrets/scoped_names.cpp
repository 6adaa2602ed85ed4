/*
 * Builds and reads the names under which secrets are kept. scopePrefix writes the owner's part and
 * scopeOfName reads it back, checking its result against scopePrefix so that the two stay exact
 * inverses. namePart joins words with single underscores, which leaves "__" free to separate the
 * parts of a name; variableNames, settingName and usedInOf rely on that.
 */
#include "internal/secrets/scoped_names.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace tolvo::cli::secrets {

namespace {

// A new ScopeKind needs a row here; without one scopePrefix would write a name that begins with
// "_" and scopeOfName could not read it.
constexpr std::pair<ScopeKind, std::string_view> kKinds[] = {{ScopeKind::environment, "ENV"},
                                                             {ScopeKind::collection, "COLLECTION"},
                                                             {ScopeKind::folder, "FOLDER"},
                                                             {ScopeKind::request, "REQUEST"}};

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string scopePrefix(const Scope& scope) {
    std::string out;
    for (const auto& [kind, word] : kKinds)
        if (kind == scope.kind) out = word;
    out += '_';
    if (scope.id < 0) {
        out += 'N';
        // Adding 1 before negating avoids overflow at INT64_MIN, whose magnitude does not fit in a
        // signed 64-bit number. For -3 this is 2 + 1, written "N3".
        out += std::to_string(-(scope.id + 1) + 1ULL);
    } else {
        out += std::to_string(scope.id);
    }
    return out;
}

std::optional<Scope> scopeOfName(std::string_view name) {
    for (const auto& [kind, word] : kKinds) {
        // The underscore test keeps "ENVIRONMENT_1__X" from being read as an ENV name.
        if (!name.starts_with(word) || name.size() <= word.size() || name[word.size()] != '_') continue;
        std::string_view rest = name.substr(word.size() + 1);
        const bool negative = rest.starts_with('N');
        if (negative) rest.remove_prefix(1);
        std::uint64_t magnitude = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude);
        if (ec != std::errc() || end == rest.data()) return std::nullopt;
        const std::string_view tail = rest.substr(static_cast<std::size_t>(end - rest.data()));
        // A prefix alone is no secret's name: "__" and at least one more character must follow.
        if (!tail.starts_with("__") || tail.size() == 2) return std::nullopt;
        // The text must be the one scopePrefix writes (no leading zeros, no "N0").
        Scope scope{kind, 0};
        if (negative) {
            if (magnitude == 0 || magnitude > 9223372036854775808ULL) return std::nullopt;
            scope.id = magnitude == 9223372036854775808ULL ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
        } else {
            if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
            scope.id = static_cast<std::int64_t>(magnitude);
        }
        // Writing the scope again refuses other spellings: "ENV_007__X" reads as 7, but "ENV_7"
        // differs from "ENV_007".
        if (scopePrefix(scope) != name.substr(0, name.size() - tail.size())) return std::nullopt;
        return scope;
    }
    return std::nullopt;
}

// A run of other characters, non-ASCII bytes included, becomes one "_" between words and nothing
// at either end: "--a..b--" gives "A_B".
std::string namePart(std::string_view text) {
    std::string out;
    bool gap = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool word = isUpper(c) || isLower(c) || isDigit(c);
        if (!word) {
            gap = true;
            continue;
        }
        // "apiKey": a lower-case letter or digit before an upper-case one starts a new word.
        const bool camel = isUpper(c) && i > 0 && (isLower(text[i - 1]) || isDigit(text[i - 1]));
        if (!out.empty() && (gap || camel)) out += '_';
        gap = false;
        out += isLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // Text without a letter or digit still needs a part, so "***" gives "VALUE".
    return out.empty() ? std::string("VALUE") : out;
}

std::map<std::string, std::string> variableNames(const Scope& scope, const std::vector<std::string>& keys) {
    std::map<std::string, std::set<std::string>> byPart;  // part -> keys, in byte order
    for (const auto& key : keys)
        if (!key.empty()) byPart[namePart(key)].insert(key);
    const std::string prefix = scopePrefix(scope) + "__";
    std::map<std::string, std::string> out;
    for (const auto& [part, alike] : byPart) {
        int n = 0;
        for (const auto& key : alike) {
            // In environment 7 the keys "api_key", "apiKey" and "API-KEY" share one part; byte
            // order gives "API-KEY" the name ENV_7__API_KEY, "apiKey" the "__2" and "api_key" the
            // "__3". Adding or removing an alike key can shift these numbers.
            out[key] = prefix + part + (n == 0 ? std::string() : "__" + std::to_string(n + 1));
            ++n;
        }
    }
    return out;
}

std::string settingName(const Scope& scope, std::string_view tag, std::string_view part) {
    return scopePrefix(scope) + "__" + namePart(tag) + "__" + namePart(part);
}

std::string usedInOf(std::string_view name) {
    if (!scopeOfName(name)) return "variables";
    // The scope's prefix holds no "__", so the first one ends it. The tags are matched with their
    // own "__", which keeps a variable part such as "AUTH_TOKEN" from counting as auth.
    const std::string_view rest = name.substr(name.find("__") + 2);
    for (const auto& [tag, place] :
         {std::pair{"AUTH__", "auth"}, std::pair{"HEADER__", "headers"}, std::pair{"PARAM__", "parameters"},
          std::pair{"URL__", "url"}, std::pair{"PROXY__", "settings"}, std::pair{"CERTIFICATE__", "settings"}})
        if (rest.starts_with(tag)) return place;
    return "variables";
}

}  // namespace tolvo::cli::secrets
