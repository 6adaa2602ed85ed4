/*
 * Holds the working list of variables behind an editor and turns its events into new lists. Each
 * event handler builds a new container from the current state and passes it to apply, which emits
 * it and then decides whether the host hears of it. Row positions are kept twice: as the place in
 * the list and as a fractional order, which add and reorder work out from the other rows' orders
 * and the user's id.
 */
#include "presentation/variables_editor/variables_editor_bloc.h"

#include <algorithm>
#include <map>

#include "core/required.h"
#include "utils/fractional_index.h"

namespace tolvo {

VariablesContainer VariablesContainer::add(Variable variable) const {
    auto next = variables_;
    next.push_back(std::move(variable));
    return VariablesContainer(std::move(next));
}

VariablesContainer VariablesContainer::removeById(const std::string& id) const {
    auto next = variables_;
    // Drops every entry with this id, whereas updateById replaces just the first match.
    std::erase_if(next, [&](const Variable& v) { return v.id == id; });
    return VariablesContainer(std::move(next));
}

VariablesContainer VariablesContainer::updateAt(std::ptrdiff_t index, Variable variable) const {
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(variables_.size())) return *this;
    auto next = variables_;
    next[static_cast<std::size_t>(index)] = std::move(variable);
    return VariablesContainer(std::move(next));
}

VariablesContainer VariablesContainer::updateById(const std::string& id, Variable variable) const {
    const auto it = std::ranges::find_if(variables_, [&](const Variable& v) { return v.id == id; });
    if (it == variables_.end()) return *this;
    return updateAt(it - variables_.begin(), std::move(variable));
}

std::vector<std::string> VariablesContainer::duplicateKeys() const {
    std::map<std::string, int> seen;
    std::vector<std::string> duplicates;
    for (const auto& v : variables_) {
        if (v.key.empty()) continue;
        // Counting to exactly 2 reports a key once however often it recurs: a, b, a, a gives just
        // a.
        if (++seen[v.key] == 2) duplicates.push_back(v.key);
    }
    return duplicates;
}

VariablesEditorBloc::VariablesEditorBloc(std::vector<Variable> initial, OnChanged onChanged,
                                         std::function<std::int64_t()> userId, QObject* parent)
    : Bloc(VariablesLoaded{VariablesContainer(std::move(initial))}, parent),
      onChanged_(std::move(onChanged)),
      userId_(requiredHook(std::move(userId), "VariablesEditorBloc: user id")) {}

void VariablesEditorBloc::apply(VariablesContainer next) {
    // The state goes out before the clash check, so the view can mark duplicates that the host is
    // not told about.
    emitState(VariablesLoaded{std::move(next)});
    if (state().variables.duplicateKeys().empty() && onChanged_) onChanged_(state().variables.variables());
}

void VariablesEditorBloc::on(const AddVariable&) {
    const auto& list = state().variables.variables();
    std::optional<double> highest;
    // The largest order is searched for, not read from the last row; it stays unset for an empty
    // list.
    for (const auto& v : list) highest = std::max(highest.value_or(v.order), v.order);
    apply(state().variables.add(Variable::empty(FractionalIndex::appendPosition(highest, userId_()))));
}

void VariablesEditorBloc::on(const UpdateVariable& e) {
    apply(state().variables.updateById(e.variable.id, e.variable));
}

void VariablesEditorBloc::on(const DeleteVariable& e) {
    apply(state().variables.removeById(e.id));
}

void VariablesEditorBloc::on(const ReorderVariables& e) {
    auto list = state().variables.variables();
    if (e.oldIndex < 0 || e.oldIndex >= static_cast<int>(list.size())) return;
    auto moved = list[static_cast<std::size_t>(e.oldIndex)];
    list.erase(list.begin() + e.oldIndex);
    // Taking the row out moves later places down by one. In A, B, C, D, moving 1 to 3 leaves A, C,
    // D and gives at = 2, so the result is A, C, B, D.
    int at = e.newIndex > e.oldIndex ? e.newIndex - 1 : e.newIndex;
    at = std::clamp(at, 0, static_cast<int>(list.size()));
    std::vector<double> others;
    others.reserve(list.size());
    for (const auto& v : list) others.push_back(v.order);
    moved.order = FractionalIndex::atIndex(at, others, userId_());
    list.insert(list.begin() + at, std::move(moved));
    apply(VariablesContainer(std::move(list)));
}

}  // namespace tolvo
