#include "internal/http/url_parts.h"

#include <algorithm>

#include "common/text/percent.h"

namespace tolvo::cli::http {
namespace {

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
        const auto key = common::percentDecode(part.substr(0, eq), true);
        const auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                        : common::percentDecode(part.substr(eq + 1), true);
        if (key && value) pairs.emplace_back(*key, *value);
    }
    return pairs;
}

std::string encodeQuerySorted(const QueryPairs& pairs) {
    QueryPairs sorted = pairs;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return encodeQuery(sorted);
}

std::string encodeQuery(const QueryPairs& pairs) {
    std::string out;
    for (const auto& [k, v] : pairs) {
        if (!out.empty()) out += '&';
        out += common::percentEncode(k, {.spaceAsPlus = true}) + "=" + common::percentEncode(v, {.spaceAsPlus = true});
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
