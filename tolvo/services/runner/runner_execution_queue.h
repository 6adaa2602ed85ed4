#pragma once

// The one queue of the application through which every collection run starts (the runner
// dialog, schedules, agents), so that runs never overlap: each task starts only after the one
// queued before it has finished, in the order of `enqueue`.

#include <functional>
#include <memory>
#include <string>

namespace tolvo {

class RunnerExecutionQueue {
public:
    // A task gets `done`, which it calls once when it has finished (failed ones too).
    using Task = std::function<void(std::function<void()> done)>;

    // The queue the composition root installed, or one of its own.
    static RunnerExecutionQueue& instance();
    static void install(RunnerExecutionQueue* queue);

    // UI loop only.
    void enqueue(std::string label, Task task);
    int pending() const { return pending_; }
    bool isIdle() const { return !tail_; }

private:
    struct Signal;
    std::shared_ptr<Signal> tail_;
    int pending_ = 0;
};

}  // namespace tolvo
