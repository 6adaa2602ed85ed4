/*
 * Hands each digest, HMAC and Base64 call to the common helpers and adds a UTF-8 check on decoded
 * Base64.
 */
#include "features/scripts/domain/services/crypto_service.h"

#include "common/crypto/digest.h"
#include "common/text/base64.h"
#include "common/text/utf8.h"

namespace tolvo {

using common::Digest;

const CryptoService& CryptoService::instance() {
    static const CryptoService service;
    return service;
}

std::string CryptoService::md5Hash(std::string_view text) const {
    return common::digestHex(Digest::md5, text);
}
std::string CryptoService::sha1Hash(std::string_view text) const {
    return common::digestHex(Digest::sha1, text);
}
std::string CryptoService::sha256Hash(std::string_view text) const {
    return common::digestHex(Digest::sha256, text);
}
std::string CryptoService::sha512Hash(std::string_view text) const {
    return common::digestHex(Digest::sha512, text);
}
// The helper takes the key before the message, the reverse of this signature; both have the same
// type, so a swap would compile and yield a different HMAC.
std::string CryptoService::hmacSha256(std::string_view message, std::string_view key) const {
    return common::hmacHex(Digest::sha256, key, message);
}
std::string CryptoService::hmacSha512(std::string_view message, std::string_view key) const {
    return common::hmacHex(Digest::sha512, key, message);
}

std::string base64EncodeText(std::string_view text) {
    return common::base64Encode(text);
}

std::optional<std::string> base64DecodeToUtf8(std::string_view text) {
    // "YQ" decodes to "a" just as "YQ==" does; "/w==" is valid Base64 but gives the lone byte
    // 0xFF, which is not UTF-8, so the result is nothing.
    auto out = common::base64Decode(text, {.paddingOptional = true});
    if (!out || !common::isValidUtf8(*out)) return std::nullopt;
    return out;
}

}  // namespace tolvo
