#include "app/variable_suggestions.h"

namespace tolvo {
namespace {

ActiveEnvironment activeOf(const EnvironmentListState& state, std::optional<std::int64_t> active) {
    if (const auto* loaded = std::get_if<LoadEnvironment>(&state))
        return {.loaded = true, .id = loaded->activeEnvironmentId};
    // An operation on the list under way keeps the environment that was active.
    const bool loaded =
        !std::holds_alternative<EnvironmentInit>(state) && !std::holds_alternative<LoadingEnvironment>(state);
    return {.loaded = loaded, .id = loaded ? active : std::nullopt};
}

}  // namespace

VariableSuggestionSources::VariableSuggestionSources(std::shared_ptr<EnvironmentRepository> environments,
                                                     EnvironmentBloc& list)
    : list_(list), search_(std::move(environments)) {}

VariableSuggestionSources::~VariableSuggestionSources() = default;

ActiveEnvironment VariableSuggestionSources::activeEnvironment() const {
    return activeOf(list_.state(), list_.activeEnvironmentId());
}

Subscription VariableSuggestionSources::listenActiveEnvironment(
    std::function<void(const ActiveEnvironment&)> listener) {
    return list_.listen([this, listener = std::move(listener)](const EnvironmentListState& state) {
        listener(activeOf(state, list_.activeEnvironmentId()));
    });
}

std::optional<std::int64_t> VariableSuggestionSources::activeEnvironmentId() const {
    return activeEnvironment().id;
}

}  // namespace tolvo
