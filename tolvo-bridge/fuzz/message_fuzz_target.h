#pragma once

// The fuzz target of the bridge's readers of outside bytes: a client line (as the message loop
// reads it) and a server's event stream and reply. With the first byte odd the rest is a nesting
// recipe (common/json/nested_json_recipe.h) whose value stands in a message; else the rest is the
// bytes themselves. Whatever they are: no crash or exception, every line for the client one
// JSON-RPC message on one line, and nothing passed on that is not one.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvo::bridge::fuzz {

// What was wrong; empty when nothing was.
std::string checkMessageReaders(const std::uint8_t* data, std::size_t size);

}  // namespace tolvo::bridge::fuzz
