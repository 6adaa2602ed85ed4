/*
 * Builds HMAC-signed JSON Web Tokens and checks their settings beforehand. Both public operations
 * turn the secret into key bytes through prepareSecret, so they agree on which secrets can be
 * used. generateToken stops at the first problem and reports it in its result, while
 * validateConfiguration gathers errors and warnings without signing. No state is held between
 * calls.
 */
#include "core/auth/jwt_generator.h"

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "core/auth/auth_crypto.h"
#include "model/auth.h"

namespace tolvo {
namespace {

using OrderedJson = tolvo::common::OrderedJson;

// HS256 leaves the switch and shares the final return, which also gives the function a value on
// every path.
auth_crypto::DigestKind digestFor(const std::string& algorithm) {
    switch (jwtAlgorithmFromString(algorithm)) {
        case JwtAlgorithm::hs384:
            return auth_crypto::DigestKind::sha384;
        case JwtAlgorithm::hs512:
            return auth_crypto::DigestKind::sha512;
        case JwtAlgorithm::hs256:
            break;
    }
    return auth_crypto::DigestKind::sha256;
}

// The token carries the JSON as written out again from the parsed value, so spacing in the entered
// payload does not survive.
std::string encodeJson(const OrderedJson& value) {
    const std::string text = value.dump();
    return auth_crypto::base64Url(Bytes(text.begin(), text.end()));
}

}  // namespace

Result<Bytes> JwtGenerator::prepareSecret(const std::string& secret, bool secretIsBase64) {
    if (!secretIsBase64) return Bytes(secret.begin(), secret.end());
    // Base64url is mapped to the standard alphabet and padded to a multiple of four: "-_8" becomes
    // "+/8=", which decodes to the two bytes FB FF. Text that is already standard and padded
    // passes unchanged.
    std::string text = secret;
    for (auto& c : text) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    while (text.size() % 4 != 0) text += '=';
    auto decoded = base64Decode(text);
    if (!decoded) return fail("invalid_argument", "Invalid Base64 secret: " + decoded.error().message);
    return decoded;
}

JwtGenerationResult JwtGenerator::generateToken(const std::string& algorithm, bool secretIsBase64,
                                                const std::string& payload, const std::string& secret) const {
    auto failure = [](std::string text) { return JwtGenerationResult{false, std::nullopt, std::move(text)}; };
    try {
        if (secret.empty()) return failure("Secret is required");
        OrderedJson body;
        // The inner try gives a bad payload its own message; exceptions from the later steps reach
        // the outer handler and also end as a failure result.
        try {
            body = common::parseJson<OrderedJson>(payload);
        } catch (const std::exception& e) {
            return failure(std::string("Invalid JSON payload: ") + e.what());
        }
        if (!body.is_object()) return failure("Invalid JSON payload: the payload is not a JSON object");
        const auto key = prepareSecret(secret, secretIsBase64);
        if (!key) return failure("Invalid secret: " + key.error().message);
        const OrderedJson header{{"alg", algorithm}, {"typ", "JWT"}};
        // The signature covers exactly this text, so the same string is reused in the token;
        // encoding the parts again could break the match.
        const std::string signingInput = encodeJson(header) + "." + encodeJson(body);
        const std::string signature =
            auth_crypto::base64Url(auth_crypto::hmac(digestFor(algorithm), *key, signingInput));
        return JwtGenerationResult{true, signingInput + "." + signature, std::nullopt};
    } catch (const std::exception& e) {
        return failure(std::string("Token generation failed: ") + e.what());
    }
}

JwtValidationResult JwtGenerator::validateConfiguration(const std::string& algorithm, bool secretIsBase64,
                                                        const std::string& payload, const std::string& secret) const {
    JwtValidationResult result;
    if (secret.empty()) {
        result.errors.push_back("Secret is required");
    } else if (const auto key = prepareSecret(secret, secretIsBase64); !key) {
        // Only a Base64 secret can fail to convert, since plain text is copied byte for byte.
        if (secretIsBase64) result.errors.push_back("Invalid Base64 encoded secret");
    } else {
        const auto& info = jwtAlgorithmInfo(jwtAlgorithmFromString(algorithm));
        // Measures the key after decoding: a Base64 secret of 44 characters with one padding sign
        // counts as 32 bytes.
        if (static_cast<int>(key->size()) < info.recommendedMinSecretBytes)
            result.warnings.push_back("Secret is shorter than recommended (" + std::to_string(key->size()) +
                                      " bytes). " + std::string(info.label) + " recommends at least " +
                                      std::to_string(info.recommendedMinSecretBytes) + " bytes.");
    }
    if (payload.empty()) {
        result.errors.push_back("Payload is required");
    } else {
        // With false as its second argument the parser reports bad input as a discarded value, so
        // that is tested before the type.
        const auto parsed = common::parseJson<OrderedJson>(payload, false);
        if (parsed.is_discarded())
            result.errors.push_back("Invalid JSON payload");
        else if (!parsed.is_object())
            result.errors.push_back("Payload must be a JSON object");
    }
    // Warnings do not count here: a short secret still leaves the configuration valid.
    result.isValid = result.errors.empty();
    return result;
}

}  // namespace tolvo
