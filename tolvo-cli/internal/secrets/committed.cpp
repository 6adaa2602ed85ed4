/*
 * Takes the secret values out of export records and collects them in a SecretSink, so that the
 * returned record holds references or emptied rows instead. Settings such as headers and auth
 * fields go through committedText, which swaps own text for "{{name}}"; variable rows go through
 * commitRows, which clears the value and files it under the name variableNames works out. One sink
 * is handed through the calls and gathers their results. Within an entity the variables have to be
 * committed before the settings, because keepVariable overwrites an entry while keep moves on to a
 * free name.
 */
#include "internal/secrets/committed.h"

#include <set>

#include "common/secrets/secret_rules.h"
#include "common/text/ascii_case.h"
#include "internal/convert/json_input.h"

namespace tolvo::cli::secrets {

namespace {

// A line break is not a blank, so text made of line breaks counts as own text and is kept as a
// secret.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The scheme word a value may start with ("Bearer abc"), with the blanks after it.
std::size_t schemeWordLength(std::string_view text) {
    for (std::string_view word : {"bearer", "basic", "token", "digest"}) {
        // The word must be followed by a blank, and the length test comes first so that
        // text[word.size()] stays in range. "Bearer abc" gives 7, while "bearer" alone and
        // "bearerabc" give 0.
        if (text.size() <= word.size() || !isBlank(text[word.size()])) continue;
        if (common::asciiLower(text.substr(0, word.size())) != word) continue;
        std::size_t end = word.size();
        while (end < text.size() && isBlank(text[end])) ++end;
        return end;
    }
    return 0;
}

bool allBlank(std::string_view text) {
    for (const char c : text)
        if (!isBlank(c)) return false;
    return true;
}

}  // namespace

std::string SecretSink::keep(const std::string& name, std::string value, std::string place) {
    std::string used = name;
    // The same name asked for three times gives T, T__2 and T__3, even when the values are equal.
    // The caller has to write the returned name into its text, not the one it passed.
    for (int n = 2; kept_.contains(used); ++n) used = name + "__" + std::to_string(n);
    kept_[used] = {std::move(value), std::move(place)};
    return used;
}

// Overwrites whatever stands under the name, so it must run before keep. Secret variables "Header"
// and "header" of request 5 take REQUEST_5__HEADER and REQUEST_5__HEADER__2; a secret header row
// called "2" asks for the latter too and is moved on to REQUEST_5__HEADER__2__2.
void SecretSink::keepVariable(const std::string& name, std::string value, std::string place) {
    kept_[name] = {std::move(value), std::move(place)};
}

std::string committedText(const std::string& value, const std::string& name, const std::string& place,
                          SecretSink& sink) {
    // Returned unchanged with nothing put in the sink; committedAuth compares the result with its
    // input to see whether anything was replaced.
    if (value.empty() || common::onlyPlaceholders(value)) return value;
    std::string out;
    bool first = true;
    // Each stretch of own text between references (an unclosed "{{" is text).
    const auto literal = [&](std::string_view text) {
        // A scheme word counts only at the very start of the value. In "{{a}}Bearer x" the first
        // stretch is the empty one before the reference, so "Bearer x" is kept whole as a secret.
        if (first) {
            const std::size_t scheme = schemeWordLength(text);
            out.append(text.substr(0, scheme));
            text.remove_prefix(scheme);
        }
        first = false;
        if (text.empty()) return;
        // Blanks between references hold no secret and stay as they are.
        if (allBlank(text)) {
            out.append(text);
            return;
        }
        // Each stretch gets an entry of its own: with the name N, "abc{{v}}def" becomes
        // "{{N}}{{v}}{{N__2}}", and "Bearer abc" becomes "Bearer {{N}}".
        out += "{{" + sink.keep(name, std::string(text), place) + "}}";
    };
    std::size_t at = 0;
    while (at < value.size()) {
        const auto open = value.find("{{", at);
        const auto close = open == std::string::npos ? std::string::npos : value.find("}}", open + 2);
        // Without a closing "}}" the rest of the value, braces included, goes to the last literal
        // call as one stretch.
        if (close == std::string::npos) break;
        literal(std::string_view(value).substr(at, open - at));
        out.append(value, open, close + 2 - open);
        at = close + 2;
    }
    literal(std::string_view(value).substr(at));
    return out;
}

bool isSecretVariable(const convert::VariableExport& row) {
    return row.IsSecret || common::isSecretVariableName(row.Key);
}

bool isSecretVariable(const convert::EnvVarExport& row) {
    return row.Type == "secret" || common::isSecretVariableName(row.Key);
}

namespace {

// Rows with an empty value are listed too. The numbering of alike keys then depends on the keys
// alone and comes out the same when the file is read back with its values cleared.
template <class Row>
std::vector<std::string> keysOf(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        if (!r.Key.empty() && isSecretVariable(r)) out.push_back(r.Key);
    return out;
}

// A row's value leaves the file when it is secret and holds something of its own; a flagged
// secret's value always does (it is shown masked whatever it holds).
template <class Row>
bool leavesFile(const Row& row, bool flagged) {
    // These tests admit no row that keysOf passes over, so names.at in commitRows finds every key
    // it is asked for.
    if (row.Key.empty() || row.Value.empty() || !isSecretVariable(row)) return false;
    return flagged || !common::onlyPlaceholders(row.Value);
}

template <class Row>
void commitRows(const Scope& scope, const std::string& label, std::vector<Row>& rows, bool flaggedOf(const Row&),
                SecretSink& sink) {
    const auto names = variableNames(scope, keysOf(rows));
    for (auto& row : rows) {
        if (!leavesFile(row, flaggedOf(row))) continue;
        sink.keepVariable(names.at(row.Key), std::move(row.Value), label + ": variable " + row.Key);
        // A moved-from string has no specified content, so it is cleared explicitly to leave the
        // row empty.
        row.Value.clear();
    }
}

bool flaggedVariable(const convert::VariableExport& row) {
    return row.IsSecret;
}
bool flaggedEnvironmentVariable(const convert::EnvVarExport& row) {
    return row.Type == "secret";
}

std::string quotedLabel(const char* kind, const std::string& name) {
    return std::string(kind) + " \"" + name + "\"";
}

}  // namespace

std::vector<std::string> secretVariableKeys(const std::vector<convert::VariableExport>& rows) {
    return keysOf(rows);
}

std::vector<std::string> secretVariableKeys(const std::vector<convert::EnvVarExport>& rows) {
    return keysOf(rows);
}

std::vector<convert::VariableExport> committedVariables(const Owner& owner, std::vector<convert::VariableExport> rows,
                                                        SecretSink& sink) {
    commitRows(owner.scope, owner.label, rows, flaggedVariable, sink);
    return rows;
}

convert::EnvironmentExport committedEnvironment(convert::EnvironmentExport e, SecretSink& sink) {
    commitRows(Scope{ScopeKind::environment, e.ID}, quotedLabel("environment", e.Name), e.Variables,
               flaggedEnvironmentVariable, sink);
    return e;
}

std::string committedAuth(const Owner& owner, const std::string& authConfig, SecretSink& sink) {
    // An auth setting is a JSON object, so text without a brace needs no parsing.
    if (authConfig.find('{') == std::string::npos) return authConfig;
    auto doc = convert::parseJson(authConfig);
    if (!doc || !doc->is_object()) return authConfig;
    bool changed = false;
    const auto commit = [&](const std::string& scheme, const std::string& key, convert::Json& value) {
        if (!value.is_string() || !common::isSecretAuthField(key)) return;
        const std::string text = value.get<std::string>();
        // The scheme becomes part of the name: clientSecret under oauth2 in request 5 is kept as
        // REQUEST_5__AUTH__OAUTH2_CLIENT_SECRET. Whether the field is secret is decided by the
        // inner key alone.
        const std::string part = scheme.empty() ? key : scheme + "_" + key;
        std::string committed =
            committedText(text, settingName(owner.scope, "AUTH", part), owner.label + ": auth " + part, sink);
        if (committed == text) return;
        value = std::move(committed);
        changed = true;
    };
    for (auto& [key, value] : doc->items()) {
        if (value.is_object()) {
            for (auto& [inner, text] : value.items()) commit(key, inner, text);
        } else {
            commit("", key, value);
        }
    }
    // The text is written anew only after a replacement; otherwise the original comes back byte
    // for byte, with its spacing.
    return changed ? doc->dump(-1, ' ', false, convert::Json::error_handler_t::replace) : authConfig;
}

convert::CollectionExport committedCollection(convert::CollectionExport c, const std::string& label, SecretSink& sink) {
    const Owner owner{{ScopeKind::collection, c.ID}, label};
    c.Variables = committedVariables(owner, std::move(c.Variables), sink);
    c.AuthConfigData = committedAuth(owner, c.AuthConfigData, sink);
    return c;
}

convert::FolderExport committedFolder(convert::FolderExport f, const std::string& label, SecretSink& sink) {
    const Owner owner{{ScopeKind::folder, f.ID}, label};
    f.Variables = committedVariables(owner, std::move(f.Variables), sink);
    f.AuthConfigData = committedAuth(owner, f.AuthConfigData, sink);
    return f;
}

convert::RequestExport committedRequest(convert::RequestExport r, const std::string& label, SecretSink& sink) {
    const Owner owner{{ScopeKind::request, r.ID}, label};
    // Variables first: their names are found again from the file, the settings' are written in it.
    r.Variables = committedVariables(owner, std::move(r.Variables), sink);
    // Only the password's span is replaced, so the rest of the URL stays as written. The text is
    // copied out first because replace changes the string it came from.
    if (const auto password = common::urlPasswordSpan(r.URL)) {
        const std::string text = r.URL.substr(password->offset, password->length);
        r.URL.replace(password->offset, password->length,
                      committedText(text, settingName(owner.scope, "URL", "password"), label + ": URL password", sink));
    }
    // A row counts by its flag or by its name. Two secret X-Api-Key rows in request 5 get
    // REQUEST_5__HEADER__X_API_KEY and the same name with "__2", in row order.
    for (auto& h : r.Headers) {
        if (!h.IsSecret && !common::isSecretHeaderName(h.Key)) continue;
        h.Value = committedText(h.Value, settingName(owner.scope, "HEADER", h.Key), label + ": header " + h.Key, sink);
    }
    for (auto& p : r.Parameters) {
        if (!common::isSecretParamName(p.Key)) continue;
        p.Value = committedText(p.Value, settingName(owner.scope, "PARAM", p.Key), label + ": query parameter " + p.Key,
                                sink);
    }
    r.AuthConfigData = committedAuth(owner, r.AuthConfigData, sink);
    auto& proxy = r.Transport.proxy;
    if (proxy.enabled && proxy.authenticate)
        proxy.password = committedText(proxy.password, settingName(owner.scope, "PROXY", "password"),
                                       label + ": proxy password", sink);
    auto& certificate = r.Transport.clientCertificate;
    if (certificate.enabled)
        certificate.passphrase =
            committedText(certificate.passphrase, settingName(owner.scope, "CERTIFICATE", "passphrase"),
                          label + ": client certificate passphrase", sink);
    return r;
}

}  // namespace tolvo::cli::secrets
