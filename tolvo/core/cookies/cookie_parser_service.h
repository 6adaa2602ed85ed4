#pragma once

#include "core/cookies/cookie_text.h"
#include "model/cookies/http_cookie_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvo {

// Turns cookie texts a user brings in by hand into records of one workspace.
class CookieParserService {
public:
    // "a=1; b=2" as a cURL command carries it; every pair becomes a session cookie of `domain`.
    static std::vector<HttpCookieModel> parseCookieHeader(const std::string& header, const std::string& domain,
                                                          std::int64_t workspaceId);
    // One pasted Set-Cookie line with its attributes; nullopt for unusable text.
    static std::optional<HttpCookieModel> parseRawCookie(const std::string& text, std::int64_t workspaceId);
};

}  // namespace tolvo
