#pragma once

#include <gtest/gtest.h>

#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "presentation/tree/bloccollection/collection_bloc.h"
#include "services/sync_apply/auto_commit_service.h"
#include "testing/bloc_probe.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"
#include "utils/collection_utils.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {

// Holds one read of the database half-way, as a slow disk or a busy machine does: once closed,
// the first thread that asks for the database is followed, and its calls from the `fromCall`th
// on wait until the gate opens (its earlier calls have read what they read). Other threads pass.
class DatabaseGate {
public:
    WorkspaceDatabaseGetter around(WorkspaceDatabaseGetter inner) {
        return [this, inner = std::move(inner)] {
            std::unique_lock lock(mutex_);
            if (closed_) {
                if (!followed_) followed_ = std::this_thread::get_id();
                if (*followed_ == std::this_thread::get_id() && ++calls_ >= fromCall_) {
                    held_ = true;
                    changed_.notify_all();
                    changed_.wait(lock, [this] { return !closed_; });
                }
            }
            return inner();
        };
    }
    void close(int fromCall) {
        std::lock_guard lock(mutex_);
        closed_ = true;
        held_ = false;
        followed_.reset();
        calls_ = 0;
        fromCall_ = fromCall;
    }
    void open() {
        std::lock_guard lock(mutex_);
        closed_ = false;
        changed_.notify_all();
    }
    // A call of the followed thread is waiting.
    bool holding() {
        std::lock_guard lock(mutex_);
        return held_ && closed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    bool held_ = false;
    std::optional<std::thread::id> followed_;
    int calls_ = 0;
    int fromCall_ = 1;
};

// The tree state holder over a real encrypted workspace database (workspaces 1 and 2), an
// auto-committing repository, a bus and sync events of its own, and a fake clock for its
// debounces and the tree cache's timers. The repository reaches the database through `gate`.
struct TreeWorld : TwoWorkspacesTest {
    DatabaseGate gate;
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
        repo =
            makeAutoCommittingCollectionRepository(gate.around(fixedWorkspaceDatabase(db)),
                                                   CollectionRepositoryOptions{.userId = [] { return std::int64_t{0}; },
                                                                               .tabContent = &tabContent,
                                                                               .clock = &clock,
                                                                               .timers = &clock});
        bloc = std::make_unique<CollectionBloc>(CollectionBlocDependencies{
            .repository = repo, .collectionEvents = &bus, .syncEvents = &sync, .timers = &clock});
        probe = std::make_unique<BlocProbe<CollectionBloc>>(*bloc);
    }
    void TearDown() override {
        gate.open();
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
