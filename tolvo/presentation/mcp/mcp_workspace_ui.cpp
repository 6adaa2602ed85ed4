/*
 * Carries the changes asked for by agent tools to the window and gives the caller a future to wait
 * on. A call makes a promise, posts its work to the event loop and returns; when the work runs, it
 * looks up the window and the tree afresh, then sends an event to a state holder or opens a
 * deletion dialog. Some promises settle once the event is handed over, others wait for a callback,
 * a published state or a time limit. The posted work uses this object and its timer factory, so
 * both must outlive it.
 */
#include "presentation/mcp/mcp_workspace_ui.h"

#include <QPointer>

#include "common/text/visible.h"
#include "core/event_loop.h"
#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/modal_dialog.h"

namespace tolvo {

WindowWorkspaceUi::WindowWorkspaceUi(std::function<QWidget*()> window, std::function<CollectionBloc*()> tree,
                                     std::function<EnvironmentBloc*()> environments, TimerFactory& timers,
                                     ImportFollowUps followUps)
    : window_(std::move(window)),
      tree_(std::move(tree)),
      environments_(std::move(environments)),
      timers_(timers),
      followUps_(std::move(followUps)) {}

// The providers are tested before they are called, because calling an empty std::function throws.
// The answer holds for this moment only: the window or the tree can go before posted work runs, so
// onNextTurn looks them up again.
bool WindowWorkspaceUi::isAvailable() const {
    return window_ && window_() && tree_ && tree_();
}

// The promise is copied into the posted work, so the caller can return its future before `act` has
// run. On success `act` must settle the promise itself, at once or through callbacks it leaves
// behind.
template <class T>
void WindowWorkspaceUi::onNextTurn(Promise<T> promise, std::function<void(QWidget&, CollectionBloc&)> act) {
    postToEventLoop([this, promise, act = std::move(act)] {
        QPointer<QWidget> window = window_ ? window_() : nullptr;
        auto* tree = tree_ ? tree_() : nullptr;
        if (!window || !tree) {
            promise.reject(mcp::McpUiContextLost());
            return;
        }
        // An exception thrown in posted work has no caller to reach, so it becomes the future's
        // failure. changeEnvironments relies on this when it throws for a missing state holder.
        try {
            act(*window, *tree);
        } catch (...) {
            promise.reject(std::current_exception());
        }
    });
}

Future<std::int64_t> WindowWorkspaceUi::addNode(mcp::McpNewNode node) {
    Promise<std::int64_t> promise;
    onNextTurn(promise, [this, promise, node](QWidget&, CollectionBloc& tree) {
        // The answer is this insertion's own: its callbacks, or the time limit.
        auto limit = std::make_shared<std::unique_ptr<Timer>>();
        // The reset waits for a later turn because release is called from inside the timer's own
        // callback, and destroying the timer there would destroy the closure still running. It
        // also breaks a ring: the callback holds `limit`, which holds the timer.
        auto release = [limit] { postToEventLoop([limit] { limit->reset(); }); };
        *limit = timers_.startSingleShot(kTreeAnswerLimit, [promise, release] {
            promise.reject(std::runtime_error("The collection tree did not answer within 30 seconds."));
            release();
        });
        tree.add(AddNodeEvent{.name = node.name,
                              .nodeType = node.type,
                              .parentId = node.parentId,
                              .workspaceId = node.workspaceId,
                              .requestData = node.request,
                              .onCreated =
                                  [promise, release](std::int64_t id) {
                                      promise.resolve(id);
                                      release();
                                  },
                              .onFailed =
                                  [promise, release](const std::string& message) {
                                      promise.reject(std::runtime_error(message));
                                      release();
                                  }});
    });
    return promise.future();
}

// The future is fulfilled once the event has been handed to the tree, so fulfilment is no sign
// that the new name was stored.
Future<void> WindowWorkspaceUi::renameNode(std::int64_t nodeId, std::string name) {
    Promise<void> promise;
    onNextTurn(promise, [promise, nodeId, name](QWidget&, CollectionBloc& tree) {
        tree.add(RenameNode{.nodeId = nodeId, .newName = name});
        promise.resolve();
    });
    return promise.future();
}

// Settles as renameNode does, on handing the event over.
Future<void> WindowWorkspaceUi::refreshRequestMethod(std::int64_t nodeId, std::string method, RequestData request) {
    Promise<void> promise;
    onNextTurn(promise, [promise, nodeId, method, request](QWidget&, CollectionBloc& tree) {
        tree.add(UpdateNodeRequestMethod{.nodeId = nodeId, .method = method, .requestData = request});
        promise.resolve();
    });
    return promise.future();
}

Future<bool> WindowWorkspaceUi::confirmDeletion(std::string title, std::string message, std::int64_t nodeId) {
    Promise<bool> promise;
    onNextTurn(promise, [this, promise, title, message, nodeId](QWidget& window, CollectionBloc& tree) {
        // The dialog runs its own event loop, so the tree's holder can be destroyed while the
        // question is open. The QPointer is then null and the deletion is reported as failed.
        QPointer<CollectionBloc> holder(&tree);
        promise.resolve(askDeletion(window, title, message, [holder, nodeId](std::function<void(bool)> done) {
            if (!holder) return done(false);
            holder->add(DeleteNode{.nodeId = nodeId, .onDone = std::move(done)});
        }));
    });
    return promise.future();
}

// Takes a published state as the answer, since these events carry no callback of their own. For a
// create the result is the new environment's id; for the other kinds it is whatever
// newEnvironmentId the loaded list carries, which may be empty.
Future<std::optional<std::int64_t>> WindowWorkspaceUi::changeEnvironments(mcp::McpEnvironmentChange change) {
    using Kind = mcp::McpEnvironmentChange::Kind;
    Promise<std::optional<std::int64_t>> promise;
    onNextTurn(promise, [this, promise, change](QWidget&, CollectionBloc&) {
        auto* holder = environments_ ? environments_() : nullptr;
        if (!holder) throw mcp::McpUiContextLost();
        // The first loaded list after the event answers, whichever change caused it.
        struct Wait {
            Subscription listening;
            std::unique_ptr<Timer> limit;
        };
        auto wait = std::make_shared<Wait>();
        // Replacing the whole Wait ends the listening and the time limit together. It is put off
        // to a later turn because release runs inside one of the callbacks that Wait owns.
        auto release = [wait] { postToEventLoop([wait] { *wait = Wait{}; }); };
        wait->limit = timers_.startSingleShot(kTreeAnswerLimit, [promise, release] {
            promise.reject(std::runtime_error("The environments did not answer within 30 seconds."));
            release();
        });
        // A create waits for the list that names what it made; a refusal ends the wait with its message.
        const bool creating = change.kind == Kind::create;
        // Listening starts before the event is added below, so a state published during add() is
        // not missed.
        wait->listening = holder->listen([promise, release, creating](const EnvironmentListState& state) {
            if (const auto* refused = std::get_if<EnvironmentOperationErrorState>(&state)) {
                promise.reject(std::runtime_error(refused->message));
                release();
                return;
            }
            const auto* loaded = std::get_if<LoadEnvironment>(&state);
            // A create passes over a loaded list without a new id, such as one from a refresh
            // already under way, and goes on waiting for the id, a refusal or the time limit.
            if (!loaded || (creating && !loaded->newEnvironmentId)) return;
            promise.resolve(loaded->newEnvironmentId);
            release();
        });
        switch (change.kind) {
            case Kind::setActive:
                // The optional id is passed on as it is, so an absent one stays absent; rename and
                // remove need a number and send 0 in its place.
                holder->add(
                    SetActiveEnvironment{.workspaceId = change.workspaceId, .environmentId = change.environmentId});
                break;
            case Kind::create:
                holder->add(
                    AddNewEnvironment{.workspaceId = change.workspaceId, .name = change.name, .fromDialog = false});
                break;
            case Kind::rename:
                holder->add(
                    RenameEnvironment{.environmentId = change.environmentId.value_or(0), .newName = change.name});
                break;
            case Kind::remove:
                holder->add(DeleteEnvironment{.environmentId = change.environmentId.value_or(0)});
                break;
        }
    });
    return promise.future();
}

Future<bool> WindowWorkspaceUi::confirmDeletionWith(std::string title, std::string message,
                                                    std::function<Future<void>()> step) {
    Promise<bool> promise;
    onNextTurn(promise, [this, promise, title, message, step](QWidget& window, CollectionBloc&) {
        promise.resolve(askDeletion(window, title, message, [step](std::function<void(bool)> done) {
            // The step's outcome is folded into one bool for the dialog. The exception is dropped
            // here, so its message does not reach the caller.
            step().then([done] { done(true); }).onError([done](std::exception_ptr) { done(false); });
        }));
    });
    return promise.future();
}

bool WindowWorkspaceUi::askDeletion(QWidget& window, const std::string& title, const std::string& message,
                                    std::function<void(std::function<void(bool)>)> action) {
    ModalDialog<AsyncDeletionDialog> dialog(QString::fromStdString(common::withControlsShown(title)),
                                            QString::fromStdString(common::withControlsShown(message, true)),
                                            QStringLiteral("Delete"), std::move(action), &window);
    QPointer<AsyncDeletionDialog> open(dialog.get());
    // A deletion already under way is left to finish.
    const auto limit = timers_.startSingleShot(kDeletionAnswerLimit, [open] {
        if (open && !open->isDeleting() && !open->answer()) open->closeWith(false);
    });
    dialog.exec();
    // A dialog that no longer exists, or that closed without an answer, counts as not deleted.
    return dialog && dialog->answer().value_or(false);
}

// Only the window is needed to begin. The tree and environment holders are looked up in their own
// steps, so a missing one skips just that step.
void WindowWorkspaceUi::refreshAfterImport(std::int64_t workspaceId, bool tree, bool environments) {
    postToEventLoop([this, workspaceId, tree, environments] {
        QPointer<QWidget> window = window_ ? window_() : nullptr;
        if (!window) return;
        // Each step on its own: one that fails leaves the others to run.
        const auto attempt = [](auto step) {
            try {
                step();
            } catch (...) {
            }
        };
        // Runs whatever the two flags say.
        attempt([&] {
            if (followUps_.startSync) followUps_.startSync(workspaceId);
        });
        if (tree) {
            // Stale resolutions are dropped before the tree is refreshed, so that the refresh does
            // not meet them.
            attempt([&] {
                if (followUps_.forgetResolvedSettings) followUps_.forgetResolvedSettings();
            });
            attempt([&] {
                if (auto* holder = tree_ ? tree_() : nullptr) holder->add(RefreshTreeSilently{});
            });
        }
        if (environments) {
            attempt([&] {
                if (followUps_.syncEnvironments) followUps_.syncEnvironments(workspaceId);
            });
            // The list on screen shows what the import wrote, also when there is no cloud to sync with.
            attempt([&] {
                if (auto* holder = environments_ ? environments_() : nullptr)
                    holder->add(GetEnvironments{.workspaceId = workspaceId, .forceRefresh = true});
            });
        }
    });
}

}  // namespace tolvo
