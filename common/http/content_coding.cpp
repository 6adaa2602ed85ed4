#include "common/http/content_coding.h"

#include <curl/curl.h>

namespace tolvo::http_wire {

std::string offeredContentEncodings() {
    // What the loaded libcurl can decode does not change while the program runs; every send asks.
    static const std::string offered = [] {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        std::string out;
        const auto offer = [&](const char* name) { out += (out.empty() ? "" : ", ") + std::string(name); };
        if (info->features & CURL_VERSION_LIBZ) {
            offer("deflate");
            offer("gzip");
        }
        if (info->features & CURL_VERSION_BROTLI) offer("br");
        if (info->features & CURL_VERSION_ZSTD) offer("zstd");
        return out;
    }();
    return offered;
}

}  // namespace tolvo::http_wire
