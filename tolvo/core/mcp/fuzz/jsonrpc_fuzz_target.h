#pragma once

// The fuzz target of the MCP server's JSON-RPC entry point: any bytes a local program can POST
// to /mcp. The first byte chooses the headers (with or without a session, its Accept) and, with
// its bit 8, a body made from a nesting recipe (common/json/nested_json_recipe.h): the second
// byte then says where in a message the nested value stands. Otherwise the rest is the body. What a reply must be
// whatever the body: an answer in bounded time, a status the server gives, a body that is well-formed UTF-8 JSON, and
// for a 200 one JSON-RPC reply.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvo::mcp::fuzz {

// What was wrong with the server's answer to the input; empty when nothing was. Sets up a
// server (and the Qt application it needs when there is none) on the first call.
std::string checkJsonRpcEntry(const std::uint8_t* data, std::size_t size);

}  // namespace tolvo::mcp::fuzz
