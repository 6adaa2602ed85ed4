#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace tolvo::mcp {

// How long and how much a client may take to send its request.
struct McpReadLimits {
    // The request line and headers: a client that trickles them, or never ends them, loses
    // its connection once either limit is reached.
    std::chrono::milliseconds headTime{std::chrono::seconds(10)};
    std::size_t headBytes = 64 * 1024;
    // The whole request, body included.
    std::chrono::milliseconds requestTime{std::chrono::seconds(30)};
};

// The listener's threads. `requestWorkers` of them serve requests; a worker whose connection
// turns into an event stream leaves that number while the stream lasts (a fresh worker takes its
// place), so that open streams never take the threads requests are served on. When its stream
// ends, a worker the pool no longer needs ends too.
class McpWorkerPool : public httplib::TaskQueue {
public:
    explicit McpWorkerPool(std::size_t requestWorkers);
    ~McpWorkerPool() override;
    McpWorkerPool(const McpWorkerPool&) = delete;
    McpWorkerPool& operator=(const McpWorkerPool&) = delete;

    void enqueue(std::function<void()> job) override;
    void shutdown() override;

    // On a worker of a pool: its connection holds an event stream from now on, until it returns.
    static void currentWorkerHoldsStream();
    // Threads alive, and how many of them serve requests (for tests and logs).
    std::size_t threadCount() const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<bool> done;
    };
    void work(const std::shared_ptr<bool>& done);
    void spawnLocked();
    void reapLocked();

    const std::size_t requestWorkers_;
    mutable std::mutex mutex_;
    std::condition_variable jobsChanged_;
    std::deque<std::function<void()>> jobs_;
    std::list<Worker> workers_;
    std::vector<std::thread> finished_;
    std::size_t serving_ = 0;  // workers that take requests, streams aside
    bool stopping_ = false;
};

// The HTTP listener of the MCP server: one request per connection, read within `McpReadLimits`,
// so that slow or endless requests hold a worker for a bounded time only, and at most
// `kMaxReading` connections at once may be waited on for the rest of their request: past that the
// one that has been sending longest is closed, so that slow senders never hold every worker. A
// connection whose request has come whole (one waiting for its answer, however long the user
// takes) is no slow sender.
// `closeConnections` ends every open connection at once (the server's forced close on stop).
class McpHttpListener : public httplib::Server {
public:
    static constexpr std::size_t kRequestWorkers = 64;
    static constexpr std::size_t kMaxReading = 48;
    // Connections the system keeps ready to be taken while every worker is busy.
    static constexpr int kListenBacklog = 1024;

    explicit McpHttpListener(McpReadLimits limits);

    void closeConnections();
    // On the worker serving a request: its request has been read whole (head and body).
    static void currentRequestRead();
    // On the worker serving a request: its body declares this length (Content-Length).
    static void currentBodyDeclares(std::uint64_t bytes);
    // On the worker serving a request: the answer is an event stream, which holds the worker.
    static void currentRequestIsStream();

    McpWorkerPool& pool() { return *pool_; }

private:
    struct Reading {
        socket_t sock;
        std::chrono::steady_clock::time_point since;
    };
    bool process_and_close_socket(socket_t sock) override;
    void senderWaits(socket_t sock);
    bool senderGivesWay(socket_t sock);
    void doneReading(socket_t sock);
    void lingerAndDrop(socket_t sock, std::optional<std::uint64_t> stillToCome);

    McpReadLimits limits_;
    McpWorkerPool* pool_ = nullptr;  // owned by httplib (new_task_queue)
    std::mutex mutex_;
    std::set<socket_t> open_;
    std::list<Reading> reading_;  // waited on for their bytes, oldest first
    bool closing_ = false;
};

}  // namespace tolvo::mcp
