#include "internal/http/headers.h"

#include <string_view>

#include "common/text/ascii_case.h"

namespace tolvo::cli::http {
namespace {

bool isTokenChar(unsigned char c) {
    static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kExtra.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string canonicalHeaderName(std::string_view name) {
    for (unsigned char c : name)
        if (!isTokenChar(c)) return std::string(name);
    std::string out(name);
    bool upper = true;
    for (char& c : out) {
        c = upper ? common::asciiUpper(c) : common::asciiLower(c);
        upper = c == '-';
    }
    return out;
}

}  // namespace tolvo::cli::http
