/*
 * Computes digests, HMACs and random bytes through OpenSSL and turns bytes into hex or URL-safe
 * base64 text. digest and hmac both pick their algorithm through md, write into a buffer of the
 * largest digest size and cut it to the length OpenSSL reports. A failing OpenSSL call throws
 * std::runtime_error, so no partial result is returned.
 */
#include "core/auth/auth_crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tolvo::auth_crypto {
namespace {

const EVP_MD* md(DigestKind kind) {
    switch (kind) {
        case DigestKind::md5:
            return EVP_md5();
        case DigestKind::sha1:
            return EVP_sha1();
        case DigestKind::sha256:
            return EVP_sha256();
        case DigestKind::sha384:
            return EVP_sha384();
        case DigestKind::sha512:
            return EVP_sha512();
        case DigestKind::sha512_256:
            return EVP_sha512_256();
    }
    // Reached only by a value outside the enumerators above, which then counts as SHA-256.
    return EVP_sha256();
}

}  // namespace

Bytes toBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes digest(DigestKind kind, std::string_view data) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, md(kind), nullptr) != 1)
        throw std::runtime_error("digest failed");
    // SHA-1, for example, leaves 20 bytes of the buffer.
    out.resize(length);
    return out;
}

Bytes hmac(DigestKind kind, std::string_view key, std::string_view data) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    // An empty string_view may carry a null pointer; this byte gives OpenSSL a non-null key
    // address, with length 0.
    static const unsigned char emptyKey = 0;
    const void* keyData = key.empty() ? static_cast<const void*>(&emptyKey) : static_cast<const void*>(key.data());
    if (!HMAC(md(kind), keyData, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              data.size(), out.data(), &length))
        throw std::runtime_error("HMAC failed");
    out.resize(length);
    return out;
}

std::string toHex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        // High half first: 0xaf gives 10 and 15, so "af".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The bytes fb ff encode as "+/8=" and come out as "-_8".
std::string base64Url(const Bytes& bytes) {
    std::string text = base64Encode(bytes);
    for (auto& c : text) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

Bytes randomBytes(std::size_t count) {
    Bytes out(count);
    // A count of zero skips the random source and returns empty bytes.
    if (count && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
        throw std::runtime_error("no secure random bytes");
    return out;
}

std::string randomHex(std::size_t byteCount) {
    return toHex(randomBytes(byteCount));
}

}  // namespace tolvo::auth_crypto
