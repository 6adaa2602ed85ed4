// Loads a collection tree of 20,000 nodes (20 collections, 10 folders each, 99 requests per
// folder) from an encrypted workspace database through CollectionRepository: the sidebar's
// direct load (one query, then the hierarchy) and the search tree over the same rows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "core/cache/tab_caches.h"
#include "data/database_log.h"
#include "repository/collections/collection_repository.h"

namespace {

using namespace tolvo;

// Together 20 collections, 200 folders and 19,800 requests: 20,020 rows.
constexpr int kCollections = 20;
constexpr int kFoldersPerCollection = 10;
constexpr int kRequestsPerFolder = 99;

struct BenchDirectory {
    std::filesystem::path path;
    BenchDirectory() {
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvo-tree-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~BenchDirectory() { std::filesystem::remove_all(path); }
};

// The caller chooses the id, so children can name their parent without reading anything back. The
// id also ends the name, as in "request 19", which the search benchmark relies on. Only requests
// carry JSON.
db::NodesCompanion row(std::int64_t id, const char* type, std::optional<std::int64_t> parent, double position) {
    const auto now = db::DateTime::now();
    auto n = db::NodesCompanion::insert(type, std::string(type) + " " + std::to_string(id), "uuid", 1, now, now);
    n.id = id;
    n.parentId = parent;
    n.sortOrder = position;
    if (std::string_view(type) == "request")
        n.requestJson = std::optional<std::string>(
            R"({"method":"POST","url":"https://api.example/items","headers":[{"key":"Accept","value":"application/json"}],"body":{"type":"json","raw":"{\"name\":\"a fairly long body that the sidebar never needs\"}"}})");
    return n;
}

// The database with its tree, built once for all runs.
struct TreeDatabase {
    // Declared first and so destroyed last: the directory is removed after the members below it
    // are gone. The keys likewise outlive this struct's hold on the database, whose options point
    // to them.
    BenchDirectory dir;
    DatabaseKeyService keys{[] { return DeviceIdentity{"bench-device", ""}; }, DatabaseLog::shared()};
    std::shared_ptr<WorkspaceDatabase> db;
    TabContentCache tabContent{Clock::system()};
    std::int64_t nodes = 0;

    TreeDatabase() {
        WorkspaceDatabase::Options options;
        options.directory = [this] { return dir.path; };
        options.keys = &keys;
        options.log = &DatabaseLog::shared();
        options.clock = &Clock::system();
        db = std::make_shared<WorkspaceDatabase>(WorkspaceType::local, "local", options);
        auto w = db::WorkspacesCompanion::insert("Bench", db::DateTime::now());
        w.id = 1;
        db->workspaces().insert(w);
        // Ids run depth first: collection 1, folder 2, its requests 3 to 101, folder 102, and so
        // on; the second collection is 1002.
        std::int64_t next = 1;
        // One transaction spans all the inserts, so the rows are not committed one by one.
        db->transaction([&] {
            for (int c = 0; c < kCollections; ++c) {
                const auto collection = next++;
                db->nodes().insert(row(collection, "collection", std::nullopt, 1.0));
                for (int f = 0; f < kFoldersPerCollection; ++f) {
                    const auto folder = next++;
                    db->nodes().insert(row(folder, "folder", collection, f + 1.0));
                    for (int r = 0; r < kRequestsPerFolder; ++r)
                        db->nodes().insert(row(next++, "request", folder, r + 1.0));
                }
            }
        });
        // next is one past the last id used, so this is the number of rows, 20,020.
        nodes = next - 1;
    }
};

// Built on the first call, which both benchmarks make before their timed loops; later runs reuse
// the same rows.
TreeDatabase& treeDatabase() {
    static TreeDatabase instance;
    return instance;
}

// Counts a level and then everything below it; an empty list gives 0 and ends the recursion. One
// collection here gives 1 + 10 + 990 = 1,001.
std::size_t countItems(const std::vector<CollectionItemModel>& items) {
    std::size_t n = items.size();
    for (const auto& item : items) n += countItems(item.collectionItemList);
    return n;
}

void BM_LoadTreeOf20000Nodes(benchmark::State& state) {
    auto& tree = treeDatabase();
    CollectionRepository repo(
        fixedWorkspaceDatabase(tree.db),
        {.tabContent = &tree.tabContent, .clock = &Clock::system(), .timers = &TimerFactory::system()});
    std::size_t loaded = 0;
    for (auto _ : state) {
        auto roots = repo.fetchNodesHierarchyOriginal(1);
        // The count is taken inside the timed loop, so each iteration covers the load and one walk
        // over its result.
        loaded = countItems(roots);
        benchmark::DoNotOptimize(roots);
    }
    // Compares the last load with the rows inserted, so a load that drops nodes is reported as an
    // error and not as a fast time.
    if (loaded != static_cast<std::size_t>(tree.nodes)) state.SkipWithError("the tree lost nodes");
    state.counters["nodes"] = static_cast<double>(loaded);
    // The flag multiplies the count by the iterations before dividing by the time: 10 loads of
    // 20,020 nodes in 2 s give 100,100 per second.
    state.counters["nodes_per_s"] =
        benchmark::Counter(static_cast<double>(loaded), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoadTreeOf20000Nodes)->Unit(benchmark::kMillisecond);

void BM_SearchTreeOf20000Nodes(benchmark::State& state) {
    auto& tree = treeDatabase();
    CollectionRepository repo(
        fixedWorkspaceDatabase(tree.db),
        {.tabContent = &tree.tabContent, .clock = &Clock::system(), .timers = &TimerFactory::system()});
    // The term begins names from all over the tree, such as "request 19" and "request 1900". The
    // result is only kept from being optimized away, not counted.
    for (auto _ : state) benchmark::DoNotOptimize(repo.searchNodesHierarchy("request 19", 1));
}
BENCHMARK(BM_SearchTreeOf20000Nodes)->Unit(benchmark::kMillisecond);

}  // namespace
