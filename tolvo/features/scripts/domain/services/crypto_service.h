#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// Digests and HMACs of UTF-8 text as lower-case hexadecimal.
class CryptoService {
public:
    static const CryptoService& instance();

    std::string md5Hash(std::string_view text) const;
    std::string sha1Hash(std::string_view text) const;
    std::string sha256Hash(std::string_view text) const;
    std::string sha512Hash(std::string_view text) const;
    std::string hmacSha256(std::string_view message, std::string_view key) const;
    std::string hmacSha512(std::string_view message, std::string_view key) const;
};

// Standard padded Base64 of the bytes of a text.
std::string base64EncodeText(std::string_view text);
// The decoded bytes when the text is Base64 and they are UTF-8; nothing otherwise.
std::optional<std::string> base64DecodeToUtf8(std::string_view text);

}  // namespace tolvo
