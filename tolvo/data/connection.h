#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "data/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tolvo::db {

// One SQLite connection. Every statement is prepared and takes its values as bound
// parameters; prepared statements are kept for reuse. Not thread-safe: a connection is
// used by one thread at a time (the owning worker of a Database).
class Connection {
public:
    static Connection open(const std::filesystem::path& path);
    Connection() = default;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    bool isOpen() const { return db_ != nullptr; }
    void close();

    // Runs one statement; returns the number of rows it changed.
    std::int64_t execute(std::string_view sql, std::span<const SqlValue> params = {});
    ResultSet query(std::string_view sql, std::span<const SqlValue> params = {});
    std::int64_t lastInsertRowId() const;
    bool inTransaction() const;

    // Calls `observer` with the text of every statement run from now on (values not expanded).
    void traceStatements(std::function<void(std::string_view)> observer);

    // Tables written since the last call, collected from SQLite's change hook and from
    // writers that report them (a DELETE without WHERE bypasses the hook).
    void noteChanged(std::string_view table) { changed_.insert(std::string(table)); }
    std::set<std::string> takeChangedTables();
    void forgetChanges() { changed_.clear(); }

    sqlite3* handle() const { return db_; }

private:
    explicit Connection(sqlite3* db);
    sqlite3_stmt* prepare(std::string_view sql);
    void bindAll(sqlite3_stmt* stmt, std::span<const SqlValue> params);
    [[noreturn]] void fail(int code) const;
    void installHooks();

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
    std::set<std::string> changed_;
    std::unique_ptr<std::function<void(std::string_view)>> trace_;
};

}  // namespace tolvo::db
