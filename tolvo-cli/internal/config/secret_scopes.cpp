/*
 * Spreads a run's secrets over the variable maps of the scopes they belong to. secretRowsOf picks
 * out a scope's rows, addScopeSecrets writes their values into that scope's map, and
 * addUnscopedDotEnv and runOverrides deal with the names secrets::scopeOfName does not recognise.
 * Map entries are written by plain assignment, so the later write wins and the order of calls
 * matters.
 */
#include "internal/config/secret_scopes.h"

#include "internal/config/directory_files.h"
#include "internal/secrets/committed.h"

namespace tolvo::cli::config {

template <class Row>
SecretRows secretRowsOf(const std::vector<Row>& rows) {
    SecretRows out;
    out.secretKeys = secrets::secretVariableKeys(rows);
    for (const auto& row : rows)
        if (row.Enabled && !row.Key.empty() && row.Value.empty() && secrets::isSecretVariable(row))
            out.fillKeys.push_back(row.Key);
    return out;
}

template SecretRows secretRowsOf(const std::vector<convert::VariableExport>&);
template SecretRows secretRowsOf(const std::vector<convert::EnvVarExport>&);

void addScopeSecrets(VarMap& variables, const secrets::Scope& scope, const SecretRows& rows,
                     const std::string& qualifier, const secrets::SecretValues& values) {
    if (values.empty()) return;
    if (!rows.fillKeys.empty()) {
        const auto names = secrets::variableNames(scope, rows.secretKeys);
        for (const auto& key : rows.fillKeys) {
            const auto name = names.find(key);
            if (name == names.end()) continue;
            if (const auto* value = values.variable(name->second, qualifier, key)) variables[key] = *value;
        }
    }
    // Settings come after the rows, so one with the same name as a row replaces its value. This
    // step runs even when no row needs filling.
    for (auto& [name, value] : values.settingsOf(scope)) variables[name] = std::move(value);
}

void addUnscopedDotEnv(VarMap& environment, const VarMap& dotEnv, const std::string& qualifier) {
    for (const auto& [k, v] : dotEnv)
        if (k.find(':') == std::string::npos && !secrets::scopeOfName(k)) environment[k] = v;
    // A second pass, so that a qualified name beats a plain one whatever the map's order: with
    // qualifier "shop", "shop:TOKEN" replaces the value "TOKEN" gave. A bare "shop:" is skipped,
    // as it would leave an empty name.
    if (qualifier.empty()) return;
    const std::string prefix = qualifier + ":";
    for (const auto& [k, v] : dotEnv)
        if (k.starts_with(prefix) && k.size() > prefix.size()) environment[k.substr(prefix.size())] = v;
}

VarMap runOverrides(const VarMap& vars) {
    VarMap out = withoutScopedNames(prefixedEnvironmentVariables(false));
    for (const auto& [k, v] : withoutScopedNames(vars)) out[k] = v;
    return out;
}

secrets::SecretValues runSecrets(const VarMap& dotEnv, const VarMap& vars) {
    secrets::SecretValues out;
    out.add(dotEnv);
    out.add(prefixedEnvironmentVariables(false));
    out.add(vars);
    return out;
}

VarMap withoutScopedNames(VarMap values) {
    std::erase_if(values, [](const auto& entry) { return secrets::scopeOfName(entry.first).has_value(); });
    return values;
}

}  // namespace tolvo::cli::config
