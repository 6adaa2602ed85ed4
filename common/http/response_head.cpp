#include "common/http/response_head.h"

#include <curl/curl.h>

namespace tolvo::http_head {

bool ResponseHeadWatch::line(std::string_view text) {
    if (text.starts_with("HTTP/")) {
        bytes_ = 0;
        complete_ = false;
    }
    bytes_ += text.size();
    if (bytes_ > kMaxHeadBytes) {
        tooLarge_ = true;
        return false;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty()) complete_ = true;
    return true;
}

std::optional<std::string> ResponseHeadWatch::fault(int curlCode, bool finished) const {
    if (tooLarge_) return std::string(kHeadTooLarge);
    if (complete_) return std::nullopt;
    if (curlCode == CURLE_OUT_OF_MEMORY) return std::string(kHeaderLineTooLong);
    if (finished) return std::string(kIncomplete);
    return std::nullopt;
}

}  // namespace tolvo::http_head
