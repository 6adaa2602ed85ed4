#include "core/auth/url_encoding.h"

#include <cctype>

namespace tolvo {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decodeComponent(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string percentEncodeUnreserved(const std::string& text, bool keepSlash, bool spaceAsPlus) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (c == '/' && keepSlash)) {
            out += static_cast<char>(c);
        } else if (c == ' ' && spaceAsPlus) {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> decodeQueryPairs(const std::string& raw) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (!raw.empty() && start <= raw.size()) {
        auto end = raw.find('&', start);
        if (end == std::string::npos) end = raw.size();
        const std::string piece = raw.substr(start, end - start);
        if (!piece.empty()) {
            const auto eq = piece.find('=');
            out.emplace_back(decodeComponent(piece.substr(0, eq)),
                             eq == std::string::npos ? "" : decodeComponent(piece.substr(eq + 1)));
        }
        start = end + 1;
    }
    return out;
}

}  // namespace tolvo
