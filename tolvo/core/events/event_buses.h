#pragma once

#include <functional>

#include "core/broadcast_channel.h"
#include "core/events/collection_event.h"
#include "core/events/environment_events.h"

namespace tolvo {

// Process-wide broadcast buses of change notices. Delivery happens on the UI
// event loop after the emitting call has returned; nothing is replayed for
// later listeners. (`emit` is a Qt keyword, hence `emitEvent`.)
class CollectionEventBus {
public:
    static CollectionEventBus& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(CollectionEventBus* object);

    // Never throws: a failure is logged and the emitter carries on.
    void emitEvent(CollectionEvent event);

    [[nodiscard]] Subscription listen(std::function<void(const CollectionEvent&)> listener);

    // Only the events of kind T, typed as T.
    template <class T>
    [[nodiscard]] Subscription listenTo(std::function<void(const T&)> listener) {
        return listen([listener = std::move(listener)](const CollectionEvent& event) {
            if (const T* e = std::get_if<T>(&event)) listener(*e);
        });
    }

private:
    BroadcastChannel<CollectionEvent> channel_;
};

// A bus of one event type: `emitEvent` and `listen`, nothing else.
template <class Event>
class TypedEventBus {
public:
    void emitEvent(Event event) { channel_.publish(std::move(event)); }
    [[nodiscard]] Subscription listen(std::function<void(const Event&)> listener) {
        return channel_.subscribe(std::move(listener));
    }

private:
    BroadcastChannel<Event> channel_;
};

class EnvironmentEventBus : public TypedEventBus<EnvironmentEvent> {
public:
    static EnvironmentEventBus& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(EnvironmentEventBus* object);
};

class HistoryEventBus : public TypedEventBus<HistoryEvent> {
public:
    static HistoryEventBus& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(HistoryEventBus* object);
};

class EntityRefreshEventBus {
public:
    static EntityRefreshEventBus& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(EntityRefreshEventBus* object);
    void notifyEnvironmentsRefreshed() { channel_.publish(EntityTypeEnum::environments); }
    void notifyOrganizationsRefreshed() { channel_.publish(EntityTypeEnum::organizations); }
    [[nodiscard]] Subscription listen(std::function<void(const EntityTypeEnum&)> listener) {
        return channel_.subscribe(std::move(listener));
    }

private:
    BroadcastChannel<EntityTypeEnum> channel_;
};

}  // namespace tolvo
