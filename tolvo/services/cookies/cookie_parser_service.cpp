#include "services/cookies/cookie_parser_service.h"

#include "repository/cookies/cookie_matcher_service.h"

#include <charconv>

namespace tolvo {

std::string trimCopy(const std::string& text) {
    const char* ws = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(ws);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(ws);
    return text.substr(first, last - first + 1);
}

std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

std::optional<long long> parseWholeNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.data();
    if (*begin == '+') ++begin;
    long long n = 0;
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || begin == text.data() + text.size()) return std::nullopt;
    return n;
}

std::vector<HttpCookieModel> CookieParserService::parseCookieHeader(const std::string& header,
                                                                    const std::string& domain,
                                                                    std::int64_t workspaceId) {
    std::vector<HttpCookieModel> cookies;
    if (header.empty() || domain.empty()) return cookies;
    const CookieTime now = cookieNow();
    for (const auto& raw : splitOn(header, ';')) {
        const std::string piece = trimCopy(raw);
        const auto eq = piece.find('=');
        if (piece.empty() || eq == std::string::npos || eq == 0) continue;
        HttpCookieModel c;
        c.name = trimCopy(piece.substr(0, eq));
        c.value = trimCopy(piece.substr(eq + 1));
        c.domain = domain;
        c.path = "/";
        c.sessionCookie = true;
        c.workspaceId = workspaceId;
        c.createdAt = c.updatedAt = now;
        c.source = cookie_source::curlPaste;
        cookies.push_back(std::move(c));
    }
    return cookies;
}

std::optional<HttpCookieModel> CookieParserService::parseRawCookie(const std::string& text, std::int64_t workspaceId) {
    try {
        const std::string line = trimCopy(text);
        if (line.empty()) return std::nullopt;
        auto pieces = splitOn(line, ';');
        const std::string first = trimCopy(pieces.front());
        const auto eq = first.find('=');
        if (eq == std::string::npos) return std::nullopt;
        HttpCookieModel c;
        c.name = trimCopy(first.substr(0, eq));
        if (c.name.empty()) return std::nullopt;
        c.value = trimCopy(first.substr(eq + 1));
        c.domain.clear();
        c.sessionCookie = true;
        const CookieTime now = cookieNow();
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const std::string piece = trimCopy(pieces[i]);
            if (piece.empty()) continue;
            const std::string lower = asciiLower(piece);
            const auto rest = [&](std::size_t n) { return trimCopy(piece.substr(n)); };
            if (lower.rfind("domain=", 0) == 0) {
                c.domain = rest(7);
                if (!c.domain.empty() && c.domain.front() == '.') c.domain.erase(0, 1);
            } else if (lower.rfind("path=", 0) == 0) {
                c.path = rest(5);
            } else if (lower.rfind("expires=", 0) == 0) {
                c.expires = parseCookieExpiration(rest(8));
                if (c.expires) c.sessionCookie = false;
            } else if (lower.rfind("max-age=", 0) == 0) {
                c.maxAge = parseWholeNumber(rest(8));
                if (c.maxAge) {
                    if (!c.expires) c.expires = addSecondsClamped(now, *c.maxAge);
                    c.sessionCookie = false;
                }
            } else if (lower == "secure") {
                c.secure = true;
            } else if (lower == "httponly") {
                c.httpOnly = true;
            } else if (lower.rfind("samesite=", 0) == 0) {
                const std::string v = asciiLower(rest(9));
                if (v == "strict") c.sameSite = "Strict";
                if (v == "lax") c.sameSite = "Lax";
                if (v == "none") c.sameSite = "None";
            }
        }
        c.workspaceId = workspaceId;
        c.createdAt = c.updatedAt = now;
        c.source = cookie_source::manual;
        return c;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace tolvo
