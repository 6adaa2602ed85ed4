#pragma once

#include <map>
#include <string>
#include <vector>

#include "internal/convert/export_payload.h"
#include "internal/secrets/scoped_names.h"

// The secrets a directory run or an import has at hand, by name (scoped_names.h): the .env of
// the directory (and of the workspace directory above it), then what a CI job gives
// (TOLVO_VAR_<name>, --var), each layer over the ones before. Each secret goes back to its own
// scope only. Directories that earlier versions wrote keep working: their .env named a
// variable's secret by its key alone or as "<environment file>:<key>" / "<collection
// directory>:<key>", and a setting's as "<setting>_<id>".
namespace tolvo::cli::secrets {

using ValueMap = std::map<std::string, std::string>;

class SecretValues {
public:
    // `layer` over what was added before.
    void add(const ValueMap& layer);
    bool empty() const { return values_.empty(); }
    const std::string* find(const std::string& name) const;

    // The value of the secret variable `key` of `scope`, kept under `name`, else under
    // "<qualifier>:<key>" or `key`, as earlier versions kept it.
    const std::string* variable(const std::string& name, const std::string& qualifier, const std::string& key) const;
    // Every value kept for a setting of `scope`, by name: what the scope's file refers to.
    ValueMap settingsOf(const Scope& scope) const;
    // `text` with each reference to a secret of `scope` that is at hand replaced by its value.
    std::string restoredText(const std::string& text, const Scope& scope) const;

private:
    ValueMap values_;
};

// The values of the secret rows of one scope that have none in the file, as `rows` holds them
// (enabled or not), by key. `qualifier`: the environment file's base name or the collection's
// directory, as earlier versions qualified a key.
template <class Row>
ValueMap secretRowValues(const Scope& scope, const std::string& qualifier, const std::vector<Row>& rows,
                         const SecretValues& values);
extern template ValueMap secretRowValues(const Scope&, const std::string&, const std::vector<convert::VariableExport>&,
                                         const SecretValues&);
extern template ValueMap secretRowValues(const Scope&, const std::string&, const std::vector<convert::EnvVarExport>&,
                                         const SecretValues&);

// git-import: each record with its secrets given back where `values` has them: the secret rows
// without a value, and every setting that refers to one of its own secrets. Without a value at
// hand a setting keeps its reference, which names what a run or Send fills it from.
void restoreEnvironment(convert::EnvironmentExport& environment, const std::string& fileBase,
                        const SecretValues& values);
void restoreCollection(convert::CollectionExport& collection, const std::string& qualifier, const SecretValues& values);
void restoreFolder(convert::FolderExport& folder, const std::string& qualifier, const SecretValues& values);
void restoreRequest(convert::RequestExport& request, const std::string& qualifier, const SecretValues& values);

}  // namespace tolvo::cli::secrets
