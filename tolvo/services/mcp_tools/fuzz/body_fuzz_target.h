#pragma once

// The fuzz target of every walk the MCP tools make of JSON that came from outside: the value-free
// skeleton of a response body, the masking of secret members in stored bodies, the redaction of a
// stored request, the audit log's copy of a call's arguments, and the two JSON shape tools; and
// beside them the application's other readers of such JSON (a stored request read back, a response
// kept in the history, an imported cookie file). When
// the first byte is odd the rest is a nesting recipe (common/json/nested_json_recipe.h), else the
// rest is the text itself. Whatever the text: no crash, no exception, and texts for the agent
// that are UTF-8 (and JSON where they are meant to be).

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvo::mcp::fuzz {

// What was wrong; empty when nothing was.
std::string checkBodyWalks(const std::uint8_t* data, std::size_t size);

}  // namespace tolvo::mcp::fuzz
