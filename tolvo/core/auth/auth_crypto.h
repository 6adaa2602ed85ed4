#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/crypto/digest.h"
#include "common/text/base64.h"
#include "common/text/hex.h"
#include "core/bytes.h"

// The shared digests in the Bytes form the request signers work on.
namespace tolvo::auth_crypto {

using DigestKind = common::Digest;

inline Bytes digest(DigestKind kind, std::string_view data) {
    return toBytes(common::digest(kind, data));
}
inline Bytes hmac(DigestKind kind, std::string_view key, std::string_view data) {
    return toBytes(common::hmac(kind, key, data));
}
inline Bytes hmac(DigestKind kind, const Bytes& key, std::string_view data) {
    return auth_crypto::hmac(kind, asText(key), data);
}
inline std::string toHex(const Bytes& bytes) {  // lower case
    return common::hexLower(asText(bytes));
}
inline std::string base64Url(const Bytes& bytes) {  // no padding
    return common::base64UrlEncode(asText(bytes));
}
// From the secure random source.
inline Bytes randomBytes(std::size_t count) {
    return toBytes(common::randomBytes(count));
}
inline std::string randomHex(std::size_t byteCount) {
    return common::hexLower(common::randomBytes(byteCount));
}

}  // namespace tolvo::auth_crypto
