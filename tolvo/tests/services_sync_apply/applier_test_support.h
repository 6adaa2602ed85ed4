/*
 * Supplies the pulled records, the event log and the fixture that the applier and automatic commit
 * tests build on. The record builders go through the DTOs' own fromJson, so a test states only the
 * fields it cares about. ApplierTest ties one database and clock to the applier, while its
 * recorder listens on the shared event bus. Events are delivered through a queue, so a test reads
 * them with take, which drains it first.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/event_loop.h"
#include "core/events/event_buses.h"
#include "services/sync/sync_entity_format.h"
#include "services/sync_apply/entity_batch_applier.h"
#include "services/sync_apply/pulled_snapshots.h"
#include "tests/repository_collections/collection_test_support.h"

namespace tolvo::testing {

inline Json parsed(const std::string& text) {
    return Json::parse(text);
}

// Pulled records written as the backend's JSON, so tests read like the wire.
inline BatchCollectionDTO collection(std::int64_t id, Json extra = Json::object()) {
    // The timestamp is 1000 plus the id, so record 2 carries 1002; tests expect that number as the
    // row's version.
    Json j = {{"id", id}, {"name", "Collection " + std::to_string(id)}, {"updated_at", 1000 + id}};
    // The extra fields are laid over the defaults, so a test can replace a default as well as add
    // a field.
    j.update(extra);
    return BatchCollectionDTO::fromJson(j);
}
inline BatchFolderDTO folder(std::int64_t id, std::int64_t collectionId, std::optional<std::int64_t> parentFolder = {},
                             Json extra = Json::object()) {
    Json j = {{"id", id},
              {"name", "Folder " + std::to_string(id)},
              {"parent_collection_id", collectionId},
              {"parent_folder_id", parentFolder ? Json(*parentFolder) : Json(nullptr)},
              {"updated_at", 1000 + id}};
    j.update(extra);
    return BatchFolderDTO::fromJson(j);
}
// The parent given here is the collection; a request inside a folder also needs parent_folder_id
// among the extra fields.
inline BatchRequestDTO request(std::int64_t id, std::int64_t parent, Json extra = Json::object()) {
    Json j = {
        {"id", id},        {"name", "Request " + std::to_string(id)}, {"url", "https://api.test/" + std::to_string(id)},
        {"method", "GET"}, {"parent_collection_id", parent},          {"updated_at", 1000 + id}};
    j.update(extra);
    return BatchRequestDTO::fromJson(j);
}
inline BatchDeletedEntityDTO deletion(std::int64_t id, const std::string& type = "request") {
    return {.id = id, .entityType = type, .deletedAt = 5};
}

// Every collection event announced while it lives, as text.
struct EventRecorder {
    std::vector<std::string> events;
    // Declared after events, so the list exists before the listener can run and outlives it on
    // destruction. The listener holds this recorder's address, so the recorder must stay where it
    // was built.
    Subscription subscription = CollectionEventBus::instance().listen([this](const CollectionEvent& e) {
        if (const auto* u = std::get_if<NodeSyncDataUpdated>(&e)) {
            events.push_back("updated " + u->nodeType + " " + std::to_string(u->nodeId) + " " + u->source);
        } else if (const auto* d = std::get_if<NodesDeleted>(&e)) {
            std::string ids;
            for (auto id : d->nodeIds) ids += (ids.empty() ? "" : ",") + std::to_string(id);
            events.push_back("deleted " + ids + " " + d->source.value_or(""));
        }
    });
    std::vector<std::string> take() {
        drainEvents();
        // Taking the events empties the list, so the next call reports only what was announced in
        // between.
        return std::exchange(events, {});
    }
};

// A two-workspace database, a collection repository and an applier over it.
struct ApplierTest : CollectionRepositoryTest {
    int yields = 0;
    // The yield hook merely counts its calls, which lets a test see how often a batch paused.
    EntityBatchApplier applier{fixedWorkspaceDatabase(db), {.clock = &clock, .yield = [this] { ++yields; }}};
    EventRecorder recorder;

    std::optional<db::Node> row(std::int64_t id) { return db->getNodeIncludingDeleted(id); }
    // Being static, it can be called from setters that capture nothing. The returned setter owns
    // copies of the arguments, and leaving out the snapshot writes an empty one.
    static std::function<void(db::NodesCompanion&)> state(std::string status, std::string operation,
                                                          std::optional<std::string> snapshot = {}) {
        return [=](db::NodesCompanion& c) {
            c.syncStatus = status;
            c.pendingSyncOperation = operation;
            c.lastSyncedSnapshot = snapshot;
        };
    }
};

}  // namespace tolvo::testing
