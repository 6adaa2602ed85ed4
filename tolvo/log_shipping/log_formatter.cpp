#include "log_shipping/log_formatter.h"

#include <algorithm>
#include <cctype>

#include "common/text/ascii_case.h"

namespace tolvo {

namespace {

// Splits "X-API-Key", "accessToken", "api_key" into lower-case words.
std::vector<std::string> wordsOf(const std::string& name) {
    std::vector<std::string> words;
    std::string current;
    auto push = [&] {
        if (!current.empty()) words.push_back(common::asciiLower(current));
        current.clear();
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = name[i];
        if (!std::isalnum(c)) {
            push();
            continue;
        }
        const bool startsWord = std::isupper(c) && i > 0 && std::islower(static_cast<unsigned char>(name[i - 1]));
        if (startsWord) push();
        current.push_back(static_cast<char>(c));
    }
    push();
    return words;
}

const std::vector<std::string>& secretWords() {
    static const std::vector<std::string> words = {"token",      "tokens",        "password",   "passwords", "passwd",
                                                   "pwd",        "secret",        "secrets",    "key",       "keys",
                                                   "apikey",     "authorization", "auth",       "cookie",    "cookies",
                                                   "credential", "credentials",   "passphrase", "bearer"};
    return words;
}

}  // namespace

std::string LogFormatter::formatLogMessage(const std::string& component, const LogMetadata& metadata,
                                           const std::string& function, const std::string& levelName,
                                           const std::string& message) {
    std::string line = "[" + common::asciiUpper(levelName) + "] " + component + ":" + function + " " + message;
    if (metadata.is_object() && !metadata.empty()) line += " | " + formatMetadata(metadata);
    return line;
}

std::string LogFormatter::formatMetadata(const LogMetadata& metadata) {
    std::string out;
    if (!metadata.is_object()) return out;
    bool first = true;
    for (const auto& [key, value] : metadata.items()) {
        if (!first) out += ", ";
        first = false;
        out += key + "=\"" + LogSanitizer::escapeValue(value) + "\"";
    }
    return out;
}

std::string LogSanitizer::escapeValue(const LogMetadata& value) {
    const std::string text = value.is_null() ? "null" : value.is_string() ? value.get<std::string>() : value.dump();
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool LogRedactor::isSecretName(const std::string& name, const std::vector<std::string>& sensitiveHeaders) {
    const std::string lowered = common::asciiLower(name);
    for (const auto& header : sensitiveHeaders) {
        if (common::asciiLower(header) == lowered) return true;
    }
    const auto& secrets = secretWords();
    for (const auto& word : wordsOf(name)) {
        if (std::find(secrets.begin(), secrets.end(), word) != secrets.end()) return true;
    }
    return false;
}

void LogRedactor::redact(LogMetadata& metadata, const std::vector<std::string>& sensitiveHeaders) {
    if (metadata.is_object()) {
        for (auto& [key, value] : metadata.items()) {
            if (isSecretName(key, sensitiveHeaders)) {
                value = kRedacted;
            } else {
                redact(value, sensitiveHeaders);
            }
        }
    } else if (metadata.is_array()) {
        for (auto& element : metadata) redact(element, sensitiveHeaders);
    }
}

}  // namespace tolvo
