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

}  // namespace tolvo::http_failure
