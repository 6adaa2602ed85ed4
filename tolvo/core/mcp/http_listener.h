#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>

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

// The HTTP listener of the MCP server: one request per connection, read within `McpReadLimits`,
// so that slow or endless requests hold a worker for a bounded time only. `closeConnections`
// ends every open connection at once (the server's forced close on stop).
class McpHttpListener : public httplib::Server {
public:
    explicit McpHttpListener(McpReadLimits limits) : limits_(limits) {}

    void closeConnections();

private:
    bool process_and_close_socket(socket_t sock) override;

    McpReadLimits limits_;
    std::mutex mutex_;
    std::set<socket_t> open_;
    bool closing_ = false;
};

}  // namespace tolvo::mcp
