#pragma once

#include <gtest/gtest.h>

#include <QThreadPool>

#include "presentation/tree/bloccollection/collection_bloc.h"
#include "services/sync_apply/auto_commit_service.h"
#include "testing/bloc_probe.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"
#include "utils/collection_utils.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {

// The tree state holder over a real encrypted workspace database (workspaces 1 and 2), an
// auto-committing repository, a bus and sync events of its own, and a fake clock for its
// debounces and the tree cache's timers.
struct TreeWorld : TwoWorkspacesTest {
    FakeClock clock;
    TabContentCache tabContent{clock};
    std::shared_ptr<CollectionRepository> repo;
    CollectionEventBus bus;
    BroadcastChannel<SyncCoordinatorEvent> sync;
    std::unique_ptr<CollectionBloc> bloc;
    std::unique_ptr<BlocProbe<CollectionBloc>> probe;

    void SetUp() override {
        TwoWorkspacesTest::SetUp();
        SnowflakeIDGenerator::initializeOffline();
        repo = makeAutoCommittingCollectionRepository(
            fixedWorkspaceDatabase(db), CollectionRepositoryOptions{.userId = [] { return std::int64_t{0}; },
                                                                    .tabContent = &tabContent,
                                                                    .clock = &clock,
                                                                    .timers = &clock});
        bloc = std::make_unique<CollectionBloc>(CollectionBlocDependencies{
            .repository = repo, .collectionEvents = &bus, .syncEvents = &sync, .timers = &clock});
        probe = std::make_unique<BlocProbe<CollectionBloc>>(*bloc);
    }
    void TearDown() override {
        probe.reset();
        bloc.reset();
        if (auto* pool = QThreadPool::globalInstance())
            while (!pool->waitForDone(10)) drainEvents(1);
        drainEvents();
    }

    // Adds the event and runs the loop until the holder is idle.
    void send(CollectionBlocEvent event) {
        bloc->add(std::move(event));
        settle();
    }
    void settle() { ASSERT_TRUE(probe->settle()); }
    // Moves the fake clock (debounces), then settles.
    void pass(std::chrono::milliseconds by) {
        clock.advance(by);
        settle();
    }

    std::int64_t add(std::int64_t id, const std::string& type, std::optional<std::int64_t> parent,
                     const std::string& name, double sortOrder = 1, bool expanded = false, std::int64_t workspace = 1) {
        auto row = nodeRow(id, workspace, type, parent);
        row.name = name;
        row.sortOrder = sortOrder;
        row.isExpanded = expanded;
        db->nodes().insert(row);
        return id;
    }
    db::Node stored(std::int64_t id) { return *db->getNodeIncludingDeleted(id); }
    bool exists(std::int64_t id) { return db->getNodeIncludingDeleted(id).has_value(); }

    void load(std::int64_t workspace = 1) {
        send(GetCollectionDataEvent{workspace, false});
        ASSERT_NE(loaded(), nullptr);
    }
    const CollectionLoaded* loaded() const { return std::get_if<CollectionLoaded>(&bloc->state()); }
    const CollectionItemModel* node(std::int64_t id) const {
        return loaded() ? CollectionUtils::findNodeById(loaded()->collectionModelList, id) : nullptr;
    }
};

// Names of a tree, depth first, children indented by two spaces; "+" marks expanded nodes.
inline void outlineInto(const std::vector<CollectionItemModel>& items, std::vector<std::string>& out, int depth) {
    std::vector<const CollectionItemModel*> sorted;
    for (const auto& i : items) sorted.push_back(&i);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return CollectionUtils::compareNodes(*a, *b) < 0; });
    for (const auto* item : sorted) {
        out.push_back(std::string(depth * 2, ' ') + item->name + (item->isExpand ? " +" : ""));
        outlineInto(item->collectionItemList, out, depth + 1);
    }
}

inline std::vector<std::string> outline(const std::vector<CollectionItemModel>& items) {
    std::vector<std::string> out;
    outlineInto(items, out, 0);
    return out;
}

}  // namespace tolvo::testing
