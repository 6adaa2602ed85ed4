/*
 * Checks a client certificate's files ahead of a transfer, and records whether a server asked for
 * a certificate. The check settles the format, reads the file into memory and hands the bytes to
 * the PEM, DER or PKCS#12 branch; each helper returns the text of the first problem, or nullopt
 * when it found none. The recording half rests on one thread-local flag: making a watch clears it,
 * the OpenSSL callback sets it during a handshake and asked() reads it, so all three must happen
 * on the same thread.
 */
#include "common/http/client_certificate.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "common/text/ascii_case.h"

namespace tolvo::http_failure {
namespace {

// A certificate or key file is a few kilobytes; a file far larger is no such file.
constexpr std::uintmax_t kLargestFile = 16 * 1024 * 1024;

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// The file's bytes, or why they cannot be had (`what` names the file: "the client certificate file").
std::optional<std::string> readProblem(const std::string& path, const std::string& what, std::string& bytes) {
    // The error_code overloads report failures here instead of throwing, so a bad path becomes a
    // sentence for the user.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return what + " " + quoted(path) + " does not exist";
    if (!std::filesystem::is_regular_file(status)) return what + " " + quoted(path) + " is no file";
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return what + " " + quoted(path) + " cannot be read";
    // Checked before the file is opened, so that a huge file named by mistake is never loaded into
    // memory.
    if (size > kLargestFile) return what + " " + quoted(path) + " is too large to be a certificate or key";
    std::ifstream in(path, std::ios::binary);
    if (!in) return what + " " + quoted(path) + " cannot be read";
    // Binary mode matters: DER and PKCS#12 bytes must arrive without any line-end translation.
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return std::nullopt;
}

// These deleters let unique_ptr release the OpenSSL objects on every early return of the checks
// below.
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct Pkcs12Free {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};

// The BIO reads straight from `bytes` without copying them, so the string must outlive it and stay
// unchanged. The cap keeps the length within int, since a negative length would make OpenSSL look
// for a terminating zero instead.
std::unique_ptr<BIO, BioFree> memoryOf(const std::string& bytes) {
    return std::unique_ptr<BIO, BioFree>(
        BIO_new_mem_buf(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), kLargestFile))));
}

// Hands OpenSSL the passphrase, never asking on a terminal: an empty one opens nothing encrypted.
int passphraseOf(char* buffer, int size, int, void* user) {
    // `user` is the last argument of the PEM_read_bio calls in pemProblem, which must be a pointer
    // to a std::string.
    const auto& passphrase = *static_cast<const std::string*>(user);
    if (passphrase.empty() || size <= 0) return 0;
    // The text is cut to OpenSSL's buffer and gets no terminating zero; the returned length tells
    // where it ends.
    const int length = static_cast<int>(std::min<std::size_t>(passphrase.size(), static_cast<std::size_t>(size)));
    std::memcpy(buffer, passphrase.data(), static_cast<std::size_t>(length));
    return length;
}

// Both usual forms of an encrypted PEM key carry this word: the "BEGIN ENCRYPTED PRIVATE KEY" line
// and the older "Proc-Type: 4,ENCRYPTED" header. It only picks the message after a key has failed
// to load.
bool encryptedPem(const std::string& text) {
    return text.find("ENCRYPTED") != std::string::npos;
}

std::optional<std::string> pemProblem(const ClientCertificateFiles& files, const std::string& certificateBytes) {
    // A copy, because `files` is const and OpenSSL takes the callback's argument as a plain void*.
    std::string passphrase = files.passphrase;
    const auto certificateBio = memoryOf(certificateBytes);
    // The reader skips PEM blocks of other kinds, so a key may stand before the certificate in the
    // same file.
    std::unique_ptr<X509, X509Free> certificate(
        PEM_read_bio_X509(certificateBio.get(), nullptr, passphraseOf, &passphrase));
    if (!certificate)
        return "the client certificate file " + quoted(files.certificatePath) + " holds no PEM certificate";

    const bool ownKeyFile = !files.keyPath.empty();
    // Also the path the messages name, so a missing key is reported against the file that was
    // searched.
    const std::string& keyPath = ownKeyFile ? files.keyPath : files.certificatePath;
    std::string keyBytes;
    if (!ownKeyFile)
        keyBytes = certificateBytes;
    else if (auto problem = readProblem(keyPath, "the private key file", keyBytes))
        return problem;
    // A new BIO even when both are in one file: the first has already been read up to the end of
    // the certificate, and a key before it would be missed.
    const auto keyBio = memoryOf(keyBytes);
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, passphraseOf, &passphrase));
    if (!key) {
        // The order picks the message: without the encryption mark there is no usable key at all,
        // then an empty passphrase is told apart from one that did not work.
        if (!encryptedPem(keyBytes))
            return ownKeyFile ? "the private key file " + quoted(keyPath) + " holds no PEM private key"
                              : "the client certificate file " + quoted(keyPath) +
                                    " holds no private key, and no Private Key Path is set";
        if (files.passphrase.empty())
            return "the private key in " + quoted(keyPath) + " is encrypted, and the Passphrase is empty";
        return "the Passphrase does not open the private key in " + quoted(keyPath);
    }
    // Compares the certificate's public key with the key's public part, which catches a pair of
    // files that are each valid but do not belong together.
    if (X509_check_private_key(certificate.get(), key.get()) != 1)
        return "the private key in " + quoted(keyPath) + " does not belong to the certificate in " +
               quoted(files.certificatePath);
    return std::nullopt;
}

std::optional<std::string> derProblem(const ClientCertificateFiles& files, const std::string& bytes) {
    // A separate pointer, because d2i_X509 moves it past what it parsed.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::unique_ptr<X509, X509Free> certificate(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
    if (!certificate)
        return "the client certificate file " + quoted(files.certificatePath) + " holds no DER certificate";
    return std::nullopt;
}

std::optional<std::string> pkcs12Problem(const ClientCertificateFiles& files, const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::unique_ptr<PKCS12, Pkcs12Free> bundle(d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size())));
    if (!bundle)
        return "the client certificate file " + quoted(files.certificatePath) + " holds no PKCS#12 (P12) bundle";
    // PKCS#12 derives different keys from no password and from an empty one, and bundles of both
    // kinds exist. With an empty passphrase both are therefore tried, null first and "" second;
    // with "abc" only the first call runs, its -1 meaning that the length is taken from the
    // terminating zero.
    const char* passphrase = files.passphrase.empty() ? nullptr : files.passphrase.c_str();
    const bool opens = PKCS12_verify_mac(bundle.get(), passphrase, -1) == 1 ||
                       (files.passphrase.empty() && PKCS12_verify_mac(bundle.get(), "", 0) == 1);
    if (!opens)
        return files.passphrase.empty()
                   ? "the PKCS#12 file " + quoted(files.certificatePath) + " needs a Passphrase, and it is empty"
                   : "the Passphrase does not open the PKCS#12 file " + quoted(files.certificatePath);
    return std::nullopt;
}

}  // namespace

// Letter case is ignored and aliases fold into one name: "pfx" becomes "PFX" and returns "P12",
// while an empty format counts as PEM.
std::optional<std::string> clientCertificateType(const std::string& format) {
    const std::string upper = common::asciiUpper(format);
    if (upper.empty() || upper == "PEM") return "PEM";
    if (upper == "DER") return "DER";
    if (upper == "P12" || upper == "PFX" || upper == "PKCS12") return "P12";
    return std::nullopt;
}

std::optional<std::string> clientCertificateProblem(const ClientCertificateFiles& files) {
    const auto type = clientCertificateType(files.format);
    // The format is settled before any file is touched, so an unknown one is reported even when
    // the path is wrong too.
    if (!type) return "the client certificate's format \"" + files.format + "\" is none of PEM, DER, P12";
    std::string bytes;
    if (auto problem = readProblem(files.certificatePath, "the client certificate file", bytes)) return problem;
    std::optional<std::string> problem = *type == "PEM"   ? pemProblem(files, bytes)
                                         : *type == "DER" ? derProblem(files, bytes)
                                                          : pkcs12Problem(files, bytes);
    // Failed parses leave entries in OpenSSL's error queue for this thread. Left there, they could
    // be taken for errors of a later TLS call on the same thread.
    ERR_clear_error();
    return problem;
}

namespace {

// The handshake runs inside the transfer, on the thread that performs it: no pointer to a
// transfer's state is left in a connection that a later transfer may reuse.
thread_local bool certificateAsked = false;

// Called by OpenSSL only when the server asks for a certificate and none is set: none is given,
// and the handshake goes on for the server to decide.
int noteCertificateRequest(SSL*, X509**, EVP_PKEY**) {
    certificateAsked = true;
    return 0;
}

}  // namespace

void watchCertificateRequests(void* sslContext) {
    // Only registers the callback; the flag changes later, when a handshake made from this context
    // receives the request.
    SSL_CTX_set_client_cert_cb(static_cast<SSL_CTX*>(sslContext), &noteCertificateRequest);
}

// The watch holds no state of its own. Making a second one on the same thread also clears what the
// first would have reported.
CertificateRequestWatch::CertificateRequestWatch() {
    certificateAsked = false;
}

bool CertificateRequestWatch::asked() const {
    return certificateAsked;
}

}  // namespace tolvo::http_failure
