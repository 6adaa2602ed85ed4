#include "features/scripts/domain/services/script_engine/host_bridges.h"

#include <functional>
#include <string>
#include <vector>

#include "features/scripts/domain/services/crypto_service.h"
#include "features/scripts/domain/services/script_engine/js_context.h"
#include "model/uuid.h"

namespace tolvo {
namespace {

std::string argumentText(const Json& arguments, std::size_t index) {
    if (index >= arguments.size()) return "";
    const Json& v = arguments[index];
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

struct Bridge {
    const char* name;
    JsContext::HostFunction function;
};

// Registers the host functions and declares their script functions in one evaluation. The
// declarations are the same for every engine, so they are made an engine string once.
void bridge(JsContext& context, std::vector<Bridge> bridges, const jsc::JsString& declarations) {
    for (auto& b : bridges) context.registerHostFunction(b.name, std::move(b.function));
    context.evaluate(declarations);
}

std::string declarationsOf(const std::vector<Bridge>& bridges) {
    std::string out;
    for (const auto& b : bridges) {
        const std::string name = b.name;
        out += "function " + name + "() { return sendMessage(\"" + name +
               "\", JSON.stringify(Array.prototype.slice.call(arguments))); }\n";
    }
    return out;
}

Bridge digestBridge(const char* name, std::string (CryptoService::*digest)(std::string_view) const) {
    return {name, [digest](const Json& args) { return (CryptoService::instance().*digest)(argumentText(args, 0)); }};
}

Bridge hmacBridge(const char* name, std::string (CryptoService::*hmac)(std::string_view, std::string_view) const) {
    return {name, [hmac](const Json& args) {
                if (args.size() < 2) return std::string();
                return (CryptoService::instance().*hmac)(argumentText(args, 0), argumentText(args, 1));
            }};
}

}  // namespace

void injectCryptoBridges(JsContext& context) {
    std::vector<Bridge> bridges;
    bridges.push_back(digestBridge("__crypto_md5", &CryptoService::md5Hash));
    bridges.push_back(digestBridge("__crypto_sha1", &CryptoService::sha1Hash));
    bridges.push_back(digestBridge("__crypto_sha256", &CryptoService::sha256Hash));
    bridges.push_back(digestBridge("__crypto_sha512", &CryptoService::sha512Hash));
    bridges.push_back(hmacBridge("__crypto_hmacSha256", &CryptoService::hmacSha256));
    bridges.push_back(hmacBridge("__crypto_hmacSha512", &CryptoService::hmacSha512));
    bridges.push_back(
        {"__crypto_base64Encode", [](const Json& args) { return base64EncodeText(argumentText(args, 0)); }});
    bridges.push_back({"__crypto_base64Decode",
                       [](const Json& args) { return base64DecodeToUtf8(argumentText(args, 0)).value_or(""); }});
    static const jsc::JsString declarations(declarationsOf(bridges));
    bridge(context, std::move(bridges), declarations);
}

void injectUtilityBridges(JsContext& context) {
    std::vector<Bridge> bridges;
    bridges.push_back({"__util_uuid", [](const Json&) { return uuidV4(); }});
    static const jsc::JsString declarations(declarationsOf(bridges));
    bridge(context, std::move(bridges), declarations);
}

}  // namespace tolvo
