#include "features/scripts/domain/services/script_engine/host_bridges.h"

#include <functional>
#include <string>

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

void bridge(JsContext& context, const std::string& name, JsContext::HostFunction function) {
    context.registerHostFunction(name, std::move(function));
    context.evaluate("function " + name + "() { return sendMessage(\"" + name +
                     "\", JSON.stringify(Array.prototype.slice.call(arguments))); }");
}

void digestBridge(JsContext& context, const std::string& name,
                  std::string (CryptoService::*digest)(std::string_view) const) {
    bridge(context, name,
           [digest](const Json& args) { return (CryptoService::instance().*digest)(argumentText(args, 0)); });
}

void hmacBridge(JsContext& context, const std::string& name,
                std::string (CryptoService::*hmac)(std::string_view, std::string_view) const) {
    bridge(context, name, [hmac](const Json& args) {
        if (args.size() < 2) return std::string();
        return (CryptoService::instance().*hmac)(argumentText(args, 0), argumentText(args, 1));
    });
}

}  // namespace

void injectCryptoBridges(JsContext& context) {
    digestBridge(context, "__crypto_md5", &CryptoService::md5Hash);
    digestBridge(context, "__crypto_sha1", &CryptoService::sha1Hash);
    digestBridge(context, "__crypto_sha256", &CryptoService::sha256Hash);
    digestBridge(context, "__crypto_sha512", &CryptoService::sha512Hash);
    hmacBridge(context, "__crypto_hmacSha256", &CryptoService::hmacSha256);
    hmacBridge(context, "__crypto_hmacSha512", &CryptoService::hmacSha512);
    bridge(context, "__crypto_base64Encode", [](const Json& args) { return base64EncodeText(argumentText(args, 0)); });
    bridge(context, "__crypto_base64Decode",
           [](const Json& args) { return base64DecodeToUtf8(argumentText(args, 0)).value_or(""); });
}

void injectUtilityBridges(JsContext& context) {
    bridge(context, "__util_uuid", [](const Json&) { return uuidV4(); });
}

}  // namespace tolvo
