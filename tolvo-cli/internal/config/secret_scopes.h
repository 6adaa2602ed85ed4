#pragma once

#include <string>
#include <vector>

#include "internal/config/run_payload.h"
#include "internal/convert/export_payload.h"
#include "internal/secrets/secret_values.h"

// Where a run of a git directory or CI suite puts the secrets its .env and its CI job give:
// each into the scope it belongs to (internal/secrets), the environment's only in a run of that
// environment, a folder's only for the requests below it, a request's only for itself.
namespace tolvo::cli::config {

// The secret rows of one scope as its file holds them: the keys of every row that counts as
// secret (whose names secrets::variableNames gives), and those of the enabled ones that have no
// value there (which the run fills).
struct SecretRows {
    std::vector<std::string> secretKeys, fillKeys;
    bool operator==(const SecretRows&) const = default;
};

template <class Row>
SecretRows secretRowsOf(const std::vector<Row>& rows);
extern template SecretRows secretRowsOf(const std::vector<convert::VariableExport>&);
extern template SecretRows secretRowsOf(const std::vector<convert::EnvVarExport>&);

// Adds to `variables` (the scope's own) the value of each of its secret rows and, under their
// names, the secrets its settings refer to. `qualifier`: how earlier versions named the scope's
// secrets in .env (the environment's file, the collection's directory).
void addScopeSecrets(VarMap& variables, const secrets::Scope& scope, const SecretRows& rows,
                     const std::string& qualifier, const secrets::SecretValues& values);

// The names of a run's .env that no scope of their own takes, into the environment's scope:
// plain names (a name of an earlier version's .env, or one written by hand) and, as earlier
// versions qualified this collection's secrets, "<qualifier>:<name>" as <name>. The
// environment's own secret rows are filled after these (addScopeSecrets), so they win.
void addUnscopedDotEnv(VarMap& environment, const VarMap& dotEnv, const std::string& qualifier);

// What a CI job gives above every scope (TOLVO_VAR_<NAME>, then `vars`), without the names of
// scoped secrets, which only their own scope takes.
VarMap runOverrides(const VarMap& vars);

// The secrets of a run: the .env (the workspace's above its collection's), then the process's
// TOLVO_VAR_<NAME> variables, then the --var values, each over the ones before.
secrets::SecretValues runSecrets(const VarMap& dotEnv, const VarMap& vars);

// `values` without the names of scoped secrets, which only their own scope takes.
VarMap withoutScopedNames(VarMap values);

}  // namespace tolvo::cli::config
