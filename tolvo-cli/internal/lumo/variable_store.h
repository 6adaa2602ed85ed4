#pragma once

#include <map>
#include <set>
#include <string>

namespace tolvo::cli::lumo {

using VariableMap = std::map<std::string, std::string, std::less<>>;

// The variables of a runtime: the live ones (seeded from the run) that every later script and
// request resolves with, the names scripts changed (a removal as the empty value), and what
// scripts asked to keep in the environment, the collection, the folder and the request.
class VariableStore {
public:
    explicit VariableStore(VariableMap variables) : variables_(std::move(variables)) {}

    void set(const std::string& name, const std::string& value) {
        variables_[name] = value;
        modified_[name] = value;
        removed_.erase(name);
    }
    void unset(const std::string& name) {
        variables_.erase(name);
        modified_[name] = "";
        removed_.insert(name);
    }
    void keep(const std::string& scope, const std::string& name, const std::string& value) {
        scoped_[scope][name] = value;
    }

    // What a request's scripts keep belongs to that request.
    void BeginRequest() { scoped_.clear(); }
    // Back to `variables`, nothing modified or kept.
    void Reset(VariableMap variables) {
        variables_ = std::move(variables);
        modified_.clear();
        removed_.clear();
        scoped_.clear();
    }
    // The live variables of the next request: its own `variables` (the scopes it lies in), with
    // what scripts of the run set so far over them and what they removed taken out.
    void Rebase(VariableMap variables) {
        variables_ = std::move(variables);
        for (const auto& [name, value] : modified_)
            if (!removed_.contains(name)) variables_[name] = value;
        for (const auto& name : removed_) variables_.erase(name);
    }

    const VariableMap& live() const { return variables_; }
    VariableMap GetAllVariables() const { return variables_; }
    VariableMap GetModifiedVariables() const { return modified_; }
    // What the current request's scripts kept, by scope ("environment", "collection", "folder",
    // "request").
    std::map<std::string, VariableMap> GetScopedVariables() const { return scoped_; }

private:
    VariableMap variables_;
    VariableMap modified_;
    std::set<std::string, std::less<>> removed_;  // names of modified_ that scripts removed
    std::map<std::string, VariableMap> scoped_;
};

}  // namespace tolvo::cli::lumo
