#pragma once

#include <optional>
#include <string>

#include "core/auth/signing_input.h"

namespace tolvo {

// Hawk (header scheme version 1). Returns "Authorization" only, or nothing without id, key or host.
class HawkAuthService {
public:
    static SignedHeaders signRequest(const std::string& algorithm, const std::optional<std::string>& ext,
                                     const std::string& hawkId, const std::string& hawkKey,
                                     const SigningRequest& request, const SigningMoment& moment = {});
};

// OAuth 1.0a request signing (HMAC-SHA1, HMAC-SHA256, PLAINTEXT).
class OAuth1SignatureService {
public:
    static SignedHeaders signRequest(const std::string& consumerKey, const std::string& consumerSecret,
                                     const std::optional<std::string>& realm, const std::string& signatureMethod,
                                     const std::optional<std::string>& token,
                                     const std::optional<std::string>& tokenSecret, const SigningRequest& request,
                                     const SigningMoment& moment = {});
    static std::string percentEncode(const std::string& text);
    // Every name=value pair encoded, sorted as whole texts, joined with "&".
    static std::string normalizedParameters(const std::vector<std::pair<std::string, std::string>>& parameters);
};

// AWS Signature Version 4. Returns "Authorization", "X-Amz-Date", "X-Amz-Content-Sha256" and, with a
// session token, "X-Amz-Security-Token".
class AWSSignatureService {
public:
    static SignedHeaders signRequest(const std::string& accessKey, const std::string& secretKey,
                                     const std::string& region, const std::string& service,
                                     const std::optional<std::string>& sessionToken, const SigningRequest& request,
                                     const SigningMoment& moment = {});
    static std::string awsUriEncode(const std::string& text, bool encodeSlash);
};

}  // namespace tolvo
