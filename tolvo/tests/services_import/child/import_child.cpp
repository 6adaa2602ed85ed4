// A process that imports one file the way the application does (tolvo-cli convert streamed into
// the import processor, written to the local workspace's encrypted database), for tests that
// end it from outside while it writes.
//
//   tolvo_import_child DATABASE_DIR FILE PAUSE_AFTER [staged|written]
//
// Prints "staged N" after each chunk of requests staged while the file streams, and "written N/M"
// after each chunk of rows written in the import's transaction; once N of the named kind
// ("written" unless told) reaches PAUSE_AFTER it prints "paused" and waits for a line on its
// standard input before it goes on. Prints "done R" (R requests written) or "failed TEXT" at the end.
#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "core/cli/tolvo_cli.h"
#include "core/event_loop.h"
#include "data/database_key_service.h"
#include "data/database_log.h"
#include "data/workspace_database.h"
#include "services/import/git_import_processor.h"
#include "testing/event_loop_wait.h"

using namespace tolvo;

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: tolvo_import_child DATABASE_DIR FILE PAUSE_AFTER [staged|written]\n";
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::filesystem::path dir = argv[1];
    const std::filesystem::path file = argv[2];
    const int pauseAfter = std::stoi(argv[3]);
    const bool pauseStaged = argc == 5 && std::string(argv[4]) == "staged";

    DatabaseKeyService keys{[] { return DeviceIdentity{"test-device", "test-host"}; }, DatabaseLog::shared()};
    WorkspaceDatabase::Options options;
    options.directory = [dir] { return dir; };
    options.keys = &keys;
    options.log = &DatabaseLog::shared();
    options.clock = &Clock::system();
    auto db = std::make_shared<WorkspaceDatabase>(WorkspaceType::local, "local", options);
    if (!db->workspaces().selectFirst({.where = "id = 1"})) {
        auto w = db::WorkspacesCompanion::insert("Workspace", db::DateTime::fromSeconds(1700000000));
        w.id = 1;
        db->workspaces().insert(w);
    }

    TolvoCli cli(TolvoCliOptions{.applicationDirectory = TOLVO_BIN_DIR,
                                 .environment = [] { return WindowsProxyResolver::processEnvironment(); },
                                 .timers = &TimerFactory::system()});
    auto ids = std::make_shared<std::atomic<std::int64_t>>(1000);
    std::atomic<bool> paused = false;
    // Called on the thread that writes the chunk: the import stands still there until a line comes.
    auto pause = [&paused, pauseAfter](int count) {
        if (count < pauseAfter || paused.exchange(true)) return;
        std::cout << "paused" << std::endl;
        std::string line;
        std::getline(std::cin, line);
    };
    GitImportProcessor processor(GitImportProcessorOptions{
        .database = db,
        .workspaceId = 1,
        .newId = [ids] { return ++*ids; },
        .clock = &Clock::system(),
        .onWritten =
            [pause, pauseStaged](int written, int total) {
                std::cout << "written " << written << "/" << total << std::endl;
                if (!pauseStaged) pause(written);
            },
        .onStaged =
            [pause, pauseStaged](int staged) {
                std::cout << "staged " << staged << std::endl;
                if (pauseStaged) pause(staged);
            },
    });
    processor.existingIndex = ImportUpsertUseCase(db).buildIndex(1);
    auto result = processor.processStream(cli.convert(file));
    runEventLoopUntil([&] { return result.isReady(); }, 120000);
    if (!result.isReady()) {
        std::cout << "failed timeout" << std::endl;
        return 1;
    }
    const ImportResult& r = result.value();
    if (!r.errors.empty()) {
        std::cout << "failed " << r.errors.front() << std::endl;
        return 1;
    }
    std::cout << "done " << r.requests << std::endl;
    db->closeConnection();
    return 0;
}
