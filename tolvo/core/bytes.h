#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"

namespace tolvo {

using Bytes = std::vector<std::uint8_t>;

// Standard Base64; an error on a malformed text.
Result<Bytes> base64Decode(const std::string& text);
std::string base64Encode(const Bytes& bytes);
// Pairs of hexadecimal digits to bytes; a trailing odd digit is ignored.
Result<Bytes> hexToBytes(const std::string& hex);

}  // namespace tolvo
