/*
 * Gives each bus of change notices its process-wide access point and turns collection events into
 * log text. An access point returns the installed bus when there is one, else a fallback built on
 * first use. Each bus owns its channel, so a listener that subscribed on the fallback before the
 * install does not hear what is emitted on the installed one. Install first, then subscribe and
 * emit. Collection events enter through emitEvent and reach those who came in through listen or
 * the typed filter over it.
 */
#include "core/events/event_buses.h"

#include "core/installed_instance.h"
#include "core/logging/collection_logger.h"
#include "core/logging/log_metadata_helpers.h"

namespace tolvo {

namespace {

// An absent id becomes the word null, while an id of 0 still prints as 0.
std::string idOrNull(const std::optional<std::int64_t>& id) {
    return id ? std::to_string(*id) : "null";
}

// One overload for each alternative of CollectionEvent: std::visit needs them all, so a new event
// kind does not compile until it has its text here. Timestamps are left out, and so is the request
// data of a type change. RequestCreated with node 7, parent 3 and name Login gives
// "RequestCreated(nodeId: 7, parentId: 3, requestName: Login)".
struct Describe {
    std::string operator()(const NodeCreated& e) const {
        return "NodeCreated(nodeId: " + std::to_string(e.nodeId) + ", parentId: " + idOrNull(e.parentId) +
               ", type: " + e.type + ")";
    }
    std::string operator()(const NodeRenamed& e) const {
        return "NodeRenamed(nodeId: " + std::to_string(e.nodeId) + ", newName: " + e.newName + ")";
    }
    std::string operator()(const NodeDeleted& e) const {
        return "NodeDeleted(nodeId: " + std::to_string(e.nodeId) + ")";
    }
    std::string operator()(const NodesDeleted& e) const {
        return "NodesDeleted(count: " + std::to_string(e.nodeIds.size()) + ", ids: " + listText(e.nodeIds) +
               ", source: " + e.source.value_or("null") + ")";
    }
    std::string operator()(const NodeSyncDataUpdated& e) const {
        return "NodeSyncDataUpdated(nodeId: " + std::to_string(e.nodeId) + ", nodeType: " + e.nodeType +
               ", source: " + e.source + ")";
    }
    std::string operator()(const NodeAuthChanged& e) const {
        return "NodeAuthChanged(nodeId: " + std::to_string(e.nodeId) + ", nodeType: " + e.nodeType + ")";
    }
    std::string operator()(const NodeVariablesChanged& e) const {
        return "NodeVariablesChanged(nodeId: " + std::to_string(e.nodeId) + ")";
    }
    std::string operator()(const NodeRequestTypeChanged& e) const {
        return "NodeRequestTypeChanged(nodeId: " + std::to_string(e.nodeId) + ", newMethod: " + e.newMethod + ")";
    }
    std::string operator()(const RequestCreated& e) const {
        return "RequestCreated(nodeId: " + std::to_string(e.nodeId) + ", parentId: " + idOrNull(e.parentId) +
               ", requestName: " + e.requestName + ")";
    }
    std::string operator()(const CookieUpdated& e) const {
        return "CookieUpdated(domain: " + e.domain + ", cookieName: " + e.cookieName + ", action: " + e.action +
               ", workspaceId: " + std::to_string(e.workspaceId) + ")";
    }
};

}  // namespace

std::string toString(const CollectionEvent& event) {
    return std::visit(Describe{}, event);
}

CollectionEventBus& CollectionEventBus::instance() {
    if (auto* installed = InstalledInstance<CollectionEventBus>::installed()) return *installed;
    static CollectionEventBus bus;
    return bus;
}

void CollectionEventBus::install(CollectionEventBus* object) {
    InstalledInstance<CollectionEventBus>::install(object);
}

// The event is moved into the channel, so the failure branch logs the error alone and must not
// read the event. The buses built on TypedEventBus have no such catch: there an exception from
// publishing reaches the emitter.
void CollectionEventBus::emitEvent(CollectionEvent event) {
    try {
        channel_.publish(std::move(event));
    } catch (const std::exception& e) {
        CollectionLogger::shared().logEventEmitFailed(LogError(e));
    }
}

// listenTo also ends here: its wrapper is called for every kind of event and passes on just those
// where std::get_if finds the wanted type.
Subscription CollectionEventBus::listen(std::function<void(const CollectionEvent&)> listener) {
    return channel_.subscribe(std::move(listener));
}

EnvironmentEventBus& EnvironmentEventBus::instance() {
    if (auto* installed = InstalledInstance<EnvironmentEventBus>::installed()) return *installed;
    static EnvironmentEventBus bus;
    return bus;
}

void EnvironmentEventBus::install(EnvironmentEventBus* object) {
    InstalledInstance<EnvironmentEventBus>::install(object);
}

HistoryEventBus& HistoryEventBus::instance() {
    if (auto* installed = InstalledInstance<HistoryEventBus>::installed()) return *installed;
    static HistoryEventBus bus;
    return bus;
}

void HistoryEventBus::install(HistoryEventBus* object) {
    InstalledInstance<HistoryEventBus>::install(object);
}

EntityRefreshEventBus& EntityRefreshEventBus::instance() {
    if (auto* installed = InstalledInstance<EntityRefreshEventBus>::installed()) return *installed;
    static EntityRefreshEventBus bus;
    return bus;
}

void EntityRefreshEventBus::install(EntityRefreshEventBus* object) {
    InstalledInstance<EntityRefreshEventBus>::install(object);
}

}  // namespace tolvo
