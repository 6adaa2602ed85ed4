#include "internal/http/url_parts.h"

#include <algorithm>

namespace tolvo::cli::http {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

}  // namespace

std::string UrlParts::hostPort() const {
    const auto at = authority.rfind('@');
    return at == std::string::npos ? authority : authority.substr(at + 1);
}

std::string UrlParts::hostName() const {
    const std::string hp = hostPort();
    if (hp.starts_with('[')) {
        const auto close = hp.find(']');
        return close == std::string::npos ? hp : hp.substr(1, close - 1);
    }
    const auto colon = hp.rfind(':');
    return colon == std::string::npos ? hp : hp.substr(0, colon);
}

std::string UrlParts::text() const {
    std::string out = scheme + "://" + authority + path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::optional<UrlParts> parseUrl(std::string_view url) {
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; }))
        return std::nullopt;
    const auto sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    if (!std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(sep), isSchemeChar)) return std::nullopt;
    UrlParts u;
    u.scheme = std::string(url.substr(0, sep));
    std::string_view rest = url.substr(sep + 3);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        u.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto q = rest.find('?'); q != std::string_view::npos) {
        u.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    const auto slash = rest.find('/');
    u.authority = std::string(rest.substr(0, slash));
    if (slash != std::string_view::npos) u.path = std::string(rest.substr(slash));
    return u;
}

std::optional<std::string> percentDecode(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

QueryPairs parseQuery(std::string_view query) {
    QueryPairs pairs;
    std::size_t pos = 0;
    while (pos <= query.size()) {
        const auto amp = query.find('&', pos);
        const std::string_view part =
            query.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        pos = amp == std::string_view::npos ? query.size() + 1 : amp + 1;
        if (part.empty()) continue;
        const auto eq = part.find('=');
        const auto key = percentDecode(part.substr(0, eq), true);
        const auto value =
            eq == std::string_view::npos ? std::optional<std::string>("") : percentDecode(part.substr(eq + 1), true);
        if (key && value) pairs.emplace_back(*key, *value);
    }
    return pairs;
}

std::string formEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string encodeQuerySorted(const QueryPairs& pairs) {
    QueryPairs sorted = pairs;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [k, v] : sorted) {
        if (!out.empty()) out += '&';
        out += formEncode(k) + "=" + formEncode(v);
    }
    return out;
}

std::string redactURL(std::string_view url) {
    auto parts = parseUrl(url);
    if (!parts) return std::string(url);
    if (parts->query) parts->query = "<redacted>";
    return parts->text();
}

}  // namespace tolvo::cli::http
