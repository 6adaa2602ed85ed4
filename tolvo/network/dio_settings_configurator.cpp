/*
 * Works out from the request settings what one send needs: the transfer options, the cache and
 * custom headers, and the sentence that refuses settings unfit for a send. transferOptions does
 * the largest share: it clamps numbers, raises old TLS versions through mapTlsVersion and takes in
 * a client certificate only once loadClientCertificate has parsed its file. Whether to retry, and
 * how long to wait first, follows from the arguments alone. The one member used is the logger, so
 * no call has to come before another.
 */
#include "network/dio_settings_configurator.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "common/http/transport_rules.h"
#include "common/text/ascii_case.h"
#include "core/validation/settings_validator.h"
#include "network/curl_transport.h"

namespace tolvo {
namespace {

// Ties the limit announced in the header to the one retryDelayMs works with; changing just one of
// them stops the build.
static_assert(DioSettingsConfigurator::maxRetryDelayMs == http_rules::kMaxRetryDelayMs);

// Clamps before multiplying, so a huge setting cannot overflow: 30 gives 30000 ms, 100000 is cut
// to 86400 and gives 86400000 ms, and zero or a negative number gives 0.
std::chrono::milliseconds seconds(std::int64_t s) {
    return std::chrono::milliseconds(s > 0 ? std::min<std::int64_t>(s, 86400) * 1000 : 0);
}

// A file that cannot be opened yields an empty string rather than an error; the parsers below then
// fail on it and report it as unreadable.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Parses the first certificate in the file and drops it again; the private key is not looked at
// here.
bool pemCertificateReadable(const std::string& path, const std::string& passphrase) {
    const std::string text = readFile(path);
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    // With no callback given, OpenSSL takes the last argument as the passphrase itself. Passing
    // null there would let it prompt on the terminal for an encrypted block.
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, const_cast<char*>(passphrase.c_str()));
    BIO_free(bio);
    X509_free(cert);
    // OpenSSL's error queue belongs to the thread. An entry left by a failed parse could be taken
    // for the failure of a later TLS call on the same thread.
    ERR_clear_error();
    return cert != nullptr;
}

bool pkcs12Readable(const std::string& path, const std::string& passphrase) {
    const std::string bytes = readFile(path);
    // d2i functions move the pointer they are given past what they read, so they get this separate
    // one.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size()));
    // Checking the MAC proves both the passphrase and the integrity of the file without unpacking
    // the key. The length -1 tells OpenSSL to measure the passphrase itself.
    const bool ok = p12 && PKCS12_verify_mac(p12, passphrase.empty() ? nullptr : passphrase.c_str(), -1) == 1;
    PKCS12_free(p12);
    ERR_clear_error();
    return ok;
}

// Takes no passphrase, as a DER certificate is not encrypted.
bool derReadable(const std::string& path) {
    const std::string bytes = readFile(path);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()));
    X509_free(cert);
    ERR_clear_error();
    return cert != nullptr;
}

}  // namespace

TransferOptions DioSettingsConfigurator::transferOptions(const RequestSettingsModel& settings) const {
    TransferOptions o;
    const auto& http = settings.httpConfiguration;
    o.connectTimeout = seconds(http.connectionTimeout);
    o.receiveTimeout = seconds(http.requestTimeout);
    // The total time-out bounds the whole attempt, and so the sending of its request too.
    o.totalTimeout = seconds(http.totalTimeout);
    o.sendTimeout = o.totalTimeout;
    const auto& security = settings.securityConfiguration;
    o.verifyPeer = security.sslVerification;
    // A negative limit counts as 0.
    o.maxResponseSizeMB = std::max<std::int64_t>(0, security.maxResponseSizeMB);
    // Each end is mapped on its own, so a range of TLS 1.0 to 1.1 becomes 1.2 to 1.2 and logs two
    // warnings.
    o.tlsRange =
        TLSVersionRange{mapTlsVersion(security.tlsVersion.minimum), mapTlsVersion(security.tlsVersion.maximum)};
    const auto& cert = security.clientCertificate;
    // The file check stands last because it reads the disk and logs; a disabled certificate or an
    // empty path costs neither. When the check fails, the options simply carry no certificate.
    if (cert.enabled && !cert.certificatePath.empty() && loadClientCertificate(cert)) o.clientCertificate = cert;
    const auto& proxy = settings.proxyConfiguration;
    if (proxy.enabled) {
        // The values are matched to the fields of ProxyRoute by position, so their order must
        // follow its declaration.
        ProxyRoute route{proxy.type,
                         proxy.host,
                         proxy.port,
                         proxy.authentication.enabled,
                         proxy.authentication.username,
                         proxy.authentication.password,
                         proxy.bypassList};
        o.proxy = std::move(route);
    }
    // Left unset when retries are off. shouldRetry does not look at the enabled flag itself, so
    // this is where the switch takes effect.
    if (settings.retryConfiguration.enabled) o.retry = settings.retryConfiguration;
    o.compression = settings.performanceConfiguration.compressionEnabled;
    o.keepAlive = settings.performanceConfiguration.keepAlive;
    return o;
}

HttpHeaders DioSettingsConfigurator::baseHeaders(const RequestSettingsModel& settings) const {
    HttpHeaders headers;
    switch (settings.performanceConfiguration.cachePolicy) {
        case CachePolicy::defaultPolicy:
            break;
        case CachePolicy::noCache:
            headers.set("Cache-Control", "no-cache, no-store, must-revalidate");
            headers.set("Pragma", "no-cache");
            break;
        case CachePolicy::onlyCache:
            headers.set("Cache-Control", "only-if-cached");
            break;
    }
    return headers;
}

// Starts from nothing when the section overrides the defaults, so the incoming headers are dropped
// even if no custom row is enabled. Otherwise the enabled rows are set over the incoming ones, in
// their order.
HeaderMap DioSettingsConfigurator::applyCustomHeaders(const HeaderMap& headers, const HeaderConfiguration& section) {
    HeaderMap out = section.overrideDefaultHeaders ? HeaderMap{} : headers;
    for (const auto& h : section.customHeaders)
        if (h.enabled) out.set(h.key, h.value);
    return out;
}

// Reports only the first problem, looking at security, then the proxy, then the headers.
std::optional<std::string> DioSettingsConfigurator::sendProblem(const SecurityConfiguration& security,
                                                                const ProxyConfiguration& proxy,
                                                                const HeaderConfiguration& headers) {
    const auto notSent = [](const std::string& why, const char* tab) {
        return "The request was not sent: " + why + " (Request Settings, " + tab + " tab).";
    };
    // A missing key path is the one security error passed over; the loop goes on, so another error
    // after it still stops the send.
    for (const auto& error : SettingsValidator::validateSecurityConfiguration(security).errors)
        if (error != SettingsValidator::kKeyPathRequired) return notSent(error, "Security");
    if (const auto r = SettingsValidator::validateProxyConfiguration(proxy); !r.errors.empty())
        return notSent(r.errors.front(), "Proxy");
    if (const auto r = SettingsValidator::validateHeaderConfiguration(headers); !r.errors.empty())
        return notSent(r.errors.front(), "Headers");
    // A line break would end the header field early and turn the rest of the value into a line of
    // its own. Disabled rows are skipped, as applyCustomHeaders does not send them.
    for (const auto& h : headers.customHeaders)
        if (h.enabled && hasLineBreakOrNul(h.value))
            return notSent("The value of header " + h.key + " contains a line break", "Headers");
    return std::nullopt;
}

// Tests the kind of failure first, then the status. Cancellation and certificate failures are in
// neither group, so without a response they are not retried.
bool DioSettingsConfigurator::shouldRetry(const HttpError& error, const RetryConfiguration& retry) {
    using K = HttpError::Kind;
    const auto& c = retry.retryConditions;
    const K k = error.kind;
    if (c.networkErrors && (k == K::connectionError || k == K::transport || k == K::incompleteBody ||
                            k == K::malformedResponse || k == K::unknown || k == K::other))
        return true;
    if (c.timeoutErrors &&
        (k == K::connectionTimeout || k == K::receiveTimeout || k == K::sendTimeout || k == K::totalTimeout))
        return true;
    // Reached also by failures whose group is switched off. With 503 in statusCodes, a badResponse
    // carrying 503 is retried and one carrying 404 is not, unless it is listed too.
    if (error.response) {
        const std::int64_t status = error.response->statusCode;
        return std::find(c.statusCodes.begin(), c.statusCodes.end(), status) != c.statusCodes.end();
    }
    return false;
}

std::int64_t DioSettingsConfigurator::calculateRetryDelay(std::int64_t attempt, std::int64_t interval,
                                                          BackoffStrategy strategy) {
    using http_rules::Backoff;
    // Every strategy other than linear and fibonacci is treated as exponential.
    const Backoff backoff = strategy == BackoffStrategy::linear      ? Backoff::linear
                            : strategy == BackoffStrategy::fibonacci ? Backoff::fibonacci
                                                                     : Backoff::exponential;
    return http_rules::retryDelayMs(attempt, interval, backoff);
}

// For example, an http proxy on localhost with port 8080 gives "PROXY localhost:8080". The system
// type ignores host and port.
std::string DioSettingsConfigurator::buildProxyUrl(const ProxyConfiguration& proxy) {
    const std::string address = proxy.host + ":" + std::to_string(proxy.port);
    switch (proxy.type) {
        case ProxyType::http:
            return "PROXY " + address;
        case ProxyType::https:
            return "HTTPS " + address;
        case ProxyType::socks5:
            return "SOCKS5 " + address;
        case ProxyType::system:
            return "DIRECT";
    }
    return "DIRECT";
}

bool DioSettingsConfigurator::shouldBypassProxy(const std::string& url, const std::vector<std::string>& bypassList) {
    return proxyBypassed(url, bypassList);
}

TLSVersion DioSettingsConfigurator::mapTlsVersion(TLSVersion version) const {
    if (version == TLSVersion::tls10 || version == TLSVersion::tls11) {
        logger_.warning(std::string(tlsVersionLabel(version)) + " is not supported; using TLS 1.2",
                        {.function = "_mapTlsVersion"});
        return TLSVersion::tls12;
    }
    return version;
}

// Answers only whether the file parses; nothing parsed here is kept. Every failure ends in a log
// entry and false.
bool DioSettingsConfigurator::loadClientCertificate(const ClientCertificateConfig& certificate) const {
    try {
        if (!std::filesystem::exists(certificate.certificatePath)) {
            logger_.warning("Certificate file not found", {.function = "_loadClientCertificate"});
            return false;
        }
        // Upper-casing lets "pem" and "Pem" select the same branch.
        const std::string format = common::asciiUpper(certificate.format);
        bool readable = false;
        if (format == "PEM") {
            readable = pemCertificateReadable(certificate.certificatePath, certificate.passphrase);
            // A missing key file is only logged and does not change the result.
            if (!certificate.keyPath.empty() && !std::filesystem::exists(certificate.keyPath))
                logger_.warning("Key file not found", {.function = "_loadClientCertificate"});
        } else if (format == "P12" || format == "PFX" || format == "PKCS12") {
            readable = pkcs12Readable(certificate.certificatePath, certificate.passphrase);
        } else if (format == "DER") {
            readable = derReadable(certificate.certificatePath);
        } else {
            logger_.warning("Unknown certificate format: " + format, {.function = "_loadClientCertificate"});
            return false;
        }
        if (!readable) {
            logger_.error("Error loading client certificate", {.function = "_loadClientCertificate"});
            return false;
        }
        logger_.info("Client certificate loaded successfully", {.function = "_loadClientCertificate"});
        return true;
    } catch (const std::exception& e) {
        // The exists calls above can throw, for instance when a directory may not be searched.
        // Catching that here costs the send its certificate, not the whole request.
        logger_.error("Error loading client certificate", {.function = "_loadClientCertificate", .error = LogError(e)});
        return false;
    }
}

}  // namespace tolvo
