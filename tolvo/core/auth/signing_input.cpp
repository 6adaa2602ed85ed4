#include "core/auth/signing_input.h"

#include <chrono>

#include "common/text/ascii_case.h"

namespace tolvo {
namespace {}  // namespace

std::optional<SigningUrl> parseSigningUrl(const std::string& url) {
    // scheme://[userinfo@]host[:port][path][?query][#fragment]
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0) return std::nullopt;
    SigningUrl u;
    u.scheme = common::asciiLower(url.substr(0, schemeEnd));
    std::string rest = url.substr(schemeEnd + 3);
    if (const auto hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
    const auto authorityEnd = rest.find_first_of("/?");
    std::string authority = rest.substr(0, authorityEnd);
    std::string tail = authorityEnd == std::string::npos ? "" : rest.substr(authorityEnd);
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::string portText;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        u.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':') portText = authority.substr(close + 2);
    } else if (const auto colon = authority.rfind(':'); colon != std::string::npos) {
        u.host = authority.substr(0, colon);
        portText = authority.substr(colon + 1);
    } else {
        u.host = authority;
    }
    u.host = common::asciiLower(u.host);
    if (u.host.empty()) return std::nullopt;
    if (!portText.empty()) {
        for (char c : portText)
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        u.port = std::stoi(portText);
        u.explicitPort = true;
    } else {
        u.port = u.scheme == "https" ? 443 : u.scheme == "http" ? 80 : 0;
    }
    const auto q = tail.find('?');
    u.path = tail.substr(0, q);
    u.query = q == std::string::npos ? "" : tail.substr(q + 1);
    return u;
}

std::int64_t signingSeconds(const SigningMoment& moment) {
    if (moment.epochSeconds) return *moment.epochSeconds;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace tolvo
