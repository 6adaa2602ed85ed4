#include "core/validation/url_param_utils.h"

#include <QString>
#include <QUrl>
#include <optional>

#include "common/text/percent.h"
#include "common/text/utf8.h"

namespace tolvo {

namespace {

bool hasVariables(const std::string& s) {
    return s.find("{{") != std::string::npos && s.find("}}") != std::string::npos;
}

std::string upToQuery(const std::string& url) {
    const auto q = url.find('?');
    return q == std::string::npos ? url : url.substr(0, q);
}

// URI component decoding; nothing for a malformed escape, a non-ASCII
// character, or bytes that are not UTF-8.
std::optional<std::string> decodeComponent(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    auto out = common::percentDecode(text);
    if (!out || !common::isValidUtf8(*out)) return std::nullopt;
    return out;
}

Param makeRow(std::string key, std::string value) {
    Param p;
    p.key = std::move(key);
    p.value = std::move(value);
    p.active = true;
    p.order = 0;
    return p;
}

int defaultPort(const QString& scheme) {
    if (scheme == QStringLiteral("http")) return 80;
    if (scheme == QStringLiteral("https")) return 443;
    return -1;
}

std::optional<QUrl> parse(const std::string& text) {
    QUrl url(QString::fromStdString(text), QUrl::TolerantMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::string trim(const std::string& s) {
    return QString::fromStdString(s).trimmed().toStdString();
}

}  // namespace

std::vector<Param> UrlParamUtils::extractParamsFromUrlIncludingPartial(const std::string& url) {
    const auto mark = url.find('?');
    if (url.empty() || mark == std::string::npos) return {};
    const std::string query = url.substr(mark + 1);
    if (query.empty()) return {makeRow("", "")};
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto amp = query.find('&', start);
        parts.push_back(query.substr(start, amp == std::string::npos ? std::string::npos : amp - start));
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    std::vector<Param> rows;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty()) {
            if (i + 1 == parts.size() && query.back() == '&') rows.push_back(makeRow("", ""));
            continue;
        }
        const auto eq = part.find('=');
        auto key = decodeComponent(eq == std::string::npos ? part : part.substr(0, eq));
        auto value = eq == std::string::npos ? std::optional<std::string>("") : decodeComponent(part.substr(eq + 1));
        if (!key || !value) return {};
        rows.push_back(makeRow(*key, *value));
    }
    return rows;
}

std::string UrlParamUtils::extractBaseUrl(const std::string& url) {
    if (url.empty()) return "";
    if (hasVariables(url)) return upToQuery(url);
    auto parsed = parse(url);
    if (!parsed) return upToQuery(url);
    std::string out;
    const QString scheme = parsed->scheme();
    if (!scheme.isEmpty()) out += scheme.toStdString() + "://";
    // Credentials written in the address go out as written; so does a port that is not the
    // scheme's own (https on port 80 is not https on 443).
    const QString userInfo = parsed->userInfo(QUrl::FullyEncoded);
    if (!userInfo.isEmpty()) out += userInfo.toStdString() + "@";
    out += parsed->host(QUrl::FullyEncoded).toStdString();
    const int port = parsed->port();
    const bool schemesOwn =
        (scheme == QLatin1String("http") && port == 80) || (scheme == QLatin1String("https") && port == 443);
    if (port != -1 && !schemesOwn) out += ":" + std::to_string(port);
    out += parsed->path(QUrl::FullyEncoded).toStdString();
    const QString fragment = parsed->fragment(QUrl::FullyEncoded);
    if (!fragment.isEmpty()) out += "#" + fragment.toStdString();
    return out;
}

std::string UrlParamUtils::encodeQueryComponent(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "{{") == 0) {
            const auto close = text.find("}}", i + 2);
            if (close != std::string::npos) {
                out += text.substr(i, close + 2 - i);
                i = close + 2;
                continue;
            }
        }
        const char c = text[i++];
        if (c == '&') {
            out += "%26";
        } else if (c == '#') {
            out += "%23";
        } else {
            out += c;
        }
    }
    return out;
}

std::string UrlParamUtils::constructUrlWithParams(const std::string& baseUrl, const std::vector<Param>& params) {
    std::vector<const Param*> selected;
    bool blankActive = false;
    for (const auto& p : params) {
        if (!p.active) continue;
        if (trim(p.key).empty()) {
            blankActive = true;
        } else {
            selected.push_back(&p);
        }
    }
    if (selected.empty()) return blankActive ? baseUrl + "?" : baseUrl;
    std::string query;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        if (i) query += "&";
        query += encodeQueryComponent(trim(selected[i]->key)) + "=" + encodeQueryComponent(selected[i]->value);
    }
    if (baseUrl.empty()) return "?" + query;
    if (hasVariables(baseUrl)) return baseUrl + "?" + query;
    auto parsed = parse(baseUrl);
    if (!parsed || parsed->scheme().isEmpty() || parsed->host().isEmpty()) return baseUrl + "?" + query;
    std::string out = parsed->scheme().toStdString() + "://" + parsed->host(QUrl::FullyEncoded).toStdString();
    const int port = parsed->port();
    if (port != -1 && port != defaultPort(parsed->scheme())) out += ":" + std::to_string(port);
    out += parsed->path(QUrl::FullyEncoded).toStdString() + "?" + query;
    const QString fragment = parsed->fragment(QUrl::FullyEncoded);
    if (!fragment.isEmpty()) out += "#" + fragment.toStdString();
    return out;
}

}  // namespace tolvo
