/*
 * Replaces "{{name}}" references in text and finds those that have no value. One scanner does the
 * work for all of it, and each caller passes a function that decides what a reference turns into.
 * Sending runs it up to twice, first with the extra variables and then with the environment, while
 * the search for missing names repeats the first pass and only looks during the second.
 */
#include "network/environment_variable_resolver.h"

namespace tolvo {
namespace {

std::string trimSpace(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// One left-to-right pass over "{{name}}" references (a name is one or more characters other
// than "}"); `replace` gets the trimmed name and the whole reference and gives its replacement.
template <typename Replace>
std::string replaceReferences(const std::string& text, bool excludeDollarStart, Replace replace) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto open = text.find("{{", i);
        if (open == std::string::npos) break;
        const std::size_t nameStart = open + 2;
        const auto close = text.find('}', nameStart);
        // Needs a name of at least one character and two closing braces in a row. The bounds test
        // comes before text[close + 1] is read.
        const bool valid = close != std::string::npos && close > nameStart && close + 1 < text.size() &&
                           text[close + 1] == '}' && !(excludeDollarStart && text[nameStart] == '$');
        if (!valid) {
            // Copies one brace and resumes just after it, so a broken reference does not hide a
            // later one: in "{{a} {{b}}" the first part stays as text and b is still replaced.
            out.append(text, i, open + 1 - i);
            i = open + 1;
            continue;
        }
        out.append(text, i, open - i);
        const std::string whole = text.substr(open, close + 2 - open);
        out += replace(trimSpace(text.substr(nameStart, close - nameStart)), whole);
        // Continues behind the reference in the source text, so a replacement is not scanned again
        // in this pass and cannot loop.
        i = close + 2;
    }
    out.append(text, i, std::string::npos);
    return out;
}

}  // namespace

EnvironmentVariableResolver::EnvironmentVariableResolver(std::vector<EnvironmentValue> variables)
    : variables_(std::move(variables)) {}

// Names match exactly, case included, and the first of several equal keys wins. The pointer leads
// into this resolver's own list and must not outlive it.
const EnvironmentValue* EnvironmentVariableResolver::findVariable(const std::string& name) const {
    for (const auto& v : variables_)
        if (v.variableKey == name) return &v;
    return nullptr;
}

// An empty current value falls back to the initial one: initial "dev" with current "" gives "dev".
std::string EnvironmentVariableResolver::resolveVariableValue(const EnvironmentValue& variable) {
    if (!variable.currentValue.empty()) return variable.currentValue;
    return variable.initialValue;
}

std::string EnvironmentVariableResolver::resolve(const std::string& text, ValueForm form) const {
    if (text.empty()) return text;
    return replaceReferences(text, false, [&](const std::string& name, const std::string&) -> std::string {
        if (name.empty()) return {};
        const auto* variable = findVariable(name);
        if (!variable) return {};
        const std::string value = resolveVariableValue(*variable);
        return form ? form(value) : value;
    });
}

std::string resolveSendText(const std::string& text, const EnvironmentVariableResolver& resolver,
                            const ExtraVariables& extra, ValueForm form) {
    if (text.empty()) return text;
    std::string result = text;
    if (!extra.empty())
        result = replaceReferences(result, true, [&](const std::string& name, const std::string& whole) {
            const auto it = extra.find(name);
            // An unknown name keeps its reference as written, which leaves it for the environment
            // pass.
            if (it == extra.end()) return whole;
            return form ? form(it->second) : it->second;
        });
    // Since resolve blanks unknown names, skipping it without variables keeps the references in
    // the text. An extra value may itself hold a reference: with no form, base = "{{host}}/api"
    // and host = "localhost" turn "{{base}}" into "localhost/api".
    if (resolver.hasVariables()) result = resolver.resolve(result, form);
    return result;
}

std::optional<std::string> firstUnresolvedReference(const std::string& text,
                                                    const EnvironmentVariableResolver& resolver,
                                                    const ExtraVariables& extra) {
    std::optional<std::string> missing;
    const auto check = [&](const std::string& name, const std::string& whole) {
        // A blank name such as "{{ }}" counts as missing; a variable that exists with an empty
        // value does not.
        if (!missing && (name.empty() || !resolver.findVariable(name))) missing = whole;
        return whole;
    };
    // The default resolver has no variables, so only the extra ones are filled in here and the
    // remaining references survive for the check.
    const std::string afterExtra = resolveSendText(text, EnvironmentVariableResolver(), extra);
    // Run only for what check records; the returned text is dropped.
    replaceReferences(afterExtra, true, check);
    return missing;
}

}  // namespace tolvo
