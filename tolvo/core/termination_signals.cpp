/*
 * Carries a termination signal from its handler to the event loop through a pipe: the handler
 * writes one byte, the notifier wakes, empties the pipe and calls the request.
 */
#include "core/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <csignal>

namespace tolvo {

namespace {

// The handler may only write to a pipe; the event loop reads it.
int wakePipe[2] = {-1, -1};
constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onRequest, QObject* parent) : QObject(parent) {
    // Without blocking, the drain loop below ends once the pipe is empty, and the handler cannot
    // hang on a full one. If the pipe cannot be made, the signals keep the handling they had.
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    if (!onRequest) onRequest = [] { QCoreApplication::quit(); };
    notifier_ = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [onRequest = std::move(onRequest)] {
        char drained[16];
        while (::read(wakePipe[0], drained, sizeof drained) > 0) {
        }
        onRequest();
    });
    struct sigaction action {};
    action.sa_handler = &TerminationSignals::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    // Order matters: the handlers go first so that none writes to a closed pipe, then the
    // notifier, which must not outlive the descriptor it watches.
    for (const int number : kSignals) std::signal(number, SIG_DFL);
    delete notifier_;
    for (int& end : wakePipe) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

void TerminationSignals::onSignal(int number) {
    // A second request while the first is being handled ends the process at once.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
}

}  // namespace tolvo
