#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"

namespace tolvo {

using Bytes = std::vector<std::uint8_t>;

// AES-GCM with a 12-byte nonce, a 16-byte tag and no additional data; the
// key length picks AES-128, -192 or -256.
struct AesGcm {
    // `cipherAndTag` is the cipher text followed by the 16-byte tag.
    static Result<Bytes> decrypt(const Bytes& key, const Bytes& nonce, const Bytes& cipherAndTag);
    // The cipher text followed by the tag (for tests and for peers that need it).
    static Result<Bytes> encrypt(const Bytes& key, const Bytes& nonce, const Bytes& plain);
};

// Standard Base64; nothing on a malformed text.
Result<Bytes> base64Decode(const std::string& text);
std::string base64Encode(const Bytes& bytes);
// Pairs of hexadecimal digits to bytes; a trailing odd digit is ignored.
Result<Bytes> hexToBytes(const std::string& hex);

}  // namespace tolvo
