/*
 * Looks up secrets by name in layered maps and writes them back into exported records in place.
 * Each restore function at the end builds a scope from the record's ID, fills empty variable rows
 * through secretRowValues, and hands settings to restoredText or, where an older naming may apply,
 * to restoreSetting. The SecretValues they share is read, not changed, so its layers have to be
 * added beforehand, weakest first.
 */
#include "internal/secrets/secret_values.h"

#include "internal/convert/json_input.h"
#include "internal/secrets/committed.h"

namespace tolvo::cli::secrets {

void SecretValues::add(const ValueMap& layer) {
    // A later layer overwrites: after {A: 1} and then {A: 2}, find("A") gives 2.
    for (const auto& [name, value] : layer) values_[name] = value;
}

const std::string* SecretValues::find(const std::string& name) const {
    // The pointer leads into the map, so it must not outlive this object. Null means an unknown
    // name; an empty value is still a hit.
    const auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
}

const std::string* SecretValues::variable(const std::string& name, const std::string& qualifier,
                                          const std::string& key) const {
    if (const auto* value = find(name)) return value;
    if (!qualifier.empty())
        if (const auto* value = find(qualifier + ":" + key)) return value;
    return find(key);
}

ValueMap SecretValues::settingsOf(const Scope& scope) const {
    const std::string prefix = scopePrefix(scope) + "__";
    ValueMap out;
    // The map is sorted, so names sharing the prefix lie side by side, and the first that differs
    // ends the range.
    for (auto it = values_.lower_bound(prefix); it != values_.end() && it->first.starts_with(prefix); ++it)
        out.insert(*it);
    return out;
}

std::string SecretValues::restoredText(const std::string& text, const Scope& scope) const {
    if (text.find("{{") == std::string::npos) return text;
    const std::string prefix = scopePrefix(scope) + "__";
    std::string out;
    std::size_t at = 0;
    while (true) {
        // With P for the scope's prefix, "Bearer {{P__t}}" opens at 7 and closes at 13: the name
        // is the 4 characters from 9, and the search resumes at 15. References that begin
        // otherwise stay as written.
        const auto open = text.find("{{" + prefix, at);
        const auto close = open == std::string::npos ? std::string::npos : text.find("}}", open + 2);
        if (close == std::string::npos) break;
        const std::string name = text.substr(open + 2, close - open - 2);
        const std::string* value = find(name);
        out.append(text, at, open - at);
        if (value)
            out += *value;
        else
            out.append(text, open, close + 2 - open);
        // Resuming behind the reference keeps an inserted value from being scanned, so a secret
        // that itself holds "{{" goes in unchanged.
        at = close + 2;
    }
    out.append(text, at);
    return out;
}

template <class Row>
ValueMap secretRowValues(const Scope& scope, const std::string& qualifier, const std::vector<Row>& rows,
                         const SecretValues& values) {
    ValueMap out;
    if (values.empty()) return out;
    const auto names = variableNames(scope, secretVariableKeys(rows));
    for (const auto& row : rows) {
        // A value in the file wins over one at hand.
        if (row.Key.empty() || !row.Value.empty()) continue;
        const auto name = names.find(row.Key);
        if (name == names.end()) continue;
        if (const auto* value = values.variable(name->second, qualifier, row.Key)) out[row.Key] = *value;
    }
    return out;
}

// The header declares these instantiations extern, so a further row type needs its line here as
// well, or its callers will not link.
template ValueMap secretRowValues(const Scope&, const std::string&, const std::vector<convert::VariableExport>&,
                                  const SecretValues&);
template ValueMap secretRowValues(const Scope&, const std::string&, const std::vector<convert::EnvVarExport>&,
                                  const SecretValues&);

namespace {

template <class Row>
void fillRows(const Scope& scope, const std::string& qualifier, std::vector<Row>& rows, const SecretValues& values) {
    const ValueMap found = secretRowValues(scope, qualifier, rows, values);
    for (auto& row : rows)
        if (row.Value.empty())
            if (const auto it = found.find(row.Key); it != found.end()) row.Value = it->second;
}

// A setting as earlier versions committed it: the whole text one reference to a name of its own
// that ends with the entity's id ("{{basicPassword_301}}", "{{X-Signature_301}}",
// "{{proxyPassword_301}}"), kept as it is or as "<collection directory>:<name>".
const std::string* earlierSetting(const std::string& text, std::int64_t id, const std::string& qualifier,
                                  const SecretValues& values) {
    // The shortest reference with a name, "{{x}}", has five characters.
    if (!text.starts_with("{{") || !text.ends_with("}}") || text.size() < 5) return nullptr;
    const std::string name = text.substr(2, text.size() - 4);
    // Inner braces mean several references, as in "{{a_1}}{{b_301}}", not one name.
    if (name.find("{{") != std::string::npos || name.find("}}") != std::string::npos) return nullptr;
    // The underscore belongs to the test: for id 301, "token_1301" ends with the digits but not
    // with "_301".
    if (!name.ends_with("_" + std::to_string(id))) return nullptr;
    if (!qualifier.empty())
        if (const auto* value = values.find(qualifier + ":" + name)) return value;
    return values.find(name);
}

void restoreSetting(std::string& text, const Scope& scope, const std::string& qualifier, const SecretValues& values) {
    if (text.find("{{") == std::string::npos) return;
    // The older form replaces the whole text; without a value for it, the text is still searched
    // for references by scoped name.
    if (const auto* earlier = earlierSetting(text, scope.id, qualifier, values)) {
        text = *earlier;
        return;
    }
    text = values.restoredText(text, scope);
}

std::string restoredAuth(const std::string& authConfig, const Scope& scope, const std::string& qualifier,
                         const SecretValues& values) {
    if (authConfig.find("{{") == std::string::npos) return authConfig;
    // Values are put into the parsed document rather than the text, so that a quote or backslash
    // in a secret is escaped on output.
    auto doc = convert::parseJson(authConfig);
    if (!doc || !doc->is_object()) return authConfig;
    bool changed = false;
    const auto restore = [&](convert::Json& value) {
        if (!value.is_string()) return;
        std::string text = value.get<std::string>();
        restoreSetting(text, scope, qualifier, values);
        if (text == value.get<std::string>()) return;
        value = std::move(text);
        changed = true;
    };
    // Reaches strings at the top level and one object below; arrays and deeper objects stay as
    // they are.
    for (auto& [key, value] : doc->items()) {
        if (value.is_object())
            for (auto& [inner, text] : value.items()) restore(text);
        else
            restore(value);
    }
    // An unchanged config keeps its exact text. In a changed one, invalid UTF-8 is replaced, where
    // the default handler would throw.
    return changed ? doc->dump(-1, ' ', false, convert::Json::error_handler_t::replace) : authConfig;
}

}  // namespace

void restoreEnvironment(convert::EnvironmentExport& e, const std::string& fileBase, const SecretValues& values) {
    fillRows(Scope{ScopeKind::environment, e.ID}, fileBase, e.Variables, values);
}

void restoreCollection(convert::CollectionExport& c, const std::string& qualifier, const SecretValues& values) {
    const Scope scope{ScopeKind::collection, c.ID};
    fillRows(scope, qualifier, c.Variables, values);
    c.AuthConfigData = restoredAuth(c.AuthConfigData, scope, qualifier, values);
}

void restoreFolder(convert::FolderExport& f, const std::string& qualifier, const SecretValues& values) {
    const Scope scope{ScopeKind::folder, f.ID};
    fillRows(scope, qualifier, f.Variables, values);
    f.AuthConfigData = restoredAuth(f.AuthConfigData, scope, qualifier, values);
}

void restoreRequest(convert::RequestExport& r, const std::string& qualifier, const SecretValues& values) {
    const Scope scope{ScopeKind::request, r.ID};
    fillRows(scope, qualifier, r.Variables, values);
    r.URL = values.restoredText(r.URL, scope);
    // Earlier versions moved the values of flagged header rows only.
    for (auto& h : r.Headers) {
        if (h.IsSecret)
            restoreSetting(h.Value, scope, qualifier, values);
        else
            h.Value = values.restoredText(h.Value, scope);
    }
    for (auto& p : r.Parameters) p.Value = values.restoredText(p.Value, scope);
    r.AuthConfigData = restoredAuth(r.AuthConfigData, scope, qualifier, values);
    restoreSetting(r.Transport.proxy.password, scope, qualifier, values);
    restoreSetting(r.Transport.clientCertificate.passphrase, scope, qualifier, values);
}

}  // namespace tolvo::cli::secrets
