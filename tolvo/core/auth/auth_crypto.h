#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"

namespace tolvo::auth_crypto {

enum class DigestKind { md5, sha1, sha256, sha384, sha512, sha512_256 };

Bytes toBytes(std::string_view text);
Bytes digest(DigestKind kind, std::string_view data);
Bytes hmac(DigestKind kind, std::string_view key, std::string_view data);
inline Bytes hmac(DigestKind kind, const Bytes& key, std::string_view data) {
    return hmac(kind, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), data);
}
std::string toHex(const Bytes& bytes);      // lower case
std::string base64Url(const Bytes& bytes);  // no padding
// From the secure random source.
Bytes randomBytes(std::size_t count);
std::string randomHex(std::size_t byteCount);

}  // namespace tolvo::auth_crypto
