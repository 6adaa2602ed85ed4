// Inserts 100,000 request nodes into an encrypted workspace database in one transaction and
// reads them back through the row reader; reports rows per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "data/database_log.h"
#include "data/workspace_database.h"

namespace {

using namespace tolvo;
constexpr std::int64_t kNodes = 100000;

// Owns a fresh temporary directory for one database; declare it before the database, so that it is
// destroyed after it.
struct BenchDirectory {
    std::filesystem::path path;
    BenchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvo-bench-XXXXXX").string();
        // mkdtemp overwrites the X characters in place with the name it chose, so it needs the
        // writable string and not a constant.
        path = mkdtemp(pattern.data());
    }
    ~BenchDirectory() { std::filesystem::remove_all(path); }
};

std::shared_ptr<WorkspaceDatabase> openDatabase(const BenchDirectory& dir, DatabaseKeyService& keys) {
    WorkspaceDatabase::Options options;
    // Holds a reference to the directory object, which therefore has to outlive the database that
    // keeps these options.
    options.directory = [&dir] { return dir.path; };
    options.keys = &keys;
    options.log = &DatabaseLog::shared();
    options.clock = &Clock::system();
    auto db = std::make_shared<WorkspaceDatabase>(WorkspaceType::local, "local", options);
    auto w = db::WorkspacesCompanion::insert("Bench", db::DateTime::now());
    // The fixed id 1 is what the nodes below name as their workspace; the collection also takes id
    // 1, which `insertNodes` uses as the parent.
    w.id = 1;
    db->workspaces().insert(w);
    auto c = db::NodesCompanion::insert("collection", "Bench API", "u", 1, db::DateTime::now(), db::DateTime::now());
    c.id = 1;
    db->nodes().insert(c);
    return db;
}

void insertNodes(WorkspaceDatabase& db) {
    const auto now = db::DateTime::now();
    // A single transaction means one commit for all the rows; a commit per row would measure
    // mostly the commits.
    db.transaction([&] {
        for (std::int64_t i = 0; i < kNodes; ++i) {
            auto n = db::NodesCompanion::insert("request", "Request " + std::to_string(i), "uuid", 1, now, now);
            // Ids run from 1000 to 100999, clear of the collection node, which has id 1.
            n.id = 1000 + i;
            n.parentId = std::optional<std::int64_t>(1);
            n.requestJson = std::optional<std::string>(R"({"method":"GET","url":"https://api.example/items"})");
            n.sortOrder = static_cast<double>(i);
            db.nodes().insert(n);
        }
    });
}

void BM_InsertRequestNodes(benchmark::State& state) {
    DatabaseKeyService keys([] { return DeviceIdentity{"bench-device", ""}; }, DatabaseLog::shared());
    for (auto _ : state) {
        // Creating the directory, opening the database and adding its first two rows stay out of
        // the timing, as does closing the connection further down.
        state.PauseTiming();
        BenchDirectory dir;
        auto db = openDatabase(dir, keys);
        state.ResumeTiming();
        insertNodes(*db);
        state.PauseTiming();
        db->closeConnection();
        state.ResumeTiming();
    }
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(kNodes * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReadRequestNodes(benchmark::State& state) {
    DatabaseKeyService keys([] { return DeviceIdentity{"bench-device", ""}; }, DatabaseLog::shared());
    BenchDirectory dir;
    auto db = openDatabase(dir, keys);
    // Filled once before the loop, because reading leaves the rows as they are and each iteration
    // can use them again.
    insertNodes(*db);
    for (auto _ : state) {
        const auto rows = db->nodes().select({.where = "work_space_id = ?", .params = {std::int64_t{1}}});
        benchmark::DoNotOptimize(rows.size());
        // The collection node lies in the same workspace as the requests, so the query has to
        // return 100,001 rows, not 100,000.
        if (rows.size() != static_cast<std::size_t>(kNodes + 1)) state.SkipWithError("rows missing");
    }
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>((kNodes + 1) * state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Real time makes the rate counters divide by elapsed time, so waits for the disk count as well as
// processor time.
BENCHMARK(BM_InsertRequestNodes)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ReadRequestNodes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
