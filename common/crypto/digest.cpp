/*
 * Wraps OpenSSL's digests, HMAC and random generator, and turns a failed call into a
 * std::runtime_error, so a caller gets a complete result or an exception. One-shot and incremental
 * hashing both pick their algorithm through mdOf and return raw bytes, which the hex variants pass
 * through hexLower. Hasher must be fed with update before the one call to finish. The only state
 * that outlives a call here is a block of random bytes per thread, from which uuidV4 takes its
 * identifiers.
 */
#include "common/crypto/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <unistd.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include "common/text/hex.h"

namespace tolvo::common {
namespace {

const EVP_MD* mdOf(Digest kind) {
    switch (kind) {
        case Digest::md5:
            return EVP_md5();
        case Digest::sha1:
            return EVP_sha1();
        case Digest::sha256:
            return EVP_sha256();
        case Digest::sha384:
            return EVP_sha384();
        case Digest::sha512:
            return EVP_sha512();
        case Digest::sha512_256:
            return EVP_sha512_256();
    }
    // Reached only by a value that is no enumerator, such as one made by a cast.
    return EVP_sha256();
}

}  // namespace

std::string digest(Digest kind, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md.data(), &len, mdOf(kind), nullptr) != 1)
        throw std::runtime_error("digest failed");
    // The length is passed explicitly because a raw digest may hold zero bytes; len is what
    // OpenSSL wrote, for example 16 for MD5 and 32 for SHA-256, not the size of the buffer.
    return {reinterpret_cast<const char*>(md.data()), len};
}

std::string digestHex(Digest kind, std::string_view data) {
    return hexLower(digest(kind, data));
}

std::string hmac(Digest kind, std::string_view key, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    // OpenSSL refuses a null key pointer even for a key of length zero.
    static const unsigned char kEmpty = 0;
    const void* k = key.empty() ? &kEmpty : static_cast<const void*>(key.data());
    if (!HMAC(mdOf(kind), k, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              data.size(), md.data(), &len))
        throw std::runtime_error("HMAC failed");
    return {reinterpret_cast<const char*>(md.data()), len};
}

std::string hmacHex(Digest kind, std::string_view key, std::string_view data) {
    return hexLower(hmac(kind, key, data));
}

struct Hasher::State {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // EVP_MD_CTX_free accepts null, so this also holds when the allocation failed and the Hasher
    // constructor throws.
    ~State() { EVP_MD_CTX_free(ctx); }
};

Hasher::Hasher(Digest kind) : state_(std::make_unique<State>()) {
    if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, mdOf(kind), nullptr) != 1)
        throw std::runtime_error("digest failed");
}

// Defaulted here, where State is complete: unique_ptr cannot delete the type that the header only
// declares.
Hasher::~Hasher() = default;

// Piece boundaries do not affect the result: "ab" then "c" gives the digest of "abc".
void Hasher::update(std::string_view piece) {
    if (EVP_DigestUpdate(state_->ctx, piece.data(), piece.size()) != 1) throw std::runtime_error("digest failed");
}

std::string Hasher::finish() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    // Finalises the context, and nothing here initialises it again, so each message needs a new
    // Hasher.
    if (EVP_DigestFinal_ex(state_->ctx, md.data(), &len) != 1) throw std::runtime_error("digest failed");
    return {reinterpret_cast<const char*>(md.data()), len};
}

void releaseThreadCryptoState() {
    OPENSSL_thread_stop();
}

std::string randomBytes(std::size_t count) {
    std::string out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("secure random source failed");
    return out;
}

namespace {

// Random bytes for identifiers, drawn from the CSPRNG a block at a time: a conversion makes tens
// of thousands of them, and one draw each cost more than all the rest of making one. Each byte
// is handed out once; a forked child draws a block of its own instead of repeating what its
// parent still holds.
class IdentifierRandom {
public:
    void take(unsigned char* out, std::size_t count) {
        const pid_t pid = ::getpid();
        // A request is never split across blocks: a remainder too short for it is dropped. At 16
        // bytes a UUID, 4096 bytes serve 256 of them and the 257th draws again. count must not
        // exceed the block size.
        if (pid != owner_ || used_ + count > block_.size()) {
            if (RAND_bytes(block_.data(), static_cast<int>(block_.size())) != 1)
                throw std::runtime_error("secure random source failed");
            // Set only after a successful draw, so after a failure the next call tries again.
            owner_ = pid;
            used_ = 0;
        }
        std::memcpy(out, block_.data() + used_, count);
        used_ += count;
    }

private:
    std::array<unsigned char, 4096> block_{};
    // Starts as used up, so the first take draws a block before handing out bytes.
    std::size_t used_ = block_.size();
    pid_t owner_ = 0;
};

}  // namespace

std::string uuidV4() {
    // One block per thread, so taking bytes needs no lock.
    thread_local IdentifierRandom random;
    std::array<unsigned char, 16> b{};
    random.take(b.data(), b.size());
    // The high four bits become the version: 0xAB turns into 0x4B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    // The top two bits become binary 10, the variant: 0xFF turns into 0xBF.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(36, '-');
    std::size_t at = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // The string was filled with dashes, so skipping a position leaves one at 8, 13, 18 and
        // 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) ++at;  // the dashes
        out[at++] = kDigits[b[i] >> 4];
        out[at++] = kDigits[b[i] & 0x0F];
    }
    return out;
}

}  // namespace tolvo::common
