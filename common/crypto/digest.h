#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Hashes, HMACs and randomness over OpenSSL. Byte strings are std::string.
namespace tolvo::common {

enum class Digest { md5, sha1, sha256, sha384, sha512, sha512_256 };

std::string digest(Digest kind, std::string_view data);  // raw bytes
std::string digestHex(Digest kind, std::string_view data);
std::string hmac(Digest kind, std::string_view key, std::string_view data);  // raw bytes
std::string hmacHex(Digest kind, std::string_view key, std::string_view data);

inline std::string sha256Hex(std::string_view data) {
    return digestHex(Digest::sha256, data);
}
inline std::string hmacSha256(std::string_view key, std::string_view data) {
    return hmac(Digest::sha256, key, data);
}

// A digest of data that arrives in pieces.
class Hasher {
public:
    explicit Hasher(Digest kind);
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void update(std::string_view piece);
    std::string finish();  // raw bytes; the hasher is spent

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Bytes from the system's secure random source; throws when it fails.
std::string randomBytes(std::size_t count);
// A random version-4 UUID in lower-case hexadecimal, 36 characters.
std::string uuidV4();

// Frees what OpenSSL keeps for the calling thread (its random generators, its error queue); the
// thread's next call makes it again. OpenSSL frees it itself when the thread ends, but a thread
// that ends while the program exits (a pool's, whose waiter wakes before the thread's own
// clean-up has run, or a detached one) loses that race one time in a few: the program's exit
// takes OpenSSL down first and the thread's state is left behind, a leak. A task of a worker
// that is not joined calls this when it is done.
void releaseThreadCryptoState();

}  // namespace tolvo::common
