/*
 * Checks request settings one section at a time and sorts what it finds into errors, which make a
 * result invalid, and warnings, which do not. Each section check collects messages in two local
 * lists and turns them into a result through ValidationResult::of. validateSettings runs all five
 * checks and joins their results with combine, so messages come out in section order. The checks
 * keep no state between calls and can be called separately.
 */
#include "core/validation/settings_validator.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <map>

#include "common/text/ascii_case.h"

namespace tolvo {

namespace {

// A match anywhere in the text counts, so each pattern has to bring its own "^" and "$"; without
// them one acceptable fragment would be enough.
bool matches(const char* pattern, const std::string& text) {
    const QRegularExpression re(QString::fromUtf8(pattern));
    return re.match(QString::fromStdString(text)).hasMatch();
}

// A header name may be made of variable references ("X-{{tenant}}"), replaced when the request
// is sent; the rest of it must be token characters.
bool isHeaderName(const std::string& key) {
    // Collects the literal text outside the references: "X-{{tenant}}" leaves "X-".
    std::string rest;
    std::size_t at = 0;
    while (at < key.size()) {
        const auto open = key.find("{{", at);
        // The search for "}}" starts behind the opening braces. Both a missing "{{" and one that
        // is never closed end up as npos, so the one test below covers them.
        const auto close = open == std::string::npos ? std::string::npos : key.find("}}", open + 2);
        if (close == std::string::npos) {
            // An unclosed "{{" stays in the literal text and fails the pattern, which has no
            // braces: "X-{{a" is refused.
            rest += key.substr(at);
            break;
        }
        rest += key.substr(at, open - at);
        at = close + 2;
    }
    // A name built from references alone leaves nothing to check and passes. So does an empty key,
    // which is why the caller tests for that first.
    return rest.empty() || matches("^[!#$%&'*+\\-.0-9A-Z^_`a-z|~]+$", rest);
}

}  // namespace

// Validity is derived from the error list alone. Braced initializers are evaluated left to right,
// so errors.empty() is read before the list is moved away.
ValidationResult ValidationResult::of(std::vector<std::string> errors, std::vector<std::string> warnings) {
    return ValidationResult{errors.empty(), std::move(errors), std::move(warnings)};
}

const ValidationResult& ValidationResult::valid() {
    static const ValidationResult result;
    return result;
}

// Returns a new result and leaves both operands alone. Messages of this result come first, and
// equal messages are not merged.
ValidationResult ValidationResult::combine(const ValidationResult& other) const {
    ValidationResult r = *this;
    r.isValid = isValid && other.isValid;
    r.errors.insert(r.errors.end(), other.errors.begin(), other.errors.end());
    r.warnings.insert(r.warnings.end(), other.warnings.begin(), other.warnings.end());
    return r;
}

// An error in one section does not stop the later ones, so the user sees all problems at once. A
// negative maxRetries in both the HTTP and an enabled retry section gives the same message twice.
ValidationResult SettingsValidator::validateSettings(const RequestSettingsModel& s) {
    return validateHttpConfiguration(s.httpConfiguration)
        .combine(validateSecurityConfiguration(s.securityConfiguration))
        .combine(validateProxyConfiguration(s.proxyConfiguration))
        .combine(validateHeaderConfiguration(s.headerConfiguration))
        .combine(validateRetryConfiguration(s.retryConfiguration));
}

ValidationResult SettingsValidator::validateHttpConfiguration(const HttpConfiguration& h) {
    std::vector<std::string> e, w;
    if (h.connectionTimeout < 1) e.push_back("Connection timeout must be at least 1 second");
    if (h.requestTimeout < 1) e.push_back("Request timeout must be at least 1 second");
    if (h.totalTimeout < 1) e.push_back("Total timeout must be at least 1 second");
    // The limits must nest as connection <= request <= total, equal values allowed. These tests
    // also run on values refused above: connection 30, request 0, total 60 gives two errors.
    if (h.requestTimeout < h.connectionTimeout) e.push_back("Connection timeout cannot exceed request timeout");
    if (h.totalTimeout < h.requestTimeout) e.push_back("Request timeout cannot exceed total timeout");
    // The recommended maximum itself is still silent: 300 passes, 301 warns.
    if (h.connectionTimeout > 300) w.push_back("Connection timeout exceeds recommended maximum (300s)");
    if (h.requestTimeout > 600) w.push_back("Request timeout exceeds recommended maximum (600s)");
    if (h.totalTimeout > 900) w.push_back("Total timeout exceeds recommended maximum (900s)");
    if (h.maxRetries < 0)
        e.push_back("Max retries cannot be negative");
    else if (h.maxRetries > 10)
        w.push_back("Max retries exceeds recommended maximum (10)");
    if (h.retryInterval < 0) e.push_back("Retry interval cannot be negative");
    if (h.maxRedirects < 0)
        e.push_back("Max redirects cannot be negative");
    else if (h.maxRedirects > 50)
        w.push_back("Max redirects exceeds recommended maximum (50)");
    return ValidationResult::of(e, w);
}

ValidationResult SettingsValidator::validateSecurityConfiguration(const SecurityConfiguration& s) {
    std::vector<std::string> e, w;
    if (!s.sslVerification) w.push_back("SSL certificate verification is disabled - this reduces security");
    const auto& cert = s.clientCertificate;
    // Certificate fields count only while the certificate is enabled, so a half-filled one that is
    // switched off blocks nothing.
    if (cert.enabled) {
        if (cert.certificatePath.empty())
            e.push_back("Certificate path is required when client certificate is enabled");
        // Uses the constant from the header so that this error can be told apart by its text; a
        // separate literal could drift from it.
        if (cert.keyPath.empty()) e.push_back(kKeyPathRequired);
        // Upper-cased for the comparison, so "pem" is accepted; an empty format is an error.
        const std::string format = common::asciiUpper(cert.format);
        if (format != "PEM" && format != "DER" && format != "P12" && format != "PKCS12")
            e.push_back("Invalid certificate format. Must be one of: PEM, DER, P12, PKCS12");
    }
    // This test and the next rely on TLSVersion ordering older versions below newer ones.
    if (s.tlsVersion.maximum < s.tlsVersion.minimum)
        e.push_back("Minimum TLS version cannot be higher than maximum TLS version");
    if (s.tlsVersion.minimum < TLSVersion::tls12) w.push_back("TLS versions below 1.2 are deprecated and less secure");
    if (s.maxResponseSizeMB < 0)
        e.push_back("Max response size cannot be negative");
    else if (s.maxResponseSizeMB > 1000)
        w.push_back("Max response size exceeds 1GB - this may impact performance");
    return ValidationResult::of(e, w);
}

ValidationResult SettingsValidator::validateProxyConfiguration(const ProxyConfiguration& p) {
    if (!p.enabled) return ValidationResult::valid();
    std::vector<std::string> e, w;
    // The system's proxy brings its own address: host and port are not used then.
    if (p.type != ProxyType::system) {
        if (p.host.empty()) {
            e.push_back("Proxy host cannot be empty when proxy is enabled");
        } else if (!isValidHostname(p.host) && !isValidIPAddress(p.host)) {
            e.push_back("Invalid proxy host format");
        }
        if (p.port < 1 || p.port > 65535) e.push_back("Proxy port must be between 1 and 65535");
    }
    // Outside the type test above, so credentials are checked for a system proxy too.
    if (p.authentication.enabled) {
        if (p.authentication.username.empty())
            e.push_back("Proxy username cannot be empty when authentication is enabled");
        if (p.authentication.password.empty()) w.push_back("Proxy password is empty - authentication may fail");
    }
    // Blank means empty after trimming. Each such entry adds its own warning, so two blanks give
    // the same text twice.
    for (const auto& entry : p.bypassList) {
        if (QString::fromStdString(entry).trimmed().isEmpty())
            w.push_back("Empty entries in proxy bypass list will be ignored");
    }
    return ValidationResult::of(e, w);
}

ValidationResult SettingsValidator::validateHeaderConfiguration(const HeaderConfiguration& h) {
    std::vector<std::string> e, w;
    // Remembers keys by first appearance, because the map would list them alphabetically and the
    // warnings would not follow the table.
    std::vector<std::string> order;
    std::map<std::string, int> counts;
    for (const auto& header : h.customHeaders) {
        if (!header.enabled) continue;
        const std::string key = common::asciiLower(header.key);
        // The count before the increment is 0 only on first sight of a key. "Accept", "X-A",
        // "accept" give the order accept, x-a with counts 2 and 1, hence one warning.
        if (counts[key]++ == 0) order.push_back(key);
    }
    for (const auto& key : order) {
        if (counts[key] > 1)
            w.push_back("Duplicate header key: " + key + " (appears " + std::to_string(counts[key]) + " times)");
    }
    for (const auto& header : h.customHeaders) {
        if (!header.enabled) continue;
        if (header.key.empty()) {
            e.push_back("Header key cannot be empty");
        } else if (!isHeaderName(header.key)) {
            e.push_back("Invalid header key format: " + header.key);
        }
        const std::string key = common::asciiLower(header.key);
        if (key == "content-length" || key == "host" || key == "transfer-encoding" || key == "connection")
            w.push_back("Modifying reserved header: " + header.key + " (may be overridden by HTTP client)");
    }
    return ValidationResult::of(e, w);
}

ValidationResult SettingsValidator::validateRetryConfiguration(const RetryConfiguration& r) {
    if (!r.enabled) return ValidationResult::valid();
    std::vector<std::string> e, w;
    if (r.maxRetries < 0)
        e.push_back("Max retries cannot be negative");
    else if (r.maxRetries > 10)
        w.push_back("Max retries exceeds recommended maximum (10) - requests may take very long");
    if (r.retryInterval < 0) e.push_back("Retry interval cannot be negative");
    // Independent of the test above: -5 gives the error and this warning.
    if (r.retryInterval < 100) w.push_back("Retry interval below 100ms may cause rapid retry attempts");
    for (auto code : r.retryConditions.statusCodes) {
        if (code < 100 || code > 599) e.push_back("Invalid HTTP status code for retry: " + std::to_string(code));
    }
    return ValidationResult::of(e, w);
}

// A label is one to 63 characters (1 + 61 + 1) that starts and ends with a letter or digit. A
// single label such as "localhost" is enough; an empty host fails.
bool SettingsValidator::isValidHostname(const std::string& host) {
    return host.size() <= 253 &&
           matches("^([a-zA-Z0-9]([a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9])?\\.)*[a-zA-Z0-9]([a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9])?$",
                   host);
}

// IPv4 needs four parts from 0 to 255. IPv6 is taken as eight groups, or as "::" followed by one
// to seven groups, as in "::1".
bool SettingsValidator::isValidIPAddress(const std::string& address) {
    return matches("^((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$", address) ||
           matches("^(([0-9a-fA-F]{1,4}:){7}[0-9a-fA-F]{1,4}|::([0-9a-fA-F]{1,4}:){0,6}[0-9a-fA-F]{1,4})$", address);
}

}  // namespace tolvo
