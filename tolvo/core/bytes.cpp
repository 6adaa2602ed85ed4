/*
 * Adapts the shared Base64 and hexadecimal codecs to Bytes and turns a failed decode into a
 * "format" error.
 */
#include "core/bytes.h"

#include "common/text/base64.h"
#include "common/text/hex.h"

namespace tolvo {

Result<Bytes> base64Decode(const std::string& text) {
    const auto decoded = common::base64Decode(text, {.paddingOptional = true});
    if (!decoded) return fail("format", "Invalid Base64");
    return toBytes(*decoded);
}

std::string base64Encode(const Bytes& bytes) {
    return common::base64Encode(asText(bytes));
}

Result<Bytes> hexToBytes(const std::string& hex) {
    // The integer division drops an odd last digit: for "abc", 3 / 2 * 2 = 2, so only "ab" is
    // decoded.
    const auto decoded = common::hexDecode(std::string_view(hex).substr(0, hex.size() / 2 * 2));
    if (!decoded) return fail("format", "Not hexadecimal");
    return toBytes(*decoded);
}

}  // namespace tolvo
