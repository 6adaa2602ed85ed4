#include "error_response.h"

namespace tolvo::bridge {
namespace {

// Outside strings the serialised JSON holds none of these characters, so a plain replacement is exact.
std::string escapeHtmlCharacters(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (const char c : json) {
        switch (c) {
            case '<':
                out += "\\u003c";
                break;
            case '>':
                out += "\\u003e";
                break;
            case '&':
                out += "\\u0026";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string makeErrorResponse(const nlohmann::json* request, int code, std::string_view message) {
    nlohmann::json id = nullptr;
    if (request != nullptr && request->is_object()) {
        const auto it = request->find("id");
        if (it != request->end() && (it->is_string() || it->is_number())) id = *it;
    }
    // nlohmann::json keeps object members sorted, which is the order this reply is written in.
    const nlohmann::json reply = {
        {"jsonrpc", "2.0"},
        {"id", id},
        {"error", {{"code", code}, {"message", std::string(message)}}},
    };
    return escapeHtmlCharacters(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace tolvo::bridge
