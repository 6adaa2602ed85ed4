#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/common/bloc/environment_var_search_bloc.h"
#include "presentation/common/variable_sources.h"

namespace tolvo {

class ScriptRuntimeVariables;

// What every variable-aware input of the request and node tabs follows, one for the whole run:
// the suggestions of the active environment (its variables and the built-in functions), and the
// active environment itself, so that the inputs load the next one and colour names by it when
// the user switches, and the values scripts kept for the session in the current workspace. Sends
// read the same active environment and the same kept values.
class VariableSuggestionSources : public ActiveEnvironmentSource, public SessionVariablesSource {
public:
    VariableSuggestionSources(std::shared_ptr<EnvironmentRepository> environments, EnvironmentBloc& list,
                              ScriptRuntimeVariables* session = nullptr,
                              std::function<std::optional<std::int64_t>()> workspaceId = {});
    ~VariableSuggestionSources() override;

    EnvironmentVarSearchBloc& search() { return search_; }
    ActiveEnvironment activeEnvironment() const override;
    [[nodiscard]] Subscription listenActiveEnvironment(std::function<void(const ActiveEnvironment&)> listener) override;
    // The environment a send resolves its variables with; none without one.
    std::optional<std::int64_t> activeEnvironmentId() const;
    OrderedTextMap sessionVariables() const override;
    [[nodiscard]] Subscription listenSessionVariables(std::function<void()> listener) override;

private:
    EnvironmentBloc& list_;
    EnvironmentVarSearchBloc search_;
    ScriptRuntimeVariables* session_;
    std::function<std::optional<std::int64_t>()> workspaceId_;
};

}  // namespace tolvo
