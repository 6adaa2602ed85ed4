#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/event_loop.h"

namespace tolvo {

template <class T>
class Future;
template <class T>
class Promise;

namespace detail {

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct IsFuture : std::false_type {};
template <class T>
struct IsFuture<Future<T>> : std::true_type {};

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

struct Continuation {
    std::function<void()> run;
    QPointer<QObject> context;
    bool hasContext = false;

    // Moves the work to the event loop, so that what it holds is released there.
    void post() && {
        if (hasContext && context.isNull()) return;
        postToEventLoop(std::move(run), hasContext ? context.data() : nullptr);
    }
};

template <class T>
struct FutureState {
    std::mutex mutex;
    std::condition_variable readyChanged;
    std::optional<Stored<T>> value;
    std::vector<Continuation> continuations;

    bool resolve(Stored<T> v) {
        std::vector<Continuation> toRun;
        {
            std::lock_guard lock(mutex);
            if (value) return false;
            value.emplace(std::move(v));
            toRun.swap(continuations);
        }
        readyChanged.notify_all();
        for (auto& c : toRun) std::move(c).post();
        return true;
    }

    void addContinuation(Continuation c) {
        {
            std::lock_guard lock(mutex);
            if (!value) {
                continuations.push_back(std::move(c));
                return;
            }
        }
        std::move(c).post();
    }
};

}  // namespace detail

// The value of work that finishes later. Continuations added with `then` run
// on the UI event loop, always after the call that added them has returned,
// even when the value is already there. Values are shared: `value()` and the
// continuations see the same object.
template <class T>
class Future {
public:
    using ValueType = T;

    Future() = default;

    bool isValid() const { return state_ != nullptr; }
    bool isReady() const {
        std::lock_guard lock(state_->mutex);
        return state_->value.has_value();
    }

    // The value; only once `isReady()`.
    const detail::Stored<T>& value() const { return *state_->value; }

    // Runs `f` with the value (or with nothing for Future<void>) on the event
    // loop and gives a future of what it returns; a returned Future is
    // flattened. With `context`, nothing runs once `context` is destroyed, and
    // the returned future then never becomes ready.
    template <class F>
    auto then(F f) const {
        return then(nullptr, std::move(f));
    }

    template <class F>
    auto then(QObject* context, F f) const {
        using R = decltype(invoke(f, std::declval<const detail::Stored<T>&>()));
        if constexpr (detail::IsFuture<R>::value) {
            using U = typename R::ValueType;
            Promise<U> next;
            add(context, [state = state_, f = std::move(f), next]() mutable {
                invoke(f, *state->value).then([next](const auto&... v) mutable { next.resolve(v...); });
            });
            return next.future();
        } else {
            Promise<R> next;
            add(context, [state = state_, f = std::move(f), next]() mutable {
                if constexpr (std::is_void_v<R>) {
                    invoke(f, *state->value);
                    next.resolve();
                } else {
                    next.resolve(invoke(f, *state->value));
                }
            });
            return next.future();
        }
    }

    // Blocks until the value is there. On the event loop thread it keeps the
    // loop running meanwhile (start-up, shutdown and tests); elsewhere it waits.
    const detail::Stored<T>& wait() const {
        if (onEventLoopThread()) {
            auto done = std::make_shared<std::atomic<bool>>(false);
            add(nullptr, [done] { done->store(true); });
            runEventLoopUntil([done] { return done->load(); });
        } else {
            std::unique_lock lock(state_->mutex);
            state_->readyChanged.wait(lock, [this] { return state_->value.has_value(); });
        }
        return *state_->value;
    }

private:
    friend class Promise<T>;
    explicit Future(std::shared_ptr<detail::FutureState<T>> state) : state_(std::move(state)) {}

    template <class F, class V>
    static decltype(auto) invoke(F& f, const V& v) {
        if constexpr (std::is_void_v<T>) {
            return f();
        } else {
            return f(v);
        }
    }

    void add(QObject* context, std::function<void()> run) const {
        state_->addContinuation(detail::Continuation{std::move(run), QPointer<QObject>(context), context != nullptr});
    }

    std::shared_ptr<detail::FutureState<T>> state_;
};

// The writing side of a Future. Copies share one state; the first resolve wins.
template <class T>
class Promise {
public:
    Promise() : state_(std::make_shared<detail::FutureState<T>>()) {}

    Future<T> future() const { return Future<T>(state_); }

    template <class... V>
    bool resolve(V&&... v) const {
        if constexpr (std::is_void_v<T>) {
            static_assert(sizeof...(V) == 0 || (std::is_same_v<std::decay_t<V>, std::monostate> && ...));
            return state_->resolve(std::monostate{});
        } else {
            return state_->resolve(T(std::forward<V>(v)...));
        }
    }

private:
    std::shared_ptr<detail::FutureState<T>> state_;
};

template <class T>
Future<std::decay_t<T>> makeReadyFuture(T&& value) {
    Promise<std::decay_t<T>> p;
    p.resolve(std::forward<T>(value));
    return p.future();
}

inline Future<void> makeReadyFuture() {
    Promise<void> p;
    p.resolve();
    return p.future();
}

// Runs `f` on a background worker and resolves with its result. When `f`
// returns a Result and throws, the future resolves with an "exception" error.
template <class F>
auto runInBackground(F f) -> Future<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    Promise<R> p;
    auto fn = std::make_shared<F>(std::move(f));
    startOnThreadPool([p, fn] {
        if constexpr (std::is_void_v<R>) {
            (*fn)();
            p.resolve();
        } else if constexpr (detail::IsResult<R>::value) {
            try {
                p.resolve((*fn)());
            } catch (const std::exception& e) {
                p.resolve(R(fail("exception", e.what())));
            }
        } else {
            p.resolve((*fn)());
        }
    });
    return p.future();
}

}  // namespace tolvo
