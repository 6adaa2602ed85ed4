// What is said of a client certificate that cannot be shown, before any request goes out: the
// file named and what is wrong with it, for each format a request's settings can name.
#include "common/http/client_certificate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/process.h"
#include "testing/tls_loopback_server.h"

namespace tolvo::http_failure {
namespace {

// Runs the openssl tool and fails the test with its error output when it exits with anything but
// 0. A fatal assertion returns from this function only, which is why the callers wrap it in
// ASSERT_NO_FATAL_FAILURE: without that the test would go on with files that were not made.
void openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto ran = testkit::runProcess(argv);
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
}

TEST(ClientCertificate, EachFileThatCannotBeShownIsNamedWithWhatIsWrong) {
    const testkit::TestCertificates certs;
    const std::string cert = certs.clientCert.string();
    const std::string key = certs.clientKey.string();
    const auto file = [&](const char* name) { return certs.dir.file(name).string(); };
    const std::string locked = file("locked.key"), bundle = file("client.p12"), der = file("client.der"),
                      both = file("both.pem");
    // The same client key, encrypted under the passphrase "right", so it still belongs to the
    // certificate; the cases below differ only in whether that passphrase is given.
    ASSERT_NO_FATAL_FAILURE(openssl({"pkey", "-in", key, "-aes256", "-passout", "pass:right", "-out", locked}));
    ASSERT_NO_FATAL_FAILURE(
        openssl({"pkcs12", "-export", "-in", cert, "-inkey", key, "-passout", "pass:right", "-out", bundle}));
    // Only the certificate goes into this file, no key, and the DER case below still expects no
    // problem.
    ASSERT_NO_FATAL_FAILURE(openssl({"x509", "-in", cert, "-outform", "DER", "-out", der}));
    {
        // The block closes the stream, so the joined file is fully written before a case reads it.
        std::ofstream out(both);
        out << std::ifstream(cert).rdbuf() << std::ifstream(key).rdbuf();
    }
    // Each row pairs a set of files with the exact message expected, or nullopt when the
    // certificate can be shown. The four strings are the certificate path, key path, passphrase
    // and format. The rows also fix how formats are spelled: "pem" works like "PEM", and "PKCS12",
    // "P12" and "PFX" all mean a bundle. In the failing rows one thing is wrong at a time, so the
    // message shows which check answered: the locked key with an empty passphrase, for example,
    // must be called encrypted, not missing or foreign.
    const struct {
        const char* name;
        ClientCertificateFiles files;
        std::optional<std::string> problem;
    } cases[] = {
        {"PEM with its key", {cert, key, "", "pem"}, std::nullopt},
        {"PEM with its key in the same file", {both, "", "", "PEM"}, std::nullopt},
        {"an encrypted key and its passphrase", {cert, locked, "right", "PEM"}, std::nullopt},
        {"P12 and its passphrase", {bundle, "", "right", "PKCS12"}, std::nullopt},
        {"DER", {der, "", "", "DER"}, std::nullopt},
        {"a folder",
         {certs.dir.path().string(), key, "", "PEM"},
         "the client certificate file \"" + certs.dir.path().string() + "\" is no file"},
        {"a certificate without a key",
         {cert, "", "", "PEM"},
         "the client certificate file \"" + cert + "\" holds no private key, and no Private Key Path is set"},
        {"a key file that holds a certificate",
         {cert, cert, "", "PEM"},
         "the private key file \"" + cert + "\" holds no PEM private key"},
        {"another certificate's key",
         {cert, certs.serverKey.string(), "", "PEM"},
         "the private key in \"" + certs.serverKey.string() + "\" does not belong to the certificate in \"" + cert +
             "\""},
        {"an encrypted key without a passphrase",
         {cert, locked, "", "PEM"},
         "the private key in \"" + locked + "\" is encrypted, and the Passphrase is empty"},
        {"P12 with the wrong passphrase",
         {bundle, "", "wrong", "P12"},
         "the Passphrase does not open the PKCS#12 file \"" + bundle + "\""},
        {"a PEM file named P12",
         {cert, "", "", "PFX"},
         "the client certificate file \"" + cert + "\" holds no PKCS#12 (P12) bundle"},
        {"a PEM file named DER",
         {cert, "", "", "DER"},
         "the client certificate file \"" + cert + "\" holds no DER certificate"},
        {"a format of no such kind",
         {cert, key, "", "JKS"},
         "the client certificate's format \"JKS\" is none of PEM, DER, P12"},
    };
    for (const auto& c : cases) {
        // The rows share one expectation line, so the trace adds the row's name to a failure.
        // EXPECT_EQ lets the remaining rows run after one fails.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clientCertificateProblem(c.files), c.problem);
    }
}

}  // namespace
}  // namespace tolvo::http_failure
