#include "internal/cmd/signal_cancel.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace tolvo::cli::cmd {

namespace {

std::atomic<int> gWakeFd{-1};
struct sigaction gOldInt {};
struct sigaction gOldTerm {};

std::atomic<int> gSignals{0};

// The first request stops the run; a second one ends the process at once, as the signal does
// by default (a run whose end hangs, a report that cannot be written).
void onSignal(int number) {
    if (gSignals.fetch_add(1) > 0) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(number, &fallback, nullptr);
        ::raise(number);
        return;
    }
    const int fd = gWakeFd.load();
    if (fd >= 0) {
        const char c = 's';
        [[maybe_unused]] const auto n = ::write(fd, &c, 1);
    }
}

}  // namespace

SignalCancel::SignalCancel(runner::RunContext& ctx) : ctx_(ctx) {
    if (::pipe2(pipe_, O_CLOEXEC) != 0) return;
    gWakeFd = pipe_[1];
    gSignals = 0;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &gOldInt);
    ::sigaction(SIGTERM, &sa, &gOldTerm);
    watcher_ = std::thread([this] {
        char c = 0;
        while (::read(pipe_[0], &c, 1) == 1) {
            if (c != 's') return;  // 'q': the run is over
            ctx_.cancel();
        }
    });
}

SignalCancel::~SignalCancel() {
    if (pipe_[1] < 0) return;
    ::sigaction(SIGINT, &gOldInt, nullptr);
    ::sigaction(SIGTERM, &gOldTerm, nullptr);
    gWakeFd = -1;
    const char q = 'q';
    [[maybe_unused]] const auto n = ::write(pipe_[1], &q, 1);
    watcher_.join();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

}  // namespace tolvo::cli::cmd
