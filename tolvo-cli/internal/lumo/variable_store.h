#pragma once

#include <map>
#include <string>

#include "common/jsc/engine.h"

namespace tolvo::cli::lumo {

using VariableMap = std::map<std::string, std::string, std::less<>>;

// The variable scopes of lumo: the live variables (seeded from the run), the
// names scripts changed, and two scratch scopes only scripts read.
class VariableStore {
public:
    explicit VariableStore(VariableMap variables) : variables_(std::move(variables)) {}

    // Installs lumo.variables, lumo.collectionVariables, lumo.folderVariables, lumo.environment.
    void Register(jsc::Engine& engine, JSObjectRef lumo);

    // Back to `variables`, nothing modified and the scratch scopes empty.
    void Reset(VariableMap variables) {
        variables_ = std::move(variables);
        modified_.clear();
        collectionVars_.clear();
        folderVars_.clear();
    }

    VariableMap GetAllVariables() const { return variables_; }
    VariableMap GetModifiedVariables() const { return modified_; }

private:
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);
    JSObjectRef scratchScope(jsc::Engine& engine, VariableMap& scope);

    VariableMap variables_;
    VariableMap modified_;
    VariableMap collectionVars_;
    VariableMap folderVars_;
};

}  // namespace tolvo::cli::lumo
