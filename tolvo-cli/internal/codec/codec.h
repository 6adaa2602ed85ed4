#pragma once

#include <optional>
#include <string>
#include <string_view>

// Encodings, digests and randomness shared by the HTTP client's
// authentication and the script sandbox. Byte strings are std::string.
namespace tolvo::cli::codec {

std::string base64Encode(std::string_view bytes);
// Unpadded base64url (JSON Web Tokens).
std::string base64UrlEncode(std::string_view bytes);
// Standard padded Base64; line breaks (CR, LF) are skipped; nullopt for any
// other character outside the alphabet or a wrong fill.
std::optional<std::string> base64Decode(std::string_view text);

std::string hexLower(std::string_view bytes);

enum class Digest { Md5, Sha1, Sha256, Sha384, Sha512 };

std::string digest(Digest kind, std::string_view data);  // raw bytes
std::string digestHex(Digest kind, std::string_view data);
std::string hmac(Digest kind, std::string_view key, std::string_view data);  // raw bytes
std::string hmacHex(Digest kind, std::string_view key, std::string_view data);

// Bytes from the system's secure random source.
std::string randomBytes(std::size_t count);
// A random version-4 UUID in lower-case hexadecimal, 36 characters.
std::string uuidV4();

}  // namespace tolvo::cli::codec
