/*
 * Answers which environment is active and which values scripts kept for the current workspace, and
 * passes changes of both on to listeners. Reads and notifications of the environment both go
 * through activeOf, so they judge a list state by the same rule. Changes of the session values are
 * reposted to the event loop before a listener hears of them.
 */
#include "app/variable_suggestions.h"

#include <atomic>

#include "core/event_loop.h"
#include "features/scripts/domain/services/script_runtime_variables.h"

namespace tolvo {
namespace {

// A LoadEnvironment state brings its own id, which wins over `active`: state id 7 with `active` 5
// gives 7. While the list is initial or loading the result has no id, even if `active` holds one.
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
                                                     EnvironmentBloc& list, ScriptRuntimeVariables* session,
                                                     std::function<std::optional<std::int64_t>()> workspaceId)
    : list_(list), search_(std::move(environments)), session_(session), workspaceId_(std::move(workspaceId)) {}

VariableSuggestionSources::~VariableSuggestionSources() = default;

ActiveEnvironment VariableSuggestionSources::activeEnvironment() const {
    return activeOf(list_.state(), list_.activeEnvironmentId());
}

Subscription VariableSuggestionSources::listenActiveEnvironment(
    std::function<void(const ActiveEnvironment&)> listener) {
    // The callback captures `this`, so it must not fire after this object is gone.
    return list_.listen([this, listener = std::move(listener)](const EnvironmentListState& state) {
        listener(activeOf(state, list_.activeEnvironmentId()));
    });
}

std::optional<std::int64_t> VariableSuggestionSources::activeEnvironmentId() const {
    return activeEnvironment().id;
}

// Gives an empty map without a session store, without a workspace callback, or while no workspace
// is current.
OrderedTextMap VariableSuggestionSources::sessionVariables() const {
    const auto workspace = workspaceId_ ? workspaceId_() : std::nullopt;
    return session_ && workspace ? session_->forWorkspace(*workspace) : OrderedTextMap{};
}

// The values change on the worker of a send; the listener hears of it on the UI loop, and not
// once its subscription has ended.
Subscription VariableSuggestionSources::listenSessionVariables(std::function<void()> listener) {
    if (!session_) return {};
    auto alive = std::make_shared<std::atomic<bool>>(true);
    // The changed workspace's id is dropped: a change in any workspace calls the listener, which
    // has to read the values again.
    auto changes = std::make_shared<Subscription>(session_->listen([alive, listener](std::int64_t) {
        postToEventLoop([alive, listener] {
            if (*alive) listener();
        });
    }));
    return Subscription([alive, changes] {
        *alive = false;
        // Cancelling does not take back calls already posted to the loop; those find the cleared
        // flag and skip the listener.
        changes->cancel();
    });
}

}  // namespace tolvo
