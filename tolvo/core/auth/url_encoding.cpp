/*
 * Splits a raw query at "&" and at the first "=" before it decodes, so that an encoded separator
 * stays part of its name or value.
 */
#include "core/auth/url_encoding.h"

#include "common/text/percent.h"

namespace tolvo {
std::vector<std::pair<std::string, std::string>> decodeQueryPairs(const std::string& raw) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (!raw.empty() && start <= raw.size()) {
        auto end = raw.find('&', start);
        if (end == std::string::npos) end = raw.size();
        const std::string piece = raw.substr(start, end - start);
        if (!piece.empty()) {
            const auto eq = piece.find('=');
            // "a=b=c" gives "a" and "b=c"; a piece without "=" becomes a name with an empty value.
            out.emplace_back(common::percentDecodeLenient(piece.substr(0, eq), true),
                             eq == std::string::npos ? "" : common::percentDecodeLenient(piece.substr(eq + 1), true));
        }
        start = end + 1;
    }
    return out;
}

}  // namespace tolvo
