#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "common/crypto/digest.h"
#include "common/text/base64.h"

namespace tolvo::testing {

// An "Authorization: Bearer <JWT>" as what it says: its claims (in key order: Send keeps them in
// the order the payload has them, tolvo-cli in key order; either is the same token to a server)
// and whether it is signed with `secret` by HS256. Any other header text as it is.
inline std::string jwtShown(const std::string& authorization, const std::string& secret) {
    if (!authorization.starts_with("Bearer ey")) return authorization;
    const std::string token = authorization.substr(7);
    const auto first = token.find('.');
    const auto last = token.rfind('.');
    if (first == std::string::npos || first == last) return authorization;
    std::string claims = token.substr(first + 1, last - first - 1);
    for (auto& c : claims) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (claims.size() % 4 != 0) claims += '=';
    const auto decoded = common::base64Decode(claims);
    const auto parsed = nlohmann::json::parse(decoded.value_or(""), nullptr, false);
    const bool signedWithSecret =
        token.substr(last + 1) == common::base64UrlEncode(common::hmacSha256(secret, token.substr(0, last)));
    return "JWT " + parsed.dump() + (signedWithSecret ? " signed with the secret" : " signed otherwise");
}

}  // namespace tolvo::testing
