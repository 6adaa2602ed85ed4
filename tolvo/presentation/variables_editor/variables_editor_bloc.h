#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "model/variable.h"
#include "presentation/bloc/bloc.h"

namespace tolvo {

// An ordered list of variables. Nothing changes it in place: each operation gives a new one
// (or an equal one when there is nothing to change).
class VariablesContainer {
public:
    VariablesContainer() = default;
    explicit VariablesContainer(std::vector<Variable> variables) : variables_(std::move(variables)) {}

    const std::vector<Variable>& variables() const { return variables_; }
    VariablesContainer add(Variable variable) const;
    VariablesContainer removeById(const std::string& id) const;
    VariablesContainer updateAt(std::ptrdiff_t index, Variable variable) const;
    VariablesContainer updateById(const std::string& id, Variable variable) const;
    bool isEmpty() const { return variables_.empty(); }
    bool isNotEmpty() const { return !variables_.empty(); }
    std::size_t length() const { return variables_.size(); }
    // Keys used more than once among the non-empty ones, compared exactly, in the order in
    // which their second use is met.
    std::vector<std::string> duplicateKeys() const;

    bool operator==(const VariablesContainer&) const = default;

private:
    std::vector<Variable> variables_;
};

struct AddVariable {};
struct UpdateVariable {
    Variable variable;  // replaces the one with its id
};
struct DeleteVariable {
    std::string id;
};
// The indexes as a drag reports them: `newIndex` counts the places before the row was taken out.
struct ReorderVariables {
    int oldIndex = 0;
    int newIndex = 0;
};
using VariablesEditorEvent = std::variant<AddVariable, UpdateVariable, DeleteVariable, ReorderVariables>;

struct VariablesLoaded {
    VariablesContainer variables;

    std::size_t count() const { return variables.length(); }
    bool isEmpty() const { return variables.isEmpty(); }
    std::vector<std::string> duplicateKeys() const { return variables.duplicateKeys(); }
    bool operator==(const VariablesLoaded&) const = default;
};

// The working copy of a variables editor. After each change it hands the whole list to its
// host, except while two variables share a key: then the host hears nothing until the clash is
// gone, and then gets the list with every edit made meanwhile.
class VariablesEditorBloc : public Bloc<VariablesEditorBloc, VariablesEditorEvent, VariablesLoaded> {
public:
    using OnChanged = std::function<void(const std::vector<Variable>&)>;
    // `userId` gives the signed-in user's id (0 without one), which spreads the orders that
    // different users give new rows.
    VariablesEditorBloc(std::vector<Variable> initial, OnChanged onChanged, std::function<std::int64_t()> userId,
                        QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const AddVariable&);
    void on(const UpdateVariable& e);
    void on(const DeleteVariable& e);
    void on(const ReorderVariables& e);
    void apply(VariablesContainer next);

    OnChanged onChanged_;
    std::function<std::int64_t()> userId_;
};

}  // namespace tolvo
