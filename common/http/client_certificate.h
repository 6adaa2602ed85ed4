#pragma once

#include <optional>
#include <string>

namespace tolvo::http_failure {

// The client certificate a request is to show, as its settings name it.
struct ClientCertificateFiles {
    std::string certificatePath;
    std::string keyPath;  // PEM: the private key's file; empty: the key is in the certificate's file
    std::string passphrase;
    std::string format;  // "PEM" (also when empty), "DER", "P12", "PFX" or "PKCS12", in any case
};

// The format libcurl is told of: "PEM", "DER" or "P12"; none for a format of no such kind.
std::optional<std::string> clientCertificateType(const std::string& format);

// Why the client certificate cannot be shown, as a clause that names the file and what is wrong
// with it ("the client certificate file \"/c.pem\" does not exist"); none when it can. Read
// before anything is sent, so that a request never leaves without the certificate it names.
std::optional<std::string> clientCertificateProblem(const ClientCertificateFiles& files);

// A server that asks for a client certificate in its TLS handshake, when the transfer has none to
// show, is told from the other failures of a handshake: the server then ends the connection with
// an alert that reads like a network failure. Every program that sends calls
// `watchCertificateRequests` from its transfers' CURLOPT_SSL_CTX_FUNCTION and asks, on the
// thread that performed the transfer, whether a handshake of it was asked for a certificate
// (`CertificateRequestWatch`, made before the transfer).
void watchCertificateRequests(void* sslContext);

class CertificateRequestWatch {
public:
    CertificateRequestWatch();  // forgets what a transfer before it on this thread was asked
    bool asked() const;         // a handshake since asked for a certificate the transfer had none of
};

}  // namespace tolvo::http_failure
