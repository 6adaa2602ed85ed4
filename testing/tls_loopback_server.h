#pragma once

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "testing/temp_dir.h"

namespace tolvo::testkit {

// Certificates made with the `openssl` command: a test CA, a self-signed server
// certificate for 127.0.0.1 and a client certificate signed by the CA.
struct TestCertificates {
    TempDir dir;
    std::filesystem::path caCert, caKey, serverCert, serverKey, clientCert, clientKey;

    TestCertificates();
};

// An HTTPS server on 127.0.0.1 that answers "GET/POST .*" with "secure". With
// `requireClientCertificate` the handshake fails unless the client shows a
// certificate signed by the test CA; with `highestTls12` it speaks TLS 1.2 at most.
class TlsLoopbackServer {
public:
    explicit TlsLoopbackServer(bool requireClientCertificate = false, bool highestTls12 = false);
    ~TlsLoopbackServer();

    const TestCertificates& certificates() const { return *certs_; }
    std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }
    int requestCount() const { return requests_.load(); }
    // The protocol of the last request's connection ("TLSv1.2", "TLSv1.3").
    std::string lastVersion() const;

private:
    std::unique_ptr<TestCertificates> certs_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::string lastVersion_;
};

}  // namespace tolvo::testkit
