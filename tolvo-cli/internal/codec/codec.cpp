/*
 * Converts bytes to and from text and wraps OpenSSL for digests, HMACs and random bytes. Results
 * are std::string values that may hold zero bytes, and the hex variants simply pass the raw result
 * through hexLower. Undecodable Base64 is answered with nullopt, whereas a failing OpenSSL call
 * throws std::runtime_error.
 */
#include "internal/codec/codec.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace tolvo::cli::codec {
namespace {

constexpr std::string_view kStdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Packs three bytes into 24 bits and reads them as four 6-bit indexes: "Man" is 0x4D616E, giving
// 19, 22, 5 and 46, hence "TWFu".
std::string encodeWith(std::string_view bytes, std::string_view alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts stop a byte of 0x80 or above from being sign-extended over its neighbours
        // where char is signed.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One byte left over makes two characters and two make three: "M" becomes "TQ==", or "TQ"
    // without padding.
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2) out += alphabet[(v >> 6) & 63];
        if (pad) out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

// Knows the standard alphabet, so "-" and "_" give -1. So does "=", which base64Decode must
// therefore handle before calling this.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

const EVP_MD* mdOf(Digest kind) {
    switch (kind) {
        case Digest::Md5:
            return EVP_md5();
        case Digest::Sha1:
            return EVP_sha1();
        case Digest::Sha256:
            return EVP_sha256();
        case Digest::Sha384:
            return EVP_sha384();
        case Digest::Sha512:
            return EVP_sha512();
    }
    // Reached just for a value outside the enumeration, as the switch covers the named ones.
    return EVP_sha256();
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    return encodeWith(bytes, kStdAlphabet, true);
}

std::string base64UrlEncode(std::string_view bytes) {
    return encodeWith(bytes, kUrlAlphabet, false);
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') clean += c;
    // Checked after the line breaks are gone, so wrapped text passes. Empty text is valid and
    // decodes to an empty string.
    if (clean.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(clean.size() / 4 * 3);
    for (std::size_t i = 0; i < clean.size(); i += 4) {
        const bool last = i + 4 == clean.size();
        int pads = 0;
        // Padding counts in the last group alone; an "=" elsewhere reaches sextet and fails the
        // decoding.
        if (last && clean[i + 3] == '=') pads = clean[i + 2] == '=' ? 2 : 1;
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            // Padded places contribute zero bits: "TQ==" gives 19, 16, 0, 0, so v is 0x4D0000 and,
            // with two pads, just the byte "M" is written.
            const int s = k >= 4 - pads ? 0 : sextet(clean[i + k]);
            if (s < 0) return std::nullopt;
            v = (v << 6) | static_cast<unsigned>(s);
        }
        out += static_cast<char>((v >> 16) & 0xFF);
        if (pads < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (pads < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

std::string hexLower(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type keeps b >> 4 within 0 to 15; a negative char would index outside the
    // table.
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string digest(Digest kind, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md.data(), &len, mdOf(kind), nullptr) != 1)
        throw std::runtime_error("digest failed");
    // Built with the length OpenSSL reported, 16 for Md5 or 32 for Sha256, since the buffer has
    // room for the largest digest and the bytes may include zeros.
    return {reinterpret_cast<const char*>(md.data()), len};
}

std::string digestHex(Digest kind, std::string_view data) {
    return hexLower(digest(kind, data));
}

std::string hmac(Digest kind, std::string_view key, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    static const unsigned char kEmpty = 0;
    // An empty view may carry a null pointer, so HMAC gets a real address together with length 0.
    const void* k = key.empty() ? &kEmpty : static_cast<const void*>(key.data());
    if (!HMAC(mdOf(kind), k, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              data.size(), md.data(), &len))
        throw std::runtime_error("hmac failed");
    return {reinterpret_cast<const char*>(md.data()), len};
}

std::string hmacHex(Digest kind, std::string_view key, std::string_view data) {
    return hexLower(hmac(kind, key, data));
}

std::string randomBytes(std::size_t count) {
    std::string out(count, '\0');
    // A count of 0 skips the call. On failure the throw prevents the zero-filled string from being
    // returned as random data.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("secure random source failed");
    return out;
}

std::string uuidV4() {
    std::string b = randomBytes(16);
    // Forces the version digit to 4 (0xAB becomes 0x4B) and, in byte 8, the top two bits to binary
    // 10 (0xFF becomes 0xBF), so that digit is 8, 9, a or b.
    b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0F) | 0x40);
    b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3F) | 0x80);
    const std::string h = hexLower(b);
    // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12; four hyphens bring the length to 36.
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

}  // namespace tolvo::cli::codec
