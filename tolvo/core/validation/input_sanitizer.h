#pragma once

#include <string>

namespace tolvo {

// Normalises e-mail addresses and person names, and flags text that looks
// like an injection attempt.
struct InputSanitizer {
    // Lower case, without any whitespace.
    static std::string sanitizeEmail(const std::string& email);
    // Trimmed, only letters (of every script, with their combining marks), whitespace, hyphen
    // and apostrophe, runs of whitespace folded to one space.
    static std::string sanitizeName(const std::string& name);
    static bool containsMaliciousPatterns(const std::string& text);
};

}  // namespace tolvo
