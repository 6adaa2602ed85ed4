#pragma once

#include <thread>

#include "internal/runner/runner.h"

namespace tolvo::cli::cmd {

// Cancels a run's context on the first SIGINT or SIGTERM while it exists; a second one ends
// the process at once. The previous handlers come back when it goes.
class SignalCancel {
public:
    explicit SignalCancel(runner::RunContext& ctx);
    ~SignalCancel();
    SignalCancel(const SignalCancel&) = delete;
    SignalCancel& operator=(const SignalCancel&) = delete;

private:
    runner::RunContext& ctx_;
    int pipe_[2] = {-1, -1};
    std::thread watcher_;
};

}  // namespace tolvo::cli::cmd
