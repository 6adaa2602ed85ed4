#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace tolvo {

// One release of an appcast feed (RSS with the Sparkle namespace).
struct AppcastItem {
    std::string title;
    std::string version;      // sparkle:version (or sparkle:shortVersionString)
    std::string downloadUrl;  // enclosure url
    std::string edSignature;  // enclosure sparkle:edSignature, Base64 of 64 bytes
    long long length = 0;     // enclosure length, 0 when not given
};

struct Appcast {
    static Result<std::vector<AppcastItem>> parse(const std::string& xml);
    // The item with the highest version above `currentVersion`, if any.
    static std::optional<AppcastItem> newestAbove(const std::vector<AppcastItem>& items,
                                                  const std::string& currentVersion);
    // Dotted numeric comparison: -1, 0 or 1 ("1.10" is above "1.9").
    static int compareVersions(const std::string& a, const std::string& b);
};

// Ed25519 signature check of `message` under a 32-byte public key.
bool verifyEd25519(const std::string& base64PublicKey, const std::string& base64Signature, const std::string& message);

}  // namespace tolvo
