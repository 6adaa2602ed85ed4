#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo::common {

// Standard Base64 with "=" padding.
std::string base64Encode(std::string_view bytes);
// Base64url without padding (JSON Web Tokens, PKCE).
std::string base64UrlEncode(std::string_view bytes);

struct Base64DecodeOptions {
    bool skipLineBreaks = false;   // CR and LF anywhere are ignored (MIME-wrapped text)
    bool paddingOptional = false;  // a last group of two or three characters may go without "="
};
// Standard Base64. Nothing for a character outside the alphabet, a misplaced "=" or a length that
// cannot be Base64.
std::optional<std::string> base64Decode(std::string_view text, Base64DecodeOptions options = {});

}  // namespace tolvo::common
