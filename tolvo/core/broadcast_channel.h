#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/event_loop.h"

namespace tolvo {

namespace detail {
// Logs the exception a listener of a broadcast channel threw.
void reportListenerFailure(const std::exception_ptr& error);
}  // namespace detail

// Cancels a listener when destroyed (or on `cancel`). Move-only.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(cancel_, nullptr)) c();
    }
    bool isActive() const { return cancel_ != nullptr; }

private:
    std::function<void()> cancel_;
};

// A broadcast stream of events. `publish` may be called from any thread; each
// event reaches the listeners subscribed at that moment, on the UI event loop,
// after the publishing call has returned, in publish order. A listener
// cancelled before delivery gets nothing more. A listener that throws does
// not keep the event from the others; its exception is logged.
template <class T>
class BroadcastChannel {
public:
    BroadcastChannel() : core_(std::make_shared<Core>()) {}
    BroadcastChannel(const BroadcastChannel&) = delete;
    BroadcastChannel& operator=(const BroadcastChannel&) = delete;

    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> listener) {
        auto entry = std::make_shared<Listener>();
        entry->callback = std::move(listener);
        std::uint64_t id;
        {
            std::lock_guard lock(core_->mutex);
            id = core_->nextId++;
            core_->listeners.emplace(id, entry);
        }
        std::weak_ptr<Core> weak = core_;
        return Subscription([weak, id, entry] {
            entry->active.store(false);
            if (auto core = weak.lock()) {
                std::lock_guard lock(core->mutex);
                core->listeners.erase(id);
            }
        });
    }

    void publish(T event) {
        std::vector<std::shared_ptr<Listener>> targets;
        {
            std::lock_guard lock(core_->mutex);
            for (const auto& [id, l] : core_->listeners) targets.push_back(l);
        }
        if (targets.empty()) return;
        auto shared = std::make_shared<T>(std::move(event));
        postToEventLoop([targets = std::move(targets), shared] {
            for (const auto& l : targets) {
                if (!l->active.load()) continue;
                try {
                    l->callback(*shared);
                } catch (...) {
                    // A failing listener neither reaches the publisher nor stops the others.
                    detail::reportListenerFailure(std::current_exception());
                }
            }
        });
    }

    bool hasListeners() const { return listenerCount() > 0; }
    std::size_t listenerCount() const {
        std::lock_guard lock(core_->mutex);
        return core_->listeners.size();
    }

private:
    struct Listener {
        std::function<void(const T&)> callback;
        std::atomic<bool> active{true};
    };
    struct Core {
        mutable std::mutex mutex;
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, std::shared_ptr<Listener>> listeners;
    };
    std::shared_ptr<Core> core_;
};

}  // namespace tolvo
