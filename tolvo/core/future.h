#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <concepts>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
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

// The error of a future whose work will never run: the object its continuation was bound to
// was destroyed first, or the future it waited on went away unresolved.
class FutureCancelled : public std::runtime_error {
public:
    FutureCancelled() : std::runtime_error("cancelled") {}
};

bool isFutureCancelled(const std::exception_ptr& error);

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

// Logs an error that no one took from its future before the future went away, so that a
// failed continuation nobody waits on is not lost without a trace.
void reportUnhandledFutureError(const std::exception_ptr& error);

struct Continuation {
    std::function<void()> run;
    QPointer<QObject> context;
    bool hasContext = false;

    // Moves the work to the event loop, so that what it holds is released there. Work whose
    // context is gone by then is dropped, which cancels the future it would have resolved. Only
    // the loop looks at the context: a worker that settles the future could find it alive and
    // have the loop delete it before its post reaches the object.
    void post() && {
        if (hasContext)
            postToEventLoopWhileAlive(std::move(context), std::move(run));
        else
            postToEventLoop(std::move(run));
    }
};

template <class T>
struct FutureState {
    std::mutex mutex;
    std::condition_variable readyChanged;
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    bool errorTaken = false;
    std::vector<Continuation> continuations;

    FutureState() = default;
    FutureState(const FutureState&) = delete;
    FutureState& operator=(const FutureState&) = delete;
    ~FutureState() {
        if (error && !errorTaken && !isFutureCancelled(error)) reportUnhandledFutureError(error);
    }

    bool ready() const { return value.has_value() || error != nullptr; }

    bool resolve(Stored<T> v) {
        return settle([&] { value.emplace(std::move(v)); });
    }
    bool reject(std::exception_ptr e) {
        return settle([&] { error = std::move(e); });
    }

    void addContinuation(Continuation c) {
        {
            std::lock_guard lock(mutex);
            errorTaken = true;  // the continuation passes the error on
            if (!ready()) {
                continuations.push_back(std::move(c));
                return;
            }
        }
        std::move(c).post();
    }

    std::exception_ptr takeError() {
        std::lock_guard lock(mutex);
        errorTaken = true;
        return error;
    }

private:
    template <class Store>
    bool settle(Store store) {
        std::vector<Continuation> toRun;
        {
            std::lock_guard lock(mutex);
            if (ready()) return false;
            store();
            toRun.swap(continuations);
        }
        readyChanged.notify_all();
        for (auto& c : toRun) std::move(c).post();
        return true;
    }
};

// Cancels `promise` when the last copy of the continuation holding it is destroyed without
// having run (its context died first, or the future it waited on was dropped unresolved).
template <class U>
struct CancelUnlessRun {
    Promise<U> promise;
    std::atomic<bool> ran{false};
    explicit CancelUnlessRun(Promise<U> p) : promise(std::move(p)) {}
    CancelUnlessRun(const CancelUnlessRun&) = delete;
    CancelUnlessRun& operator=(const CancelUnlessRun&) = delete;
    ~CancelUnlessRun() {
        if (!ran.load()) promise.cancel();
    }
};

// The writing end shared by the copies of one Promise. When the last copy goes away unsettled,
// nothing can settle the future any more: it is cancelled, so that continuations waiting on it
// finish (and release the state they hold) instead of waiting forever.
template <class T>
struct PromiseLink {
    std::shared_ptr<FutureState<T>> state = std::make_shared<FutureState<T>>();
    PromiseLink() = default;
    PromiseLink(const PromiseLink&) = delete;
    PromiseLink& operator=(const PromiseLink&) = delete;
    ~PromiseLink() { state->reject(std::make_exception_ptr(FutureCancelled())); }
};

}  // namespace detail

// The value of work that finishes later, or the error it failed with. Continuations added
// with `then` and `onError` run on the UI event loop, always after the call that added them
// has returned, even when the outcome is already there. Values are shared: `value()` and the
// continuations see the same object.
//
// Errors travel down a chain: `then` skips its function when the future failed and passes the
// error on, and an exception thrown by the function fails the future `then` returned; `onError`
// is where a chain handles it. A continuation bound to a context that is destroyed before it
// runs fails its future with FutureCancelled, so whatever waits on that future still finishes.
// An error that nothing took before its future went away is logged.
template <class T>
class Future {
public:
    using ValueType = T;

    Future() = default;

    bool isValid() const { return state_ != nullptr; }
    // A value or an error is there.
    bool isReady() const {
        std::lock_guard lock(state_->mutex);
        return state_->ready();
    }
    bool hasValue() const {
        std::lock_guard lock(state_->mutex);
        return state_->value.has_value();
    }
    bool hasError() const {
        std::lock_guard lock(state_->mutex);
        return state_->error != nullptr;
    }
    bool isCancelled() const {
        std::lock_guard lock(state_->mutex);
        return isFutureCancelled(state_->error);
    }
    // The error the work failed with; null while pending or after a value.
    std::exception_ptr error() const { return state_->takeError(); }

    // The value; only once `isReady()`. Rethrows the error of a failed future.
    const detail::Stored<T>& value() const {
        if (auto e = error()) std::rethrow_exception(e);
        return *state_->value;
    }

    // Runs `f` with the value (or with nothing for Future<void>) on the event loop and gives a
    // future of what it returns; a returned Future is flattened. With `context`, `f` does not
    // run once `context` is destroyed, and the returned future is then cancelled.
    template <class F>
    auto then(F f) const {
        return then(nullptr, std::move(f));
    }

    template <class F>
    auto then(QObject* context, F f) const {
        using R = std::decay_t<decltype(invoke(f, std::declval<const detail::Stored<T>&>()))>;
        using U = typename FlattenedValue<R>::type;
        Promise<U> next;
        auto guard = std::make_shared<detail::CancelUnlessRun<U>>(next);
        add(context, [state = state_, f = std::move(f), guard]() mutable {
            guard->ran.store(true);
            const Promise<U>& out = guard->promise;
            if (state->error) {
                out.reject(state->error);
                return;
            }
            settleWith(out, [&]() -> decltype(auto) { return invoke(f, *state->value); });
        });
        return next.future();
    }

    // Runs `f` with the error of a failed future on the event loop; `f` answers with a value
    // in its place (nothing for Future<void>), a Future of one, or throws to fail in turn. A
    // value passes through untouched. With `context`, as for `then`.
    template <class F>
    Future<T> onError(F f) const {
        return onError(nullptr, std::move(f));
    }

    template <class F>
    Future<T> onError(QObject* context, F f) const {
        using R = std::decay_t<std::invoke_result_t<F&, std::exception_ptr&>>;
        static_assert(std::is_same_v<R, T> || std::is_same_v<R, Future<T>>,
                      "an error handler answers with the future's own value type, or a Future of it");
        Promise<T> next;
        auto guard = std::make_shared<detail::CancelUnlessRun<T>>(next);
        add(context, [state = state_, f = std::move(f), guard]() mutable {
            guard->ran.store(true);
            const Promise<T>& out = guard->promise;
            if (!state->error) {
                out.resolve(*state->value);
                return;
            }
            settleWith(out, [&]() -> decltype(auto) { return f(state->error); });
        });
        return next.future();
    }

    // Blocks until the outcome is there, then answers as `value()` does. On the event loop
    // thread it keeps the loop running meanwhile (start-up, shutdown and tests); elsewhere it
    // waits.
    const detail::Stored<T>& wait() const {
        if (onEventLoopThread()) {
            auto done = std::make_shared<std::atomic<bool>>(false);
            add(nullptr, [done] { done->store(true); });
            runEventLoopUntil([done] { return done->load(); });
        } else {
            std::unique_lock lock(state_->mutex);
            state_->readyChanged.wait(lock, [this] { return state_->ready(); });
        }
        return value();
    }

private:
    friend class Promise<T>;
    template <class>
    friend class Future;
    explicit Future(std::shared_ptr<detail::FutureState<T>> state) : state_(std::move(state)) {}

    template <class R>
    struct FlattenedValue {
        using type = R;
    };
    template <class V>
    struct FlattenedValue<Future<V>> {
        using type = V;
    };

    template <class F, class V>
    static decltype(auto) invoke(F& f, const V& v) {
        if constexpr (std::is_void_v<T>) {
            return f();
        } else {
            return f(v);
        }
    }

    // Resolves `out` with what `produce` returns (waiting for it when it is a Future), or fails
    // it with what `produce` throws.
    template <class U, class Produce>
    static void settleWith(const Promise<U>& out, Produce produce) {
        using R = decltype(produce());
        try {
            if constexpr (detail::IsFuture<std::decay_t<R>>::value) {
                std::decay_t<R> inner = produce();
                inner.forwardTo(out);
            } else if constexpr (std::is_void_v<R>) {
                produce();
                out.resolve();
            } else {
                out.resolve(produce());
            }
        } catch (...) {
            out.reject(std::current_exception());
        }
    }

    // Settles `out` the way this future settles, and cancels it if this one is dropped unsettled.
    void forwardTo(const Promise<T>& out) const {
        auto guard = std::make_shared<detail::CancelUnlessRun<T>>(out);
        add(nullptr, [state = state_, guard] {
            guard->ran.store(true);
            if (state->error) {
                guard->promise.reject(state->error);
            } else {
                guard->promise.resolve(*state->value);
            }
        });
    }

    void add(QObject* context, std::function<void()> run) const {
        state_->addContinuation(detail::Continuation{std::move(run), QPointer<QObject>(context), context != nullptr});
    }

    std::shared_ptr<detail::FutureState<T>> state_;
};

// The writing side of a Future. Copies share one state; the first resolve, reject or cancel
// wins. A future whose every promise went away unsettled is cancelled.
template <class T>
class Promise {
public:
    Promise() : link_(std::make_shared<detail::PromiseLink<T>>()), state_(link_->state) {}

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

    bool reject(std::exception_ptr error) const { return state_->reject(std::move(error)); }
    template <class E>
    requires std::derived_from<std::decay_t<E>, std::exception>
    bool reject(E&& error) const { return reject(std::make_exception_ptr(std::forward<E>(error))); }
    bool cancel() const { return reject(FutureCancelled()); }

private:
    std::shared_ptr<detail::PromiseLink<T>> link_;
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

template <class T>
Future<T> makeFailedFuture(std::exception_ptr error) {
    Promise<T> p;
    p.reject(std::move(error));
    return p.future();
}

// Runs `f` on a background worker and resolves with its result. When `f` returns a Result
// and throws a std::exception, the future resolves with an "exception" error; any other
// throw fails the future.
template <class F>
auto runInBackground(F f) -> Future<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    Promise<R> p;
    auto fn = std::make_shared<F>(std::move(f));
    startOnThreadPool([p, fn] {
        try {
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
        } catch (...) {
            p.reject(std::current_exception());
        }
    });
    return p.future();
}

}  // namespace tolvo
