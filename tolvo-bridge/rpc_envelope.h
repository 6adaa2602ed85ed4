#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace tolvo::bridge {

// A JSON-RPC message as the bridge reads it: only the members it decides on ("jsonrpc", "id",
// "method", "result", "error", and an error's "code" and "message") are built; the rest of the
// text is read past. The bridge forwards the text itself, so a request whose arguments hold an
// object of any width costs one pass and no more. Discarded when the text is no JSON or nests
// too deep.
nlohmann::json readRpcEnvelope(std::string_view text);

}  // namespace tolvo::bridge
