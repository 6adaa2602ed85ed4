#include "features/scripts/domain/services/crypto_service.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "core/bytes.h"
#include "features/scripts/domain/services/utf8_text.h"

namespace tolvo {
namespace {

std::string hex(const unsigned char* data, unsigned int size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xF];
    }
    return out;
}

std::string digest(const EVP_MD* md, std::string_view text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), out, &size, md, nullptr);
    return hex(out, size);
}

std::string hmac(const EVP_MD* md, std::string_view message, std::string_view key) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), out, &size);
    return hex(out, size);
}

}  // namespace

const CryptoService& CryptoService::instance() {
    static const CryptoService service;
    return service;
}

std::string CryptoService::md5Hash(std::string_view text) const {
    return digest(EVP_md5(), text);
}
std::string CryptoService::sha1Hash(std::string_view text) const {
    return digest(EVP_sha1(), text);
}
std::string CryptoService::sha256Hash(std::string_view text) const {
    return digest(EVP_sha256(), text);
}
std::string CryptoService::sha512Hash(std::string_view text) const {
    return digest(EVP_sha512(), text);
}
std::string CryptoService::hmacSha256(std::string_view message, std::string_view key) const {
    return hmac(EVP_sha256(), message, key);
}
std::string CryptoService::hmacSha512(std::string_view message, std::string_view key) const {
    return hmac(EVP_sha512(), message, key);
}

std::string base64EncodeText(std::string_view text) {
    return base64Encode(Bytes(text.begin(), text.end()));
}

std::optional<std::string> base64DecodeToUtf8(std::string_view text) {
    const auto bytes = base64Decode(std::string(text));
    if (!bytes) return std::nullopt;
    std::string out(bytes->begin(), bytes->end());
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

}  // namespace tolvo
