#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "data/connection.h"
#include "data/database_error.h"

namespace tolvo::db {

class Database;

// A live query: cancelled when the subscription is destroyed or `cancel` is called.
class WatchSubscription {
public:
    WatchSubscription() = default;
    WatchSubscription(WatchSubscription&&) noexcept = default;
    WatchSubscription& operator=(WatchSubscription&& other) noexcept;
    ~WatchSubscription() { cancel(); }
    void cancel();

private:
    friend class Database;
    struct State;
    explicit WatchSubscription(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// One database file behind one connection, owned by a worker thread of its own. The
// connection opens at the first statement (through the opener, which keys the file and
// applies the schema); an opening that fails leaves every later statement failing with the
// same error. Callers block until their statement has run; calls made from the worker itself
// (inside a transaction body or a watch callback) run at once on the same connection. The last
// owner must not release a database from inside one of its own watch callbacks.
class Database {
public:
    using Opener = std::function<Connection()>;

    explicit Database(Opener opener);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Closes the connection and stops the worker; every later statement fails.
    void close();
    // Writes what the write-ahead log holds into the file and empties the log, when the
    // connection is open (it is not opened for this) and no transaction runs.
    void checkpoint();

    ResultSet query(std::string sql, std::vector<SqlValue> params = {});
    // Runs one statement and returns the number of rows it changed.
    std::int64_t execute(std::string sql, std::vector<SqlValue> params = {});
    // Runs one INSERT and returns the row id of the new row.
    std::int64_t insert(std::string sql, std::vector<SqlValue> params = {});

    // Runs `body` in one transaction (a savepoint when one is already open): an exception
    // rolls back everything the body wrote and is passed on. No other caller's statement
    // runs between the body's statements. Watches hear of the changes after the commit.
    template <class F>
    auto transaction(F&& body) -> std::invoke_result_t<F&>;

    // Runs `body` in one deferred transaction (a savepoint when one is already open): its reads
    // all see the file as it was at the first of them, and the file's locks are taken once for
    // them all instead of once a statement. It takes no write lock until the body writes; a write
    // commits with it, and an exception rolls back what the body wrote and is passed on.
    template <class F>
    auto readTransaction(F&& body) -> std::invoke_result_t<F&>;

    // Runs `fn` with the connection on the worker.
    template <class F>
    auto run(F&& fn) -> std::invoke_result_t<F&, Connection&>;

    // Calls `onResult` with the query's rows now and again after every commit that changed one
    // of `tables`, before the writing call returns. Callbacks run on the worker thread.
    WatchSubscription watch(std::string sql, std::vector<SqlValue> params, std::set<std::string> tables,
                            std::function<void(const ResultSet&)> onResult);

    bool onWorker() const { return std::this_thread::get_id() == workerId_; }

private:
    using Job = std::function<void()>;

    void post(Job job);
    void workerLoop();
    Connection& connection();
    void afterJob();
    void notifyWatches(const std::set<std::string>& changed);
    template <class F>
    auto inTransaction(F& body, bool deferred) -> std::invoke_result_t<F&>;
    void runInTransaction(const std::function<void()>& body, bool deferred);

    Opener opener_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    bool closed_ = false;
    std::thread worker_;
    std::thread::id workerId_;

    // Worker-only state.
    Connection connection_;
    std::exception_ptr openError_;
    int transactionDepth_ = 0;

    std::mutex watchMutex_;
    std::vector<std::shared_ptr<WatchSubscription::State>> watches_;
};

struct WatchSubscription::State {
    std::string sql;
    std::vector<SqlValue> params;
    std::set<std::string> tables;
    std::function<void(const ResultSet&)> onResult;
    std::recursive_mutex running;  // held while the callback runs, so cancel waits for it
    bool active = true;
};

template <class F>
auto Database::run(F&& fn) -> std::invoke_result_t<F&, Connection&> {
    using R = std::invoke_result_t<F&, Connection&>;
    if (onWorker()) return fn(connection());
    std::promise<R> promise;
    auto future = promise.get_future();
    // Watches hear of a committed change before the writer's call returns.
    post([&] {
        try {
            if constexpr (std::is_void_v<R>) {
                fn(connection());
                afterJob();
                promise.set_value();
            } else {
                auto result = fn(connection());
                afterJob();
                promise.set_value(std::move(result));
            }
        } catch (...) {
            afterJob();
            promise.set_exception(std::current_exception());
        }
    });
    return future.get();
}

template <class F>
auto Database::transaction(F&& body) -> std::invoke_result_t<F&> {
    return inTransaction(body, false);
}

template <class F>
auto Database::readTransaction(F&& body) -> std::invoke_result_t<F&> {
    return inTransaction(body, true);
}

template <class F>
auto Database::inTransaction(F& body, bool deferred) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    return run([&](Connection&) -> R {
        if constexpr (std::is_void_v<R>) {
            runInTransaction([&] { body(); }, deferred);
        } else {
            std::optional<R> result;
            runInTransaction([&] { result.emplace(body()); }, deferred);
            return std::move(*result);
        }
    });
}

}  // namespace tolvo::db
