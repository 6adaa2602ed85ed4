/*
 * Generates throwaway certificates with the openssl command and serves HTTPS on loopback with
 * them. The server owns its certificates, whose constructor writes them before the TLS context
 * loads them. The accept loop runs on its own thread, while handlers record the protocol version
 * and request count that the test's thread reads.
 */
#include "testing/tls_loopback_server.h"

#include <chrono>
#include <stdexcept>

#include "testing/process.h"

namespace tolvo::testkit {
namespace {

// Throws with the command's standard error on a non-zero exit, so a failed step ends the
// certificate constructor before later steps use its files.
void openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = runProcess(argv);
    if (result.exitCode != 0) throw std::runtime_error("openssl failed: " + result.err);
}

// Arguments to append to a `req` call; -nodes leaves the key unencrypted, so loading it needs no
// passphrase.
std::vector<std::string> newKey(const std::filesystem::path& key) {
    return {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key.string()};
}

}  // namespace

TestCertificates::TestCertificates() {
    caCert = dir.file("ca.crt");
    caKey = dir.file("ca.key");
    serverCert = dir.file("server.crt");
    serverKey = dir.file("server.key");
    clientCert = dir.file("client.crt");
    clientKey = dir.file("client.key");
    const auto csr = dir.file("client.csr");
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    openssl(with({"req", "-x509", "-days", "2", "-subj", "/CN=Tolvo Test CA", "-out", caCert.string()}, newKey(caKey)));
    // Self-signed, not issued by the CA above: a verifying client has to trust this certificate
    // itself. The IP entry matches the host in baseUrl().
    openssl(with({"req", "-x509", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                  "-out", serverCert.string()},
                 newKey(serverKey)));
    openssl(with({"req", "-subj", "/CN=tolvo-client", "-out", csr.string()}, newKey(clientKey)));
    // Needs the CA pair and the request written above.
    openssl({"x509", "-req", "-days", "2", "-in", csr.string(), "-CA", caCert.string(), "-CAkey", caKey.string(),
             "-CAcreateserial", "-out", clientCert.string()});
}

TlsLoopbackServer::TlsLoopbackServer(bool requireClientCertificate, bool highestTls12)
    : certs_(std::make_unique<TestCertificates>()) {
    // Named so that the c_str() below stays valid through the server's construction.
    const std::string ca = certs_->caCert.string();
    server_ =
        std::make_unique<httplib::SSLServer>(certs_->serverCert.string().c_str(), certs_->serverKey.string().c_str(),
                                             requireClientCertificate ? ca.c_str() : nullptr);
    if (!server_->is_valid()) throw std::runtime_error("TLS server could not load its certificate");
    if (highestTls12 && SSL_CTX_set_max_proto_version(server_->ssl_context(), TLS1_2_VERSION) != 1)
        throw std::runtime_error("TLS server could not limit its protocol version");
    const auto answer = [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex_);
            lastVersion_ = req.ssl ? SSL_get_version(req.ssl) : "";
        }
        // Counted before the answer goes out, so a client holding its reply finds its request
        // included.
        ++requests_;
        res.set_content("secure", "text/plain");
    };
    server_->Get(".*", answer);
    server_->Post(".*", answer);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a port for the TLS server");
    // Started after every check that throws, since destroying a joinable std::thread terminates
    // the program.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string TlsLoopbackServer::lastVersion() const {
    std::lock_guard lock(mutex_);
    return lastVersion_;
}

TlsLoopbackServer::~TlsLoopbackServer() {
    // Ends listen_after_bind(), without which the join would block; handlers use members that must
    // outlive the thread.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace tolvo::testkit
