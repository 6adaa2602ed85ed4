#pragma once

#include <QObject>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/event_loop.h"
#include "core/future.h"

namespace tolvo {

// The detail of an error state: the exception's own text, or a general sentence for anything
// that is not an exception.
std::string errorDetail(std::exception_ptr failure);

// "<operation>: <detail>", the message of an error state.
std::string errorMessage(std::string_view operation, std::exception_ptr failure);

// The untyped half of every state holder, so that widgets can connect to it with Qt.
class BlocBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // After each emitted state; `state()` of the holder has it.
    void changed();

protected:
    // A handler or a continuation that threw: logged, never let into Qt's loop.
    static void reportUnhandled(const char* holder, std::exception_ptr failure);
};

// A state holder: events in, immutable states out.
//
//   class CounterBloc : public Bloc<CounterBloc, CounterEvent, CounterState> {
//       friend Bloc;
//       void on(const Increment&);   // one handler per alternative of CounterEvent
//       void on(const Reset&);
//   };
//
// - `add` always queues: the event is handled on the UI event loop after the call returns, in the
//   order added. An alternative of Event without an `on` overload does not compile.
// - `emitState` drops a state equal to the current one (operator==, or a static `sameState` of the
//   holder where its states compare otherwise).
// - Blocking work (database, network, scripts, child processes) goes through `work`; its result or
//   its failure comes back on the UI loop, and nothing comes back to a holder that is gone. `follow`
//   does the same for a future that another service hands back.
// - Handlers of different events overlap while their work runs, unless the holder calls
//   `handleOneAtATime()`: then an event waits until the work that the one before it started (and
//   the work that work started in turn) has delivered.
template <class Derived, class Event, class State>
class Bloc : public BlocBase {
public:
    using EventType = Event;
    using StateType = State;

    const State& state() const { return state_; }

    void add(Event event) {
        ++queued_;
        whileAlive([this, event = std::move(event)]() mutable {
            --queued_;
            arrive(std::move(event));
        });
    }

    // No event is queued or waiting and no work is under way (tests wait for this).
    bool idle() const { return queued_.load() == 0 && inFlight_ == 0 && waiting_.empty(); }

    // `listener` sees every state emitted from now on, at the moment it is emitted.
    [[nodiscard]] Subscription listen(std::function<void(const State&)> listener) {
        auto id = nextListener_++;
        listeners_->emplace_back(id, std::move(listener));
        std::weak_ptr<Listeners> weak = listeners_;
        return Subscription([weak, id] {
            if (auto list = weak.lock()) std::erase_if(*list, [id](const auto& entry) { return entry.first == id; });
        });
    }

protected:
    explicit Bloc(State initial, QObject* parent = nullptr) : BlocBase(parent), state_(std::move(initial)) {}

    static bool sameState(const State& a, const State& b) { return a == b; }

    void handleOneAtATime() { oneAtATime_ = true; }

    void emitState(State next) {
        if (Derived::sameState(state_, next)) return;
        state_ = std::move(next);
        // A listener may cancel itself or others while we go through the list.
        const auto snapshot = *listeners_;
        for (const auto& [id, listener] : snapshot) {
            if (std::ranges::any_of(*listeners_, [id](const auto& entry) { return entry.first == id; }))
                listener(state_);
        }
        emit changed();
    }

    // Runs `job` on a worker. Then, on the UI loop and only while this holder lives, `onValue` gets
    // what `job` returned (nothing for a void job) or `onError` the exception it threw.
    template <class Job, class OnValue, class OnError>
    void work(Job job, OnValue onValue, OnError onError) {
        using R = std::invoke_result_t<Job&>;
        using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
        ++inFlight_;
        // The worker never touches the holder: it only posts back, and the post checks on the UI
        // loop whether the holder still lives.
        startOnThreadPool([this, alive = std::weak_ptr<const bool>(alive_), job = std::move(job),
                           onValue = std::move(onValue), onError = std::move(onError)]() mutable {
            auto value = std::make_shared<std::optional<Stored>>();
            std::exception_ptr failure;
            try {
                if constexpr (std::is_void_v<R>) {
                    job();
                    value->emplace();
                } else {
                    value->emplace(job());
                }
            } catch (...) {
                failure = std::current_exception();
            }
            postToEventLoop(
                [this, alive, value, failure, onValue = std::move(onValue), onError = std::move(onError)]() mutable {
                    if (alive.expired()) return;
                    guarded([&] {
                        if (failure) return onError(failure);
                        if constexpr (std::is_void_v<R>)
                            onValue();
                        else
                            onValue(std::move(**value));
                    });
                    settled();
                });
        });
    }

    // `onValue` gets the value of `future` on the UI loop, while this holder lives. A future that
    // fails instead (or is cancelled) settles the holder's queue too; its error is reported.
    template <class T, class OnValue>
    void follow(const Future<T>& future, OnValue onValue) {
        ++inFlight_;
        const std::weak_ptr<const bool> alive = alive_;
        future
            .then([this, alive, onValue = std::move(onValue)](const auto&... value) mutable {
                if (alive.expired()) return;
                guarded([&] { onValue(value...); });
                settled();
            })
            .onError([this, alive](std::exception_ptr failure) {
                if (alive.expired()) return;
                if (!isFutureCancelled(failure)) reportUnhandled(typeid(Derived).name(), failure);
                settled();
            });
    }

private:
    // Runs `task` on the UI loop unless this holder is destroyed first. The token is only checked
    // on the UI loop, where the holder is destroyed too.
    template <class Task>
    void whileAlive(Task task) const {
        postToEventLoop([alive = std::weak_ptr<const bool>(alive_), task = std::move(task)]() mutable {
            if (!alive.expired()) task();
        });
    }

    using Listeners = std::vector<std::pair<std::uint64_t, std::function<void(const State&)>>>;

    // Events are passed on, never copied: a request's event is large.
    void arrive(Event&& event) {
        if (oneAtATime_ && (inFlight_ > 0 || !waiting_.empty())) {
            waiting_.push_back(std::move(event));
            return;
        }
        dispatch(std::move(event));
    }

    void settled() {
        --inFlight_;
        while (oneAtATime_ && inFlight_ == 0 && !waiting_.empty()) {
            auto next = std::move(waiting_.front());
            waiting_.pop_front();
            dispatch(std::move(next));
        }
    }

    void dispatch(Event&& event) {
        guarded([&] { std::visit([this](auto& e) { static_cast<Derived*>(this)->on(std::as_const(e)); }, event); });
    }

    template <class F>
    void guarded(F&& f) {
        try {
            f();
        } catch (...) {
            reportUnhandled(typeid(Derived).name(), std::current_exception());
        }
    }

    State state_;
    std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
    std::uint64_t nextListener_ = 0;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    std::atomic<int> queued_ = 0;
    bool oneAtATime_ = false;
    int inFlight_ = 0;
    std::deque<Event> waiting_;
};

}  // namespace tolvo
