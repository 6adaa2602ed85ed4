#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tolvo {

using Bytes = std::vector<std::uint8_t>;

// The same bytes as a byte string, and back.
inline std::string_view asText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline Bytes toBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Standard Base64; an error on a malformed text.
Result<Bytes> base64Decode(const std::string& text);
std::string base64Encode(const Bytes& bytes);
// Pairs of hexadecimal digits to bytes; a trailing odd digit is ignored.
Result<Bytes> hexToBytes(const std::string& hex);

}  // namespace tolvo
