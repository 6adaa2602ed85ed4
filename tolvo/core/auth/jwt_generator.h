#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/error.h"

namespace tolvo {

struct JwtGenerationResult {
    bool success = false;
    std::optional<std::string> token;
    std::optional<std::string> error;
};

struct JwtValidationResult {
    bool isValid = true;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// Signed JSON Web Tokens (HMAC) for the JWT auth scheme, and the checks of its editor.
class JwtGenerator {
public:
    JwtGenerationResult generateToken(const std::string& algorithm, bool secretIsBase64, const std::string& payload,
                                      const std::string& secret) const;
    JwtValidationResult validateConfiguration(const std::string& algorithm, bool secretIsBase64,
                                              const std::string& payload, const std::string& secret) const;
    // The key bytes; a Base64 (or Base64url, padded or not) secret is decoded.
    static Result<Bytes> prepareSecret(const std::string& secret, bool secretIsBase64);
};

}  // namespace tolvo
