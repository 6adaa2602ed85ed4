#pragma once

#include <optional>
#include <string>

namespace tolvo {

struct DigestChallenge {
    std::string realm;
    std::string nonce;
    std::optional<std::string> qop;
    std::optional<std::string> algorithm;
    std::optional<std::string> opaque;
    bool operator==(const DigestChallenge&) const = default;
};

struct DigestResponseData {
    std::string username;
    std::string realm;
    std::string nonce;
    std::string uri;
    std::string response;
    std::string algorithm;
    std::optional<std::string> cnonce;
    std::optional<std::string> nc;
    std::optional<std::string> qop;
    std::optional<std::string> opaque;
};

// HTTP Digest access authentication: reads a server's challenge and computes the answer.
class DigestAuthService {
public:
    // The whole WWW-Authenticate value; nothing when it is not a Digest challenge with realm and nonce.
    static std::optional<DigestChallenge> parseChallenge(const std::string& header);
    // `uri` is the request target (path and query); `entityBody` the bytes the request sends, which
    // "auth-int" protects. Draws a fresh client nonce.
    static DigestResponseData computeResponse(const DigestChallenge& challenge, const std::string& method,
                                              const std::string& password, const std::string& uri,
                                              const std::string& username, const std::string& entityBody = {});
    // The same with a given client nonce.
    static DigestResponseData computeResponseWithCnonce(const DigestChallenge& challenge, const std::string& method,
                                                        const std::string& password, const std::string& uri,
                                                        const std::string& username, const std::string& cnonce,
                                                        const std::string& entityBody = {});
    // Quoted values escaped; a user name outside printable ASCII sent as username*.
    static std::string toHeaderValue(const DigestResponseData& data);
    static std::string normalizeAlgorithm(const std::optional<std::string>& algorithm);
    static std::string hash(const std::string& text, const std::string& algorithm);
};

}  // namespace tolvo
