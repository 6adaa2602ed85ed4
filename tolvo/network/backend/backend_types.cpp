/*
 * Builds the wire URL of a request, tells whether it goes to the backend's own origin, and reads
 * text members out of a JSON answer. An absolute path takes the place of the base URL, so url and
 * targetsBaseUrl share one test for it. Query parameters can sit in the list or in the path
 * itself, and both places are taken into account.
 */
#include "network/backend/backend_types.h"

#include <QUrl>
#include <QUrlQuery>

namespace tolvo {

namespace {

bool isAbsoluteUrl(const std::string& path) {
    return path.find("://") != std::string::npos;
}

struct Origin {
    std::string scheme, host;
    int port = -1;
    bool operator==(const Origin&) const = default;
};

Origin originOf(const std::string& url) {
    const QUrl u(QString::fromStdString(url));
    const auto scheme = u.scheme().toLower().toStdString();
    const int defaultPort = scheme == "https" ? 443 : scheme == "http" ? 80 : -1;
    return {scheme, u.host().toLower().toStdString(), u.port(defaultPort)};
}

}  // namespace

std::string BackendRequest::url() const {
    std::string url = isAbsoluteUrl(path) ? path : baseUrl + path;
    if (queryParameters.empty()) return url;
    QUrlQuery query;
    for (const auto& [k, v] : queryParameters) query.addQueryItem(QString::fromStdString(k), QString::fromStdString(v));
    // A path that already has a query is extended: "/a?x=1" with y=2 gives "/a?x=1&y=2".
    url += url.find('?') == std::string::npos ? "?" : "&";
    return url + query.toString(QUrl::FullyEncoded).toStdString();
}

bool BackendRequest::targetsBaseUrl() const {
    if (!isAbsoluteUrl(path)) return path.starts_with("/") || path.empty();
    const auto target = originOf(path);
    // Text that does not parse has an empty host, and two such origins would otherwise compare
    // equal.
    return !target.host.empty() && target == originOf(baseUrl);
}

bool BackendRequest::hasQueryParameter(const std::string& key) const {
    for (const auto& [k, v] : queryParameters)
        if (k == key) return true;
    const auto q = path.find('?');
    if (q == std::string::npos) return false;
    const QUrlQuery query(QString::fromStdString(path.substr(q + 1)));
    return query.hasQueryItem(QString::fromStdString(key));
}

std::optional<std::string> BackendResponse::textMember(const std::string& key) const {
    if (!data.is_object()) return std::nullopt;
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string backendErrorKindName(BackendErrorKind kind) {
    switch (kind) {
        case BackendErrorKind::connectionTimeout:
            return "connectionTimeout";
        case BackendErrorKind::sendTimeout:
            return "sendTimeout";
        case BackendErrorKind::receiveTimeout:
            return "receiveTimeout";
        case BackendErrorKind::badResponse:
            return "badResponse";
        case BackendErrorKind::cancel:
            return "cancel";
        case BackendErrorKind::connectionError:
            return "connectionError";
        case BackendErrorKind::unknown:
            return "unknown";
    }
    return "unknown";
}

}  // namespace tolvo
