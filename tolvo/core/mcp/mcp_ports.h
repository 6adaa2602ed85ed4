#pragma once

namespace tolvo::mcp {

// The loopback ports the MCP server tries in turn, the first free one wins. Clients find the
// application by trying the same ports, so a running Tolvo always listens within the product's
// range; `anyFree` lets the system pick a port instead (tests that run many applications at once,
// beside a Tolvo the developer is using, read the port from the server or its port file).
struct McpPortRange {
    int first = 52452;
    int last = 52461;

    static constexpr McpPortRange anyFree() { return {.first = 0, .last = 0}; }
    constexpr bool isAnyFree() const { return first == 0; }
    constexpr bool operator==(const McpPortRange&) const = default;
};

}  // namespace tolvo::mcp
