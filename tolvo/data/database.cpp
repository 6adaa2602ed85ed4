/*
 * Gives one connection to one worker thread, which takes jobs from a queue in order. After a job
 * that leaves no transaction open, the tables it wrote are counted and the live queries that
 * depend on them run again on the same thread. Transactions nest through savepoints, and table
 * changes wait for the outermost commit. Closing refuses new jobs, lets the queued ones finish and
 * then closes the connection.
 */
#include "data/database.h"

#include <atomic>
#include <map>

#include "data/database_changes.h"

namespace tolvo::db {

namespace {
// Counts rounds of notification, not rows or tables: a job that writes three tables adds 1 here
// and 1 to each table's own count.
std::atomic<std::uint64_t> committedChangeCount{0};

struct TableChanges {
    std::mutex mutex;
    std::map<std::string, std::uint64_t, std::less<>> counts;
};
// Shared by the databases of the process and keyed by table name alone, so equal names in two
// databases share one count.
TableChanges& tableChanges() {
    static auto& changes = *new TableChanges;  // read by threads that may outlive main
    return changes;
}
}  // namespace

std::uint64_t committedChanges() {
    // Pairs with the release in notifyWatches: a reader that sees the new total also finds the
    // table counts raised before it.
    return committedChangeCount.load(std::memory_order_acquire);
}

std::uint64_t committedChangesTo(std::string_view table) {
    auto& changes = tableChanges();
    std::lock_guard lock(changes.mutex);
    const auto found = changes.counts.find(table);
    return found == changes.counts.end() ? 0 : found->second;
}

WatchSubscription& WatchSubscription::operator=(WatchSubscription&& other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void WatchSubscription::cancel() {
    if (!state_) return;
    {
        // Waits for a callback running on the worker, unless this is that callback.
        std::lock_guard lock(state_->running);
        // notifyWatches checks this flag under the same lock, so it starts no callback once cancel
        // has returned. The worker's list drops the state at a later notification.
        state_->active = false;
    }
    state_.reset();
}

Database::Database(Opener opener) : opener_(std::move(opener)) {
    // The thread starts once the members are built, but the file is opened by the first job that
    // asks for the connection.
    worker_ = std::thread([this] { workerLoop(); });
    workerId_ = worker_.get_id();
}

Database::~Database() {
    close();
}

void Database::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
        // The worker leaves its loop only when the queue is empty, so jobs accepted before this
        // point still run.
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        if (onWorker()) throw StateError("a database cannot be closed from its own worker");
        worker_.join();
    }
}

void Database::checkpoint() {
    auto job = [this] {
        // Moves the write-ahead log into the database file and truncates the log. A connection not
        // yet opened is not opened for this, and an open transaction skips it.
        if (connection_.isOpen() && !connection_.inTransaction()) connection_.query("PRAGMA wal_checkpoint(TRUNCATE)");
    };
    // On the worker the job runs directly; waiting for its own queue would never end.
    if (onWorker()) return job();
    std::promise<void> done;
    auto finished = done.get_future();
    try {
        post([&] {
            try {
                job();
                done.set_value();
            } catch (...) {
                // Carries the failure to the waiting caller; nothing in the worker loop catches
                // what a job throws.
                done.set_exception(std::current_exception());
            }
        });
    } catch (const StateError&) {
        return;  // closed: closing has checkpointed
    }
    finished.get();
}

void Database::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        // Checked under the lock that guards the push, so no job slips in after close has set the
        // flag.
        if (closed_) throw StateError("The database is closed.");
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void Database::workerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // The wait ends with an empty queue only when stopping.
            if (jobs_.empty()) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the queue lock, so a job may post further jobs.
        job();
        afterJob();
    }
    {
        std::lock_guard lock(watchMutex_);
        watches_.clear();
    }
    connection_.close();
}

// Called on the worker only. A failed open is kept and rethrown on later calls, so the opener is
// not tried again for this object.
Connection& Database::connection() {
    if (openError_) std::rethrow_exception(openError_);
    if (!connection_.isOpen()) {
        try {
            connection_ = opener_();
            // Tables written while opening, such as by schema creation, are not reported as
            // changes.
            connection_.forgetChanges();
        } catch (...) {
            openError_ = std::current_exception();
            throw;
        }
    }
    return connection_;
}

void Database::afterJob() {
    // Inside an open transaction the names stay collected, and the job that ends it reports them.
    if (!connection_.isOpen() || connection_.inTransaction()) return;
    const auto changed = connection_.takeChangedTables();
    if (!changed.empty()) notifyWatches(changed);
}

void Database::notifyWatches(const std::set<std::string>& changed) {
    {
        auto& changes = tableChanges();
        std::lock_guard lock(changes.mutex);
        for (const auto& table : changed) ++changes.counts[table];
    }
    committedChangeCount.fetch_add(1, std::memory_order_acq_rel);
    std::vector<std::shared_ptr<WatchSubscription::State>> watches;
    {
        std::lock_guard lock(watchMutex_);
        std::erase_if(watches_, [](const auto& w) { return !w->active; });
        // Works on a copy, so a callback can add a watch without waiting for a lock this thread
        // holds. The shared pointers keep each state alive meanwhile.
        watches = watches_;
    }
    for (const auto& watch : watches) {
        bool affected = false;
        for (const auto& table : watch->tables) affected = affected || changed.contains(table);
        if (!affected) continue;
        std::lock_guard lock(watch->running);
        // The watch may have been cancelled after the copy was made.
        if (!watch->active) continue;
        try {
            watch->onResult(connection_.query(watch->sql, watch->params));
        } catch (...) {
            // A failing live query or listener must not stop the worker.
        }
    }
    // Callbacks may have written; report those writes too.
    if (!connection_.inTransaction()) {
        const auto more = connection_.takeChangedTables();
        // Recurses until a round writes nothing. A callback that writes a table it watches must
        // therefore stop at some point, or the worker never reaches its next job.
        if (!more.empty()) notifyWatches(more);
    }
}

void Database::runInTransaction(const std::function<void()>& body, bool deferred) {
    Connection& conn = connection();
    const bool outermost = transactionDepth_ == 0;
    const std::string savepoint = "tolvo_sp_" + std::to_string(transactionDepth_);
    // At depth 0 this begins a real transaction; at depth 1 it sets the savepoint tolvo_sp_1, and
    // deferred plays no part. IMMEDIATE takes the write lock now, so a busy database fails here
    // and not halfway through the body.
    conn.execute(outermost ? (deferred ? "BEGIN" : "BEGIN IMMEDIATE") : "SAVEPOINT " + savepoint);
    // Raised only after the statement succeeded, so a failed BEGIN leaves the depth as it was.
    ++transactionDepth_;
    try {
        body();
    } catch (...) {
        --transactionDepth_;
        try {
            if (outermost) {
                conn.execute("ROLLBACK");
                conn.forgetChanges();
            } else {
                conn.execute("ROLLBACK TO " + savepoint);
                // ROLLBACK TO undoes the writes but leaves the savepoint on the stack; RELEASE
                // removes it. Names noted inside stay collected, so an outer commit may rerun a
                // watch whose table ended up unchanged.
                conn.execute("RELEASE " + savepoint);
            }
        } catch (...) {
            // The original failure is the one worth reporting.
        }
        throw;
    }
    --transactionDepth_;
    // A statement that failed inside may have ended the transaction (an I/O error rolls it back);
    // the body caught that failure and gives its own outcome, with nothing left to commit.
    if (outermost && deferred && !conn.inTransaction()) return;
    try {
        conn.execute(outermost ? "COMMIT" : "RELEASE " + savepoint);
    } catch (...) {
        // A failed COMMIT, for example on a busy database, can leave the transaction open. It is
        // rolled back so that the next BEGIN does not fail inside it.
        if (outermost && conn.inTransaction()) {
            try {
                conn.execute("ROLLBACK");
            } catch (...) {
            }
            conn.forgetChanges();
        }
        throw;
    }
}

ResultSet Database::query(std::string sql, std::vector<SqlValue> params) {
    return run([&](Connection& c) { return c.query(sql, params); });
}

std::int64_t Database::execute(std::string sql, std::vector<SqlValue> params) {
    return run([&](Connection& c) { return c.execute(sql, params); });
}

std::int64_t Database::insert(std::string sql, std::vector<SqlValue> params) {
    return run([&](Connection& c) {
        c.execute(sql, params);
        // Read in the same job as the insert, so no other job can insert in between.
        return c.lastInsertRowId();
    });
}

WatchSubscription Database::watch(std::string sql, std::vector<SqlValue> params, std::set<std::string> tables,
                                  std::function<void(const ResultSet&)> onResult) {
    auto state = std::make_shared<WatchSubscription::State>();
    state->sql = std::move(sql);
    state->params = std::move(params);
    state->tables = std::move(tables);
    state->onResult = std::move(onResult);
    run([&](Connection& c) {
        // The first result and the registration share one job, so no write of another job falls
        // between them unseen. If this query throws, the watch is not registered.
        state->onResult(c.query(state->sql, state->params));
        std::lock_guard lock(watchMutex_);
        watches_.push_back(state);
    });
    return WatchSubscription(state);
}

}  // namespace tolvo::db
