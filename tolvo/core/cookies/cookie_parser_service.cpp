/*
 * Builds cookie records from pasted text, either a plain list of pairs or one line with
 * attributes. Both parsers cut the text at semicolons, trim the pieces and split a pair at its
 * first equals sign, so a value may itself contain one. Each call that produces records reads the
 * clock once, which keeps the creation and update stamps equal. Nothing is stored here; the
 * finished records go back to the caller.
 */
#include "core/cookies/cookie_parser_service.h"

#include "core/cookies/cookie_matcher_service.h"

namespace tolvo {

std::vector<HttpCookieModel> CookieParserService::parseCookieHeader(const std::string& header,
                                                                    const std::string& domain,
                                                                    std::int64_t workspaceId) {
    std::vector<HttpCookieModel> cookies;
    if (header.empty() || domain.empty()) return cookies;
    const CookieTime now = cookieNow();
    for (const auto& raw : splitOn(header, ';')) {
        const std::string piece = trimCopy(raw);
        const auto eq = piece.find('=');
        // A bad piece is skipped without losing its neighbours: "a=b=c; =x; y" yields one cookie
        // named a with the value "b=c".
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
    // A standard exception thrown while reading ends as nullopt, so unusable text has a single
    // failure form.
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
        // Without a Domain attribute the record leaves with an empty domain, which the full
        // validation rejects.
        c.domain.clear();
        c.sessionCookie = true;
        const CookieTime now = cookieNow();
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const std::string piece = trimCopy(pieces[i]);
            if (piece.empty()) continue;
            // Attribute names are matched on the lower-case copy, but values are cut from the
            // untouched piece, so a path keeps its case. Unknown attributes match no branch and
            // are ignored.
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
                    // With no expiry read so far, Max-Age=3600 sets one an hour after the clock
                    // reading above.
                    if (!c.expires) c.expires = addSecondsClamped(now, *c.maxAge);
                    c.sessionCookie = false;
                }
            } else if (lower == "secure") {
                c.secure = true;
            } else if (lower == "httponly") {
                c.httpOnly = true;
            } else if (lower.rfind("samesite=", 0) == 0) {
                const std::string v = asciiLower(rest(9));
                // The stored spelling is normalised, so "LAX" becomes "Lax"; an unknown value does
                // not touch the field.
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
