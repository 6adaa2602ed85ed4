#pragma once

#include <string>
#include <vector>

#include "core/logging/log_destination.h"

namespace tolvo {

// The shipped line: "[LEVEL] Component:function message | key="value", ...".
struct LogFormatter {
    static std::string formatLogMessage(const std::string& component, const LogMetadata& metadata,
                                        const std::string& function, const std::string& levelName,
                                        const std::string& message);
    static std::string formatMetadata(const LogMetadata& metadata);
};

struct LogSanitizer {
    // Text form of a value (null gives "null"), with backslash, double quote,
    // line feed, carriage return and tab escaped.
    static std::string escapeValue(const LogMetadata& value);
};

// Replaces the values of secret-like fields with "[REDACTED]", at any depth:
// names that are one of the sensitive headers, or that hold a word such as
// token, password, secret, key, authorization, auth or cookie
// ("accessToken", "api_key", "Set-Cookie"; not "keyboard").
struct LogRedactor {
    static constexpr const char* kRedacted = "[REDACTED]";
    static bool isSecretName(const std::string& name, const std::vector<std::string>& sensitiveHeaders);
    static void redact(LogMetadata& metadata, const std::vector<std::string>& sensitiveHeaders);
};

}  // namespace tolvo
