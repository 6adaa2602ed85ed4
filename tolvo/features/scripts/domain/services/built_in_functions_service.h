#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "features/scripts/data/models/ordered_text_map.h"
#include "features/scripts/domain/services/crypto_service.h"

namespace tolvo {

// One entry of the catalogue of built-in functions.
struct BuiltInFunctionInfo {
    std::string name;
    std::string description;
    std::string syntax;
    bool hasArgs = false;

    bool operator==(const BuiltInFunctionInfo&) const = default;
    std::string toString() const { return "BuiltInFunction(" + name + ": " + description + ")"; }
};

// Evaluates the built-in functions of request texts: "{{$uuid}}" and the like, and calls
// with arguments such as "{{$hmacSha256(message, key)}}".
class BuiltInFunctionsService {
public:
    static BuiltInFunctionsService& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(BuiltInFunctionsService* object);
    explicit BuiltInFunctionsService(const CryptoService& crypto);

    std::string process(const std::string& text, const OrderedTextMap& variables);
    static bool containsBuiltInFunctions(std::string_view text) { return text.find("{{$") != std::string_view::npos; }
    static std::vector<BuiltInFunctionInfo> supportedFunctions();

    std::string generateUUID() const;
    std::string generateTimestamp() const;
    std::string generateTimestampMs() const;
    std::string generateISODate() const;
    // Fails with std::invalid_argument when the span holds more than 2^32 values.
    std::string generateRandomInt(std::int64_t a, std::int64_t b);

    static std::string base64Encode(const std::string& text);
    // The text itself when it is not Base64 or its bytes are not UTF-8.
    static std::string base64Decode(const std::string& text);
    static std::string urlEncode(const std::string& text);
    // The text itself when it is malformed; "+" stays a plus sign.
    static std::string urlDecode(const std::string& text);
    std::string md5Hash(const std::string& text) const { return crypto_.md5Hash(text); }
    std::string sha1Hash(const std::string& text) const { return crypto_.sha1Hash(text); }
    std::string sha256Hash(const std::string& text) const { return crypto_.sha256Hash(text); }
    std::string sha512Hash(const std::string& text) const { return crypto_.sha512Hash(text); }
    std::string hmacSha256(const std::string& m, const std::string& k) const { return crypto_.hmacSha256(m, k); }
    std::string hmacSha512(const std::string& m, const std::string& k) const { return crypto_.hmacSha512(m, k); }

private:
    std::string processFunctionsWithArgs(const std::string& text, const OrderedTextMap& variables);
    std::string processSimpleFunctions(std::string text);
    std::string evaluateFunction(const std::string& name, const std::vector<std::string>& args);

    const CryptoService& crypto_;
    std::mutex randomMutex_;
    std::random_device random_;
};

// Percent-decoding of UTF-8 text; nothing when a sequence is malformed or the bytes are not UTF-8.
std::optional<std::string> percentDecodeUtf8(std::string_view text);

}  // namespace tolvo
