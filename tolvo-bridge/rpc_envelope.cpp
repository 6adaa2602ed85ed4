/*
 * Parses with a filter that sees just a key and its depth, so "code" and "message" pass under
 * "result" as well as "error".
 */
#include "rpc_envelope.h"

#include "common/json/bounded_json.h"

namespace tolvo::bridge {

nlohmann::json readRpcEnvelope(std::string_view text) {
    return common::parseJsonKeeping<nlohmann::json>(text, [](int depth, const std::string& key) {
        if (depth == 1) return key == "jsonrpc" || key == "id" || key == "method" || key == "result" || key == "error";
        return depth == 2 && (key == "code" || key == "message");
    });
}

}  // namespace tolvo::bridge
