// Importing a 10,000-request Postman collection the way the application does (tolvo-cli convert
// streamed into the import processor and written to an encrypted workspace database), against
// `tolvo-cli convert` alone on the same file in the same run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common/large_collection.h"
#include "core/cli/tolvo_cli.h"
#include "core/event_loop.h"
#include "data/database_key_service.h"
#include "data/database_log.h"
#include "data/workspace_database.h"
#include "services/import/git_import_processor.h"
#include "testing/event_loop_wait.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvo;

constexpr int kFolders = 500;
constexpr int kRequestsPerFolder = 20;  // 10,000 requests

// QCoreApplication keeps references to the argument count and array, so these are static and live
// as long as it does.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "tolvo_import_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Holds the generated collection and the databases of all rounds in one directory per process.
// `dir` is declared first because the initializer of `collection` uses it.
struct BenchFiles {
    fs::path dir = fs::temp_directory_path() / ("tolvo_import_bench_" + std::to_string(::getpid()));
    fs::path collection = dir / "collection.json";

    BenchFiles() {
        fs::create_directories(dir);
        bench::writeLargePostmanCollection(collection, "Bench", kFolders, kRequestsPerFolder);
    }
    ~BenchFiles() {
        std::error_code ec;
        // This overload reports failures through the error code, so a file that cannot be removed
        // does not throw out of the destructor.
        fs::remove_all(dir, ec);
    }
};

// Generated on the first call and then shared, so both benchmarks convert the same file; each asks
// for it before its loop, outside the timing.
BenchFiles& files() {
    static BenchFiles f;
    return f;
}

TolvoCli& cli() {
    static TolvoCli instance(TolvoCliOptions{
        .applicationDirectory = TolvoCliOptions::defaultBuildTreeDirectory(),
        .environment = [] { return WindowsProxyResolver::processEnvironment(); },
        .timers = &TimerFactory::system(),
    });
    return instance;
}

void BM_ImportThroughTheApplication(benchmark::State& state) {
    // Creates the application object first, as the import delivers its result through the event
    // loop.
    app();
    const auto& f = files();
    DatabaseKeyService keys{[] { return DeviceIdentity{"bench-device", ""}; }, DatabaseLog::shared()};
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The counter gives each round its own directory, db0, db1 and so on, so no round meets
        // the rows of an earlier one.
        const fs::path dbDir = f.dir / ("db" + std::to_string(round++));
        fs::create_directories(dbDir);
        WorkspaceDatabase::Options options;
        options.directory = [dbDir] { return dbDir; };
        options.keys = &keys;
        options.log = &DatabaseLog::shared();
        options.clock = &Clock::system();
        auto db = std::make_shared<WorkspaceDatabase>(WorkspaceType::local, "local", options);
        auto w = db::WorkspacesCompanion::insert("Bench", db::DateTime::now());
        w.id = 1;
        db->workspaces().insert(w);
        state.ResumeTiming();

        // Held through a shared pointer so that copies of the id function draw from one counter.
        // It increments before it returns, so the first new id is 2.
        auto ids = std::make_shared<std::atomic<std::int64_t>>(1);
        GitImportProcessor processor(GitImportProcessorOptions{
            .database = db, .workspaceId = 1, .newId = [ids] { return ++*ids; }, .clock = &Clock::system()});
        // Looks up what workspace 1 already holds, before any entity arrives; this is part of the
        // measured time, as is the conversion.
        processor.existingIndex = ImportUpsertUseCase(db).buildIndex(1);
        // Returns a pending result while the import goes on; the event loop below has to run for
        // it to become ready, and the value is read only after that.
        auto result = processor.processStream(cli().convert(f.collection));
        runEventLoopUntil([&] { return result.isReady(); });
        if (result.value().requests != kFolders * kRequestsPerFolder)
            state.SkipWithError("not every request was written");

        // Closing the database and deleting its files are not part of the import. The connection
        // is closed first, so that nothing holds the files when they are removed.
        state.PauseTiming();
        db->closeConnection();
        db.reset();
        std::error_code ec;
        fs::remove_all(dbDir, ec);
        state.ResumeTiming();
    }
    state.counters["requests"] = kFolders * kRequestsPerFolder;
}

void BM_CliConvertAlone(benchmark::State& state) {
    const auto& f = files();
    // The single quotes keep a path with spaces as one argument, and both outputs are discarded so
    // that printing does not add to the time.
    const std::string command =
        "'" + cli().binaryPath().string() + "' convert --to ndjson '" + f.collection.string() + "' >/dev/null 2>&1";
    // Each iteration starts a shell and a new process, so their start-up counts; a non-zero exit
    // status marks the run as failed.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("tolvo-cli convert failed");
    state.counters["requests"] = kFolders * kRequestsPerFolder;
}

BENCHMARK(BM_CliConvertAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportThroughTheApplication)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
