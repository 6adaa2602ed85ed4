#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tolvo::bridge {

// JSON-RPC error codes the bridge answers with itself.
inline constexpr int kParseError = -32700;
inline constexpr int kInternalError = -32603;

// A one-line JSON-RPC error reply: {"error":{"code":..,"message":..},"id":..,"jsonrpc":"2.0"}.
// The id is the request's own unless it has none or a null one; then it is 0.
// "<", ">" and "&" inside texts are written as \u escapes.
std::string makeErrorResponse(const nlohmann::json* request, int code, std::string_view message);

}  // namespace tolvo::bridge
