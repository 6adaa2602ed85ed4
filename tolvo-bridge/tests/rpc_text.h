#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tolvo::bridge::test {

// A JSON-RPC request as a client writes it, on one line.
inline std::string rpcText(int id, const std::string& method) {
    return nlohmann::json({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}}).dump();
}

}  // namespace tolvo::bridge::test
