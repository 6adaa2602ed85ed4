#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/error.h"

namespace tolvo {

// AES-GCM with a 12-byte nonce, a 16-byte tag and no additional data; the
// key length picks AES-128, -192 or -256.
struct AesGcm {
    // `cipherAndTag` is the cipher text followed by the 16-byte tag.
    static Result<Bytes> decrypt(const Bytes& key, const Bytes& nonce, const Bytes& cipherAndTag);
    // The cipher text followed by the tag (for tests and for peers that need it).
    static Result<Bytes> encrypt(const Bytes& key, const Bytes& nonce, const Bytes& plain);
};

}  // namespace tolvo
