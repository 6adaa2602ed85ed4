/*
 * Chains tasks through signals: the tail signal belongs to the task queued last, and a newcomer
 * hangs its start on the signal before it. When a task calls `done`, its signal is marked, the
 * tail is cleared if nothing was queued behind, and the successor goes to the event loop.
 */
#include "services/runner/runner_execution_queue.h"

#include <vector>

#include "core/event_loop.h"
#include "core/logging/app_logger.h"

namespace tolvo {

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger().scoped("runner", "RunnerExecutionQueue");
    return logger;
}

RunnerExecutionQueue* installed = nullptr;

}  // namespace

struct RunnerExecutionQueue::Signal {
    bool done = false;
    std::function<void()> next;
};

RunnerExecutionQueue& RunnerExecutionQueue::instance() {
    static RunnerExecutionQueue own;
    return installed ? *installed : own;
}

void RunnerExecutionQueue::install(RunnerExecutionQueue* queue) {
    // The pointer is not owned; null makes `instance` fall back to its own queue.
    installed = queue;
}

void RunnerExecutionQueue::enqueue(std::string label, Task task) {
    auto predecessor = tail_;
    auto mine = std::make_shared<Signal>();
    tail_ = mine;
    auto run = [this, label, task = std::move(task), mine]() {
        log().info("Starting execution", {.metadata = LogMetadata{{"name", label}, {"pending", pending_}}});
        auto finished = std::make_shared<bool>(false);
        task([this, label, mine, finished] {
            if (*finished) return;
            *finished = true;
            mine->done = true;
            // A later `enqueue` has already replaced the tail, and then the queue must stay busy
            // for that task.
            if (tail_ == mine) tail_.reset();
            log().info("Finished execution", {.metadata = LogMetadata{{"name", label}}});
            // The next task starts on a later turn, never inside the call of the one before.
            if (auto next = std::move(mine->next)) postToEventLoop(std::move(next));
        });
    };
    if (!predecessor || predecessor->done) return run();
    ++pending_;
    log().debug("Queued (waiting on predecessor)", {.metadata = LogMetadata{{"name", label}, {"pending", pending_}}});
    // `pending_` counts waiting tasks, not the running one, so it drops just before the start.
    predecessor->next = [this, run = std::move(run)] {
        --pending_;
        run();
    };
}

}  // namespace tolvo
