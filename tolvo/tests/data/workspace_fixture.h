#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/database_key_service.h"
#include "data/database_log.h"
#include "data/workspace_database.h"
#include "data/workspace_schema.h"
#include "testing/temp_dir.h"

namespace tolvo::testing {

// Remembers every line the database layer logs, as "<kind> <name>".
class RecordingLog final : public DatabaseLog {
public:
    void encryptionAction(std::string_view action, const DatabaseLogFields&) override { add("action", action); }
    void encryptionOperationError(std::string_view operation, std::string_view) override { add("error", operation); }
    void debug(std::string_view, std::string_view message) override { add("debug", message); }
    void info(std::string_view, std::string_view message) override { add("info", message); }
    void warning(std::string_view, std::string_view message) override { add("warning", message); }

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool has(const std::string& line) const {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

private:
    void add(std::string_view kind, std::string_view text) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::string(kind) + " " + std::string(text));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Runs a script of statements on a raw connection (fixtures only).
inline void execScript(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

inline std::string readFixture(const std::string& name) {
    return testkit::readFile(std::filesystem::path(TOLVO_TEST_DATA_DIR) / name);
}

inline std::string first16Bytes(const std::filesystem::path& file) {
    return testkit::readFile(file).substr(0, 16);
}

inline const std::string kSqliteHeader("SQLite format 3\0", 16);

// Workspace databases in a temporary directory, keyed for a fixed test device.
struct WorkspaceFixture {
    testkit::TempDir dir;
    RecordingLog log;
    DatabaseKeyService keys{[] { return DeviceIdentity{"test-device", "test-host"}; }, log};
    std::mutex traceMutex;
    std::vector<std::string> trace;

    WorkspaceDatabase::Options options() {
        WorkspaceDatabase::Options o;
        o.directory = [this] { return dir.path(); };
        o.keys = &keys;
        o.log = &log;
        o.clock = &Clock::system();
        o.statementTrace = [this](std::string_view sql) {
            std::lock_guard lock(traceMutex);
            trace.emplace_back(sql);
        };
        return o;
    }

    std::shared_ptr<WorkspaceDatabase> open(WorkspaceType type = WorkspaceType::local,
                                            const std::string& id = "local") {
        return std::make_shared<WorkspaceDatabase>(type, id, options());
    }

    std::filesystem::path file(WorkspaceType type = WorkspaceType::local, const std::string& id = "local") {
        return WorkspaceDatabase::getDatabaseFile(type, id, options());
    }

    std::string key(WorkspaceType type = WorkspaceType::local, const std::string& id = "local") {
        return keys.getOrCreateWorkspaceKey(type, id);
    }

    // Writes a plaintext database at the local database's path from a script.
    std::filesystem::path writePlaintext(const std::string& script) {
        const auto path = file();
        auto conn = db::Connection::open(path);
        execScript(conn.handle(), script);
        return path;
    }

    std::vector<std::string> takeTrace() {
        std::lock_guard lock(traceMutex);
        return std::exchange(trace, {});
    }
};

inline db::DateTime at(std::int64_t seconds) {
    return db::DateTime::fromSeconds(seconds);
}

// A workspace row with the given id.
inline void addWorkspace(WorkspaceDatabase& db, std::int64_t id, const std::string& name = "Workspace",
                         std::optional<std::int64_t> orgId = std::nullopt) {
    auto w = db::WorkspacesCompanion::insert(name, at(1700000000));
    w.id = id;
    w.orgId = orgId;
    db.workspaces().insert(w);
}

inline db::NodesCompanion nodeRow(std::int64_t id, std::int64_t workspaceId, const std::string& type,
                                  std::optional<std::int64_t> parent = std::nullopt) {
    auto n = db::NodesCompanion::insert(type, type + " " + std::to_string(id), "uuid-" + std::to_string(id),
                                        workspaceId, at(1700000000), at(1700000000));
    n.id = id;
    n.parentId = parent;
    return n;
}

// A test with a fresh local database holding workspaces 1 and 2.
struct TwoWorkspacesTest : ::testing::Test {
    WorkspaceFixture f;
    std::shared_ptr<WorkspaceDatabase> db = f.open();

    void SetUp() override {
        addWorkspace(*db, 1);
        addWorkspace(*db, 2);
    }
};

}  // namespace tolvo::testing
