#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/auth/url_encoding.h"

namespace tolvo {

// What a request signer sees of a prepared request.
struct SigningRequest {
    std::string method;  // upper case
    std::string url;     // the full URL as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;  // bytes, or absent
};

// The clock reading and random value of one signature; left empty, the signer draws them.
struct SigningMoment {
    std::optional<std::int64_t> epochSeconds;
    std::optional<std::string> nonce;
};

using SignedHeaders = std::vector<std::pair<std::string, std::string>>;

// The parts of a URL that signers use.
struct SigningUrl {
    std::string scheme;  // lower case
    std::string host;    // lower case
    int port = 0;        // explicit port, or the scheme's default (0 when neither)
    bool explicitPort = false;
    std::string path;   // as held in the URL (percent-encoded)
    std::string query;  // raw, without "?"
};
std::optional<SigningUrl> parseSigningUrl(const std::string& url);
std::int64_t signingSeconds(const SigningMoment& moment);

}  // namespace tolvo
