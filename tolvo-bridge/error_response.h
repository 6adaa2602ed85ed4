#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tolvo::bridge {

// JSON-RPC error codes the bridge answers with itself.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kInternalError = -32603;

// A one-line JSON-RPC error reply: {"error":{"code":..,"message":..},"id":..,"jsonrpc":"2.0"}.
// The id is the request's own; null when it has none or none that can be read, so that no
// client takes the error for the answer to a request it sent with the id 0.
// "<", ">" and "&" inside texts are written as \u escapes.
std::string makeErrorResponse(const nlohmann::json* request, int code, std::string_view message);

}  // namespace tolvo::bridge
