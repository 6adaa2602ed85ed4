/*
 * Wraps OpenSSL's EVP interface so that one call handles one whole message. Both directions pick
 * the cipher from the key length, run a single chain of EVP calls on a fresh context and turn a
 * failing step into a "crypto" error. Encryption appends the tag to the cipher text and decryption
 * cuts it off the end, so the output of one is the input of the other under the same key and
 * nonce. No state outlives a call.
 */
#include "core/security/aes_gcm.h"

#include <openssl/evp.h>

#include <memory>

namespace tolvo {

namespace {

const EVP_CIPHER* cipherFor(std::size_t keyLength) {
    switch (keyLength) {
        case 16:
            return EVP_aes_128_gcm();
        case 24:
            return EVP_aes_192_gcm();
        case 32:
            return EVP_aes_256_gcm();
        default:
            return nullptr;
    }
}

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

Result<Bytes> AesGcm::decrypt(const Bytes& key, const Bytes& nonce, const Bytes& cipherAndTag) {
    const EVP_CIPHER* cipher = cipherFor(key.size());
    if (!cipher) return fail("crypto", "Invalid key size: " + std::to_string(key.size()));
    if (nonce.size() != 12) return fail("crypto", "Invalid IV size: " + std::to_string(nonce.size()));
    if (cipherAndTag.size() < 16) return fail("crypto", "Cipher text too short");
    const std::size_t cipherLength = cipherAndTag.size() - 16;
    Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Bytes plain(cipherLength + 16);
    int written = 0;
    int final = 0;
    Bytes tag(cipherAndTag.end() - 16, cipherAndTag.end());
    // The order matters: the cipher is set before the nonce length, and that length before the
    // nonce itself. A null context stops the chain at its first term. EVP_DecryptUpdate writes
    // plain text before the tag has been checked, so `plain` must not leave this function unless
    // EVP_DecryptFinal_ex returned 1.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), plain.data(), &written, cipherAndTag.data(),
                                      static_cast<int>(cipherLength)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &final) == 1;
    if (!ok) return fail("crypto", "Authentication failed");
    plain.resize(static_cast<std::size_t>(written + final));
    return plain;
}

Result<Bytes> AesGcm::encrypt(const Bytes& key, const Bytes& nonce, const Bytes& plainText) {
    const EVP_CIPHER* cipher = cipherFor(key.size());
    if (!cipher || nonce.size() != 12) return fail("crypto", "Invalid key or nonce");
    Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Bytes out(plainText.size() + 16 + 16);
    int written = 0;
    int final = 0;
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) == 1 &&
        EVP_EncryptUpdate(ctx.get(), out.data(), &written, plainText.data(), static_cast<int>(plainText.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &final) == 1;
    if (!ok) return fail("crypto", "Encryption failed");
    // Cut to the cipher text before the tag is appended: 5 bytes of plain text start with a
    // 37-byte buffer, shrink to 5 and return as 21.
    out.resize(static_cast<std::size_t>(written + final));
    Bytes tag(16);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()) != 1) return fail("crypto", "No tag");
    out.insert(out.end(), tag.begin(), tag.end());
    return out;
}

}  // namespace tolvo
