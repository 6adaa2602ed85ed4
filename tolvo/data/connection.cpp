/*
 * Runs SQL on one SQLite handle through a cache of prepared statements. A call finds or compiles
 * its statement, binds the values, steps it to the end and resets it for the next use, while
 * failure codes from SQLite become DatabaseError. During stepping the update hook collects the
 * names of written tables, which stay in the set until they are taken or forgotten. The hook holds
 * the address of the Connection, so a move has to install it again.
 */
#include "data/connection.h"

#include <sqlite3.h>

#include <utility>

#include "data/database_error.h"

namespace tolvo::db {

namespace {

constexpr std::size_t kStatementCacheLimit = 128;

// Runs inside sqlite3_step, before the change is committed, so a rolled-back write is noted too
// until forgetChanges drops it.
void onRowChanged(void* self, int, const char*, const char* table, sqlite3_int64) {
    static_cast<Connection*>(self)->noteChanged(table);
}

// The context is the heap-allocated observer, not the Connection, so its address stays the same
// when the Connection moves.
int onTrace(unsigned type, void* context, void* stmt, void*) {
    if (type == SQLITE_TRACE_STMT) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        if (sql != nullptr) (*static_cast<std::function<void(std::string_view)>*>(context))(sql);
    }
    return 0;
}

// Copies text and blobs out, because SQLite's pointers die at the next step or reset.
SqlValue columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, i);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            // The length comes from SQLite after the text was fetched, so it counts UTF-8 bytes
            // and embedded zero bytes survive.
            return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
            return Bytes(data, data + sqlite3_column_bytes(stmt, i));
        }
        default:
            return nullptr;
    }
}

// Resets a statement whatever way the caller leaves.
struct ResetOnExit {
    sqlite3_stmt* stmt;
    // A statement that is not reset can keep its read transaction open and refuses new bindings.
    // Clearing also frees the copied values while the statement waits in the cache.
    ~ResetOnExit() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

}  // namespace

Connection Connection::open(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that carries the message. The text is copied
        // before the handle is closed.
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw DatabaseError(rc, message + " (" + path.string() + ")");
    }
    sqlite3_extended_result_codes(db, 1);
    // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    Connection connection(db);
    return connection;
}

Connection::Connection(sqlite3* db) : db_(db) {
    installHooks();
}

Connection::Connection(Connection&& other) noexcept {
    *this = std::move(other);
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // Releases this object's own handle and statements first; the other object ends up closed.
        close();
        db_ = std::exchange(other.db_, nullptr);
        statements_ = std::move(other.statements_);
        changed_ = std::move(other.changed_);
        trace_ = std::move(other.trace_);
        // A moved-from map has no guaranteed content. Emptying it keeps the other object's
        // destructor from finalizing statements that now belong here.
        other.statements_.clear();
        if (db_ != nullptr) installHooks();
    }
    return *this;
}

Connection::~Connection() {
    close();
}

void Connection::installHooks() {
    sqlite3_update_hook(db_, &onRowChanged, this);
    if (trace_) sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &onTrace, trace_.get());
}

void Connection::close() {
    // Statements go first: sqlite3_close_v2 keeps the handle alive as long as one of them remains.
    // A second call finds nothing to do.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    statements_.clear();
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void Connection::fail(int code) const {
    // Copied before the throw, since resetting the statement during unwinding may touch SQLite's
    // error state. Codes are extended, so the low byte is compared below: 266 & 0xFF is 10, the
    // primary I/O error code.
    const std::string text = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    // Said as what the user can put right, wherever the failure is shown.
    if ((code & 0xFF) == SQLITE_FULL)
        throw DatabaseError(code,
                            "the disk is full, so nothing was saved: free some space and try again (" + text + ")");
    throw DatabaseError(code, text);
}

sqlite3_stmt* Connection::prepare(std::string_view sql) {
    if (db_ == nullptr) throw DatabaseError(SQLITE_MISUSE, "the connection is closed");
    // The key is the exact text, so values belong in parameters: SQL with values written into it
    // would fill the cache with one-off entries.
    if (auto found = statements_.find(sql); found != statements_.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    // Text holding just spaces or comments compiles without an error but gives no statement.
    if (stmt == nullptr) throw DatabaseError(SQLITE_MISUSE, "empty statement");
    // Drops the whole cache instead of tracking use: with 128 entries, the next new text finalizes
    // them all and becomes the sole entry. Pointers from earlier prepare calls are dead after
    // that.
    if (statements_.size() >= kStatementCacheLimit) {
        for (auto& [text, cached] : statements_) sqlite3_finalize(cached);
        statements_.clear();
    }
    statements_.emplace(std::string(sql), stmt);
    return stmt;
}

void Connection::bindAll(sqlite3_stmt* stmt, std::span<const SqlValue> params) {
    // SQLite would treat an unbound parameter as NULL, so three placeholders with two values must
    // fail here instead of storing a NULL.
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt)) {
        throw DatabaseError(SQLITE_RANGE, "statement expects " + std::to_string(sqlite3_bind_parameter_count(stmt)) +
                                              " parameters, got " + std::to_string(params.size()));
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, so params[0] goes to index 1.
        const int index = static_cast<int>(i) + 1;
        const int rc = std::visit(
            [&](const auto& value) -> int {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>) {
                    return sqlite3_bind_null(stmt, index);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    return sqlite3_bind_int64(stmt, index, value);
                } else if constexpr (std::is_same_v<T, double>) {
                    return sqlite3_bind_double(stmt, index, value);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    return sqlite3_bind_text64(stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                } else {
                    return sqlite3_bind_blob64(stmt, index, value.data(), value.size(), SQLITE_TRANSIENT);
                }
            },
            params[i]);
        if (rc != SQLITE_OK) fail(rc);
    }
}

std::int64_t Connection::execute(std::string_view sql, std::span<const SqlValue> params) {
    sqlite3_stmt* stmt = prepare(sql);
    ResetOnExit reset{stmt};
    bindAll(stmt, params);
    int rc;
    // Rows are discarded, but stepping goes on to the end so that the statement finishes its work.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(rc);
    return sqlite3_changes64(db_);
}

ResultSet Connection::query(std::string_view sql, std::span<const SqlValue> params) {
    sqlite3_stmt* stmt = prepare(sql);
    ResetOnExit reset{stmt};
    bindAll(stmt, params);
    ResultSet result;
    // Column names are read before the first step, so an empty result still has them.
    const int count = sqlite3_column_count(stmt);
    result.columns.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) result.columns.emplace_back(sqlite3_column_name(stmt, i));
    int rc;
    // Reads all rows into memory, so no cursor stays open after the return and the caller may
    // write at once.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        auto& row = result.rows.emplace_back();
        row.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) row.push_back(columnValue(stmt, i));
    }
    if (rc != SQLITE_DONE) fail(rc);
    return result;
}

// Holds the row id of the latest successful insert on this connection, so read it before another
// insert runs.
std::int64_t Connection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}

bool Connection::inTransaction() const {
    // Autocommit is off between BEGIN and its end. SQLite can roll back by itself after some
    // errors, and this then turns false without a ROLLBACK.
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

void Connection::traceStatements(std::function<void(std::string_view)> observer) {
    trace_ = std::make_unique<std::function<void(std::string_view)>>(std::move(observer));
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &onTrace, trace_.get());
}

std::set<std::string> Connection::takeChangedTables() {
    return std::exchange(changed_, {});
}

}  // namespace tolvo::db
