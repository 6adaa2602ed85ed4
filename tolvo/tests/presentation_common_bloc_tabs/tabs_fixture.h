/*
 * Builds a complete tab holder on real repositories and a real database, with switches to hold,
 * fail or delay the work beneath it. Events enter through `send`, which runs the event loop until
 * the holder and its queue are idle; results are read back with `strip` for the list and
 * `storedStrip` for the rows. Row helpers write straight to the database, so the holder learns of
 * such rows when it next reads. Time moves in two separate clocks, and the destructor stops the
 * holder before waiting for the work it left behind.
 */
#pragma once

#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/responses/response_file_manager.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "testing/pool_wait.h"
#include "testing/temp_dir.h"
#include "tests/services_context/context_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {

class NoSyncStarter : public WorkspaceSyncStarter {
public:
    void registerWorkspace(std::int64_t) override {}
    // Answers with a future that is already complete, so selecting a workspace never waits for a
    // sync.
    Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t) override {
        return makeReadyFuture(Result<InitialSyncOutcome>(InitialSyncOutcome{true, ""}));
    }
};

// The tabs holder over a real encrypted workspace database holding workspaces 1 ("Alpha", owned)
// and 2 ("Beta", viewed), the real current-workspace holder, buses and caches of its own, and fake clocks: one
// for the debounced writes and batches, one for the pauses of the tab operation queue, which
// `waitUntil` lets run out.
struct TabsWorld : ContextFixture {
    // Kept apart from `clock` because `waitUntil` advances it at every poll. With a single clock,
    // merely waiting would run out the debounce and batch timers that tests step by exact amounts.
    FakeClock queuePauses;
    std::shared_ptr<WorkspaceDatabase> db;
    std::shared_ptr<NoSyncStarter> sync = std::make_shared<NoSyncStarter>();
    std::unique_ptr<CurrentWorkspaceBloc> workspace;
    std::atomic<bool> failTabReads{false};
    // While gating, each use of the tab repository's database waits until the test lets that
    // call (counted from 0) through.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        // Atomic because tests set it directly, without taking the mutex.
        std::atomic<bool> on{false};
        int arrivals = 0;
        // A set and not a counter, so calls can be let through in any order, even before they
        // arrive.
        std::set<int> released;

        void pass() {
            std::unique_lock lock(mutex);
            // Uses while the gate is off are not numbered, so numbering starts with the first use
            // after a test turns it on.
            if (!on) return;
            const int me = arrivals++;
            changed.notify_all();
            // Each caller waits for its own number: `release(1)` wakes calls 0 and 1, but 0 finds
            // itself missing from the set and sleeps on. This is why every notification goes to
            // all waiters.
            changed.wait(lock, [&] { return !on || released.contains(me); });
        }
        // Lets every waiting and later call through.
        void open() {
            std::lock_guard lock(mutex);
            on = false;
            changed.notify_all();
        }
        void release(int call) {
            std::lock_guard lock(mutex);
            released.insert(call);
            changed.notify_all();
        }
        int arrived() {
            std::lock_guard lock(mutex);
            return arrivals;
        }
    } gate;
    // While set, tasks that the tab repository hands to its runner are parked in `heldSwitches`
    // until a test runs them.
    bool holdSwitches = false;
    std::vector<std::function<void()>> heldSwitches;
    testkit::TempDir responseDir;
    ResponseFileManager responseFiles{responseDir.path(), nullptr, clock};
    std::shared_ptr<TabEntryRepository> tabEntries;
    std::shared_ptr<CollectionRepository> collections;
    std::shared_ptr<RequestRepository> requests;
    CollectionEventBus collectionBus;
    EnvironmentEventBus environmentBus;
    HistoryEventBus historyBus;
    EnhancedCacheManager tabLists;
    // Declared after `queuePauses` and before `debounced`, since each takes a reference to the
    // ones it is built on and must be destroyed first.
    TabOperationQueue queue{queuePauses};
    DebouncedTabManager debounced{queue, clock};
    TabLifecycleManager lifecycle;
    TabUIStateCache uiState;
    TabContentCache content{clock};
    std::vector<std::int64_t> closingSignals;
    bool idsAvailable = true;
    // The holder gets plain pointers to the caches, buses and managers above. As the last member
    // it would be destroyed first, and the destructor resets it even earlier.
    std::unique_ptr<TabsBloc> bloc;

    TabsWorld() {
        accounts->signIn(7);
        db = manager.getCurrentWorkspaceDb();
        SnowflakeIDGenerator::initializeOffline();
        for (auto [id, name, role] :
             {std::tuple<std::int64_t, const char*, const char*>{1, "Alpha", "owner"}, {2, "Beta", "viewer"}}) {
            addWorkspace(*db, id, name);
            db->database().execute("UPDATE workspaces SET role = ? WHERE id = ?", {std::string(role), id});
            db->setInitialCollectionLoadCompleted(id);
        }
        workspace = std::make_unique<CurrentWorkspaceBloc>(CurrentWorkspaceBloc::Dependencies{
            .accounts = accounts, .manager = &manager, .database = {}, .sync = sync, .clock = &clock});
        // The collection and request repositories use this fixed getter, so the gate and
        // `failTabReads` affect the tab repository alone.
        auto fixed = fixedWorkspaceDatabase(db);
        tabEntries = std::make_shared<TabEntryRepository>(
            [this]() -> std::shared_ptr<WorkspaceDatabase> {
                // The gate comes before the failure switch, so a held call sees the value that
                // `failTabReads` has when it is let through.
                gate.pass();
                return failTabReads ? nullptr : db;
            },
            [this](std::function<void()> task) {
                if (holdSwitches) return heldSwitches.push_back(std::move(task));
                startOnThreadPool(std::move(task));
            });
        collections = std::make_shared<CollectionRepository>(
            fixed, CollectionRepositoryOptions{.tabContent = &content, .clock = &clock, .timers = &clock});
        requests = std::make_shared<RequestRepository>(
            fixed, RequestRepositoryOptions{.files = &responseFiles,
                                            .collections = {.tabContent = &content, .clock = &clock, .timers = &clock},
                                            .clock = &clock});
        bloc = makeBloc();
    }
    ~TabsWorld() {
        // The holder goes first so that it starts nothing new. Then the gate must open, because a
        // call still waiting in it would keep the wait for pool work from ending.
        bloc.reset();
        gate.open();
        // Writes the holder left running still reach the repositories' getters, which read this
        // world: it goes only once they are done.
        testing::waitForPoolWork();
        drainEvents();
    }

    // Builds from the members as they are now, so a test can change or reset one and call this
    // again.
    std::unique_ptr<TabsBloc> makeBloc() {
        return std::make_unique<TabsBloc>(TabsBlocDependencies{
            .tabEntries = tabEntries,
            .collections = collections,
            .requests = requests,
            .currentWorkspace = workspace.get(),
            .collectionEvents = &collectionBus,
            .environmentEvents = &environmentBus,
            .historyEvents = &historyBus,
            .tabListCache = &tabLists,
            .debouncedTabs = &debounced,
            .lifecycle = &lifecycle,
            .uiState = &uiState,
            .tabContent = &content,
            .timers = &clock,
            .newTabId =
                [this] {
                    if (!idsAvailable) {
                        throw std::logic_error(
                            "SnowflakeIDGenerator not initialized. Call initialize() or initializeFromStorage() "
                            "first.");
                    }
                    return SnowflakeIDGenerator::instance()->generate();
                },
            .signalTabClosure = [this](std::int64_t source) { closingSignals.push_back(source); }});
    }

    // Runs the loop (and the queue's pauses) until `done`.
    bool waitUntil(const std::function<bool()>& done) {
        // Gives up at the limit of 10000 and then returns false. Tests mostly ignore the result
        // and repeat the condition as an expectation, which reports the failure.
        return runEventLoopUntil(
            [&] {
                queuePauses.advance(std::chrono::milliseconds(5));
                return done();
            },
            10000);
    }
    // Every event handled, every piece of work delivered.
    void settle() {
        // An idle holder is not enough, as the queue may still be working on its behalf. Draining
        // afterwards delivers what the last piece of work posted to the loop.
        waitUntil([this] { return bloc->idle() && !queue.isProcessing(); });
        drainEvents();
    }
    void send(TabsEvent event) {
        // Not for use while a gate or another hold keeps the holder busy: the wait would run to
        // its limit. Such tests call `bloc->add` themselves.
        bloc->add(std::move(event));
        settle();
    }

    std::int64_t node(std::int64_t id, const std::string& type, std::optional<std::int64_t> parent = std::nullopt,
                      std::optional<std::string> requestJson = std::nullopt, std::int64_t workspaceId = 1,
                      const std::string& name = "") {
        auto row = nodeRow(id, workspaceId, type, parent);
        // Without a name the row keeps the one that `nodeRow` gave it.
        if (!name.empty()) row.name = name;
        if (requestJson) row.requestJson = *requestJson;
        db->nodes().insert(row);
        return id;
    }
    std::int64_t historyRow(std::int64_t id, const std::string& name = "GET users") {
        db::ResponseHistoryCompanion h;
        h.id = id;
        h.requestName = name;
        h.requestMethod = std::string("GET");
        h.requestUrl = std::string("https://api.example.com/users");
        h.requestData = std::string(R"({"url":"https://api.example.com/users","method":"GET"})");
        h.workspaceId = std::optional<std::int64_t>(1);
        h.responseFilePath = std::string("/tmp/r.json");
        h.timestamp = at(1700000000);
        db->responseHistory().insert(h);
        return id;
    }
    // Inserts the row behind the holder's back, with the name doubling as breadcrumb. Call it
    // before the event that loads the workspace, or the tab will not show.
    void storedTab(std::int64_t id, std::int64_t workspaceId, std::int64_t source, const std::string& name,
                   std::int64_t order, bool active = false, TabType type = TabType::apiRequest) {
        db::TabEntryCompanion t;
        t.id = id;
        t.workspaceId = workspaceId;
        t.tabName = name;
        t.tabType = std::string(tabTypeName(type));
        t.method = std::string("GET");
        t.tabOrder = order;
        t.isActive = active;
        t.sourceId = source;
        t.breadcrumbText = name;
        db->tabEntry().insert(t);
    }

    const std::vector<TabModel>& tabs() const {
        // Stands in when the current state has no list, so callers can ask for the size without a
        // null check. The result is a reference, so copy a tab that must outlast the next event.
        static const std::vector<TabModel> none;
        const auto* list = bloc->tabs();
        return list ? *list : none;
    }
    // "name" per tab, "*" marking the active one.
    std::vector<std::string> strip() const {
        std::vector<std::string> out;
        for (const auto& t : tabs()) out.push_back(t.tabName + (t.isActive ? " *" : ""));
        return out;
    }
    std::vector<std::string> storedStrip(std::int64_t workspaceId = 1) const {
        std::vector<std::string> out;
        // Sorted by the stored order and not by id, so reordering shows up here.
        for (const auto& row :
             db->tabEntry().select({.where = "workspace_id = ?", .params = {workspaceId}, .orderBy = "tab_order"}))
            out.push_back(row.tabName + (row.isActive ? " *" : ""));
        return out;
    }
    // Opens saved request tabs "A", "B", ... for new request nodes, and waits until their rows exist.
    void openRequests(const std::vector<std::string>& names, std::int64_t firstNode = 100) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The ids count up from `firstNode`: with the default, "A", "B" and "C" get 100, 101
            // and 102. A second call in one test needs another start to avoid duplicate ids.
            const auto id = firstNode + static_cast<std::int64_t>(i);
            node(id, "request", std::nullopt, std::nullopt, 1, names[i]);
            // Added without settling in between, so the openings follow one another as closely as
            // they can.
            bloc->add(
                AddTabEvent{.workspaceId = 1, .tabName = names[i], .tabType = TabType::apiRequest, .sourceId = id});
        }
        settle();
        // At least as many, because rows of earlier tabs may be stored already.
        waitUntil([&] { return storedStrip().size() >= names.size(); });
    }
    std::int64_t idOf(const std::string& name) const {
        for (const auto& t : tabs())
            if (t.tabName == name) return t.id;
        // Marks the test as failed but lets it run on with id 0. When names repeat, the leftmost
        // tab is the one returned.
        ADD_FAILURE() << "no tab " << name;
        return 0;
    }
};

}  // namespace tolvo::testing
