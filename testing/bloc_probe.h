#pragma once

#include <functional>
#include <variant>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/event_loop.h"
#include "testing/event_loop_wait.h"

namespace tolvo::testing {

// Records every state a holder emits, from its construction on, and runs the event loop until an
// expected state arrives.
template <class B>
class BlocProbe {
public:
    using State = typename B::StateType;

    explicit BlocProbe(B& bloc)
        : bloc_(bloc), subscription_(bloc.listen([this](const State& s) { states_.push_back(s); })) {}

    const std::vector<State>& states() const { return states_; }
    const State& last() const { return bloc_.state(); }

    // The index of each emitted state's alternative, in order: compares a run of states at a glance.
    std::vector<std::size_t> kinds() const {
        std::vector<std::size_t> out;
        for (const auto& s : states_) out.push_back(s.index());
        return out;
    }

    template <class S>
    bool holds() const {
        return std::holds_alternative<S>(bloc_.state());
    }

    // Runs the loop until `done` holds (a generous real-time limit keeps a broken test from hanging).
    bool waitUntil(const std::function<bool()>& done, int limitMs = 10000) { return runEventLoopUntil(done, limitMs); }

    // Runs the loop until the holder's state is an S; the S, or nullptr when it never came.
    template <class S>
    const S* waitFor(int limitMs = 10000) {
        waitUntil([this] { return holds<S>(); }, limitMs);
        return std::get_if<S>(&bloc_.state());
    }

    // Runs the loop until the holder has handled every event and its work has delivered, and the
    // notices that this posted in turn went out.
    bool settle(int limitMs = 10000) {
        const bool done = waitUntil([this] { return bloc_.idle(); }, limitMs);
        drainEvents();
        return done && bloc_.idle();
    }

    // Runs the loop until `n` states were emitted in all.
    bool waitForCount(std::size_t n, int limitMs = 10000) {
        return waitUntil([this, n] { return states_.size() >= n; }, limitMs);
    }

private:
    B& bloc_;
    std::vector<State> states_;
    Subscription subscription_;
};

}  // namespace tolvo::testing
