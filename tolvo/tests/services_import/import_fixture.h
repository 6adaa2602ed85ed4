/*
 * Carries a file all the way from disk to database rows for the import tests: importFile converts
 * it with the tool, streams the output through a fresh processor and runs the event loop until the
 * result is ready. The processors of one fixture share its database, clock and id counter, so a
 * second import meets the rows of the first. Member order matters, since the database is opened
 * from the workspace fixture and the tool is given the clock's address.
 */
#pragma once

#include <atomic>
#include <memory>

#include "core/cli/tolvo_cli.h"
#include "core/event_loop.h"
#include "services/import/git_import_processor.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo::testing {

// A local workspace database holding workspace 1, the real command-line tool and a
// processor factory with a counting id source.
struct ImportFixture {
    static constexpr std::int64_t kWorkspace = 1;

    WorkspaceFixture f;
    std::shared_ptr<WorkspaceDatabase> db = f.open();
    FakeClock clock;
    // Incremented before use, so the first id handed out is 1001; the lambda in processor copies
    // the pointer and so keeps the counter alive.
    std::shared_ptr<std::atomic<std::int64_t>> ids = std::make_shared<std::atomic<std::int64_t>>(1000);
    TolvoCli cli{TolvoCliOptions{.applicationDirectory = TOLVO_BIN_DIR,
                                 .environment = [] { return WindowsProxyResolver::processEnvironment(); },
                                 .timers = &clock}};

    ImportFixture() { addWorkspace(*db, kWorkspace); }

    std::unique_ptr<GitImportProcessor> processor(ExistingEntityIndex index = {}) {
        auto p = std::make_unique<GitImportProcessor>(GitImportProcessorOptions{
            .database = db, .workspaceId = kWorkspace, .newId = [ids = ids] { return ++*ids; }, .clock = &clock});
        p->existingIndex = std::move(index);
        return p;
    }

    ExistingEntityIndex index() { return ImportUpsertUseCase(db).buildIndex(kWorkspace); }

    // Converts `file` with the real tool and imports it through a processor over the current index.
    ImportResult importFile(const std::filesystem::path& file) {
        auto p = processor(index());
        auto result = p->processStream(cli.convert(file));
        EXPECT_TRUE(runEventLoopUntil([&] { return result.isReady(); }, 30000));
        return result.value();
    }

    std::vector<db::Node> nodes(const std::string& type) {
        return db->nodes().select({.where = "type = ? AND deleted_at IS NULL",
                                   .params = {db::SqlValue(type)},
                                   .orderBy = "sort_order, name"});
    }
    // Matches by name alone, whatever the type and even if soft-deleted, so a test should ask for
    // a name that is unique in its file.
    std::optional<db::Node> node(const std::string& name) {
        return db->nodes().selectFirst({.where = "name = ?", .params = {db::SqlValue(name)}});
    }
};

}  // namespace tolvo::testing
