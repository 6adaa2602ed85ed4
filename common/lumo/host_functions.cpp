#include "common/lumo/host_functions.h"

#include "common/crypto/digest.h"
#include "common/text/base64.h"
#include "common/text/utf8.h"

namespace tolvo::common::lumo {
namespace {

const std::string& argument(const std::vector<std::string>& arguments, std::size_t index) {
    static const auto* none = new std::string;
    return index < arguments.size() ? arguments[index] : *none;
}

HostFunction digestOf(const char* name, Digest kind) {
    return {name, [kind](const std::vector<std::string>& a) { return digestHex(kind, argument(a, 0)); }};
}

// The text is the message, the key the second argument; fewer than two give the empty text.
HostFunction hmacOf(const char* name, Digest kind) {
    return {name, [kind](const std::vector<std::string>& a) {
                return a.size() < 2 ? std::string() : hmacHex(kind, a[1], a[0]);
            }};
}

}  // namespace

// Never destroyed: script workers may still be making an engine while the program ends.
const std::vector<HostFunction>& hostFunctions() {
    static const auto* functions = new std::vector<HostFunction>{
        digestOf("__crypto_md5", Digest::md5),
        digestOf("__crypto_sha1", Digest::sha1),
        digestOf("__crypto_sha256", Digest::sha256),
        digestOf("__crypto_sha512", Digest::sha512),
        hmacOf("__crypto_hmacSha256", Digest::sha256),
        hmacOf("__crypto_hmacSha512", Digest::sha512),
        {"__crypto_base64Encode", [](const std::vector<std::string>& a) { return base64Encode(argument(a, 0)); }},
        // Decoded bytes that are not UTF-8 give the empty text, as text that is not Base64 does.
        {"__crypto_base64Decode",
         [](const std::vector<std::string>& a) {
             auto out = base64Decode(argument(a, 0), {.paddingOptional = true});
             return out && isValidUtf8(*out) ? *out : std::string();
         }},
        {"__util_uuid", [](const std::vector<std::string>&) { return uuidV4(); }},
    };
    return *functions;
}

}  // namespace tolvo::common::lumo
