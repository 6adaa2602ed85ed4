#pragma once

#include <QWidget>
#include <functional>

#include "core/mcp/mcp_limits.h"
#include "core/timer.h"
#include "services/mcp_tools/workspace_ui.h"

namespace tolvo {

class CollectionBloc;
class EnvironmentBloc;

// The agent tools' hand-off to the window: each change runs on the event loop's next turn,
// after the window has drawn, and goes through the tree's state holder so that the open tree
// shows it at once.
class WindowWorkspaceUi : public mcp::McpWorkspaceUi {
public:
    static constexpr std::chrono::seconds kTreeAnswerLimit{30};
    // The server answers an agent's request with an error after 150 seconds: a deletion dialog
    // nobody answered is cancelled before that, so no deletion follows an answer of failure.
    // Shorter than a client waits for its call, so that "User denied the deletion." reaches it.
    static constexpr std::chrono::seconds kDeletionAnswerLimit{mcp::kUserAnswerLimit};

    // What follows an import besides the tree's refresh; each may be left empty.
    struct ImportFollowUps {
        std::function<void(std::int64_t workspaceId)> startSync;
        std::function<void(std::int64_t workspaceId)> syncEnvironments;
        // The import stored its requests' own settings by itself: cached resolutions are stale.
        std::function<void()> forgetResolvedSettings;
    };

    WindowWorkspaceUi(std::function<QWidget*()> window, std::function<CollectionBloc*()> tree,
                      std::function<EnvironmentBloc*()> environments, TimerFactory& timers,
                      ImportFollowUps followUps = {});

    bool isAvailable() const override;
    Future<std::int64_t> addNode(mcp::McpNewNode node) override;
    Future<void> renameNode(std::int64_t nodeId, std::string name) override;
    Future<void> refreshRequestMethod(std::int64_t nodeId, std::string method, RequestData request) override;
    Future<bool> confirmDeletion(std::string title, std::string message, std::int64_t nodeId) override;
    Future<std::optional<std::int64_t>> changeEnvironments(mcp::McpEnvironmentChange change) override;
    Future<bool> confirmDeletionWith(std::string title, std::string message,
                                     std::function<Future<void>()> step) override;
    void refreshAfterImport(std::int64_t workspaceId, bool tree, bool environments) override;

private:
    // Runs `act` with the window and the tree on the next turn, or fails `promise` when either has gone.
    template <class T>
    void onNextTurn(Promise<T> promise, std::function<void(QWidget&, CollectionBloc&)> act);
    // The deletion dialog over `window`, whose Delete runs `action` while it stays open; true
    // once the action succeeded.
    bool askDeletion(QWidget& window, const std::string& title, const std::string& message,
                     std::function<void(std::function<void(bool)>)> action);

    std::function<QWidget*()> window_;
    std::function<CollectionBloc*()> tree_;
    std::function<EnvironmentBloc*()> environments_;
    TimerFactory& timers_;
    ImportFollowUps followUps_;
};

}  // namespace tolvo
