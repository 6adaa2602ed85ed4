/*
 * Splits URLs and resolves references through QUrl, and classifies hosts by their text alone, with
 * no name lookup.
 */
#include "core/cookies/cookie_url.h"

#include <QString>
#include <QUrl>

namespace tolvo {

std::optional<CookieUrl> parseCookieUrl(const std::string& url) {
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty() || u.host().isEmpty()) return std::nullopt;
    CookieUrl parts;
    parts.scheme = u.scheme().toLower().toStdString();
    // Full encoding turns an international host into its ASCII form, so later comparisons work on
    // plain ASCII.
    parts.host = u.host(QUrl::FullyEncoded).toLower().toStdString();
    parts.path = u.path(QUrl::FullyEncoded).toStdString();
    if (parts.path.empty()) parts.path = "/";
    return parts;
}

std::optional<std::string> resolveUrlReference(const std::string& base, const std::string& reference) {
    const QUrl b(QString::fromStdString(base));
    const QUrl r(QString::fromStdString(reference));
    if (!b.isValid() || !r.isValid()) return std::nullopt;
    const QUrl resolved = b.resolved(r);
    // A result without a host, such as a mailto reference, is refused although QUrl calls it
    // valid.
    if (!resolved.isValid() || resolved.host().isEmpty()) return std::nullopt;
    return resolved.toString(QUrl::FullyEncoded).toStdString();
}

namespace {

bool isIpv4(const std::string& host) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = host.find('.', start);
        const std::string part = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The limit of three digits is tested before std::stoi runs, so the conversion can neither
        // throw nor overflow.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

}  // namespace

bool isIpAddressHost(const std::string& host) {
    // A colon alone marks IPv6, so the host must come without a port: "a:80" would count as an
    // address.
    return isIpv4(host) || host.find(':') != std::string::npos;
}

bool isLoopbackHost(const std::string& host) {
    const QString h = QString::fromStdString(host).toLower();
    if (h == QStringLiteral("localhost") || h.endsWith(QStringLiteral(".localhost"))) return true;
    if (h == QStringLiteral("::1") || h == QStringLiteral("[::1]")) return true;
    // The IPv4 test keeps a name such as "127.example" from passing on its prefix.
    return isIpv4(host) && host.rfind("127.", 0) == 0;
}

}  // namespace tolvo
