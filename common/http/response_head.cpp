/*
 * Judges whether a server's answer was readable HTTP, in two independent ways. ResponseHeadWatch
 * is fed header lines while the transfer runs, and afterwards its fault method combines what it
 * saw with the ending libcurl code. malformedAnswer keeps no state and works from the code and
 * libcurl's error text alone.
 */
#include "common/http/response_head.h"

#include <curl/curl.h>

#include "common/text/ascii_case.h"

namespace tolvo::http_head {

bool ResponseHeadWatch::line(std::string_view text) {
    if (text.starts_with("HTTP/")) {
        // A status line starts a new head, so a finished 100 head neither uses up the final head's
        // size limit nor makes it count as complete.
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
    // Order matters: a size overrun is reported whatever code the stopped transfer ended with, and
    // a complete head rules out blaming an out-of-memory code on a header line.
    if (tooLarge_) return std::string(kHeadTooLarge);
    if (complete_) return std::nullopt;
    if (curlCode == CURLE_OUT_OF_MEMORY) return std::string(kHeaderLineTooLong);
    if (finished) return std::string(kIncomplete);
    return std::nullopt;
}

std::optional<std::string> malformedAnswer(int curlCode, std::string_view curlText) {
    const std::string text(curlText);
    const std::string lower = common::asciiLower(text);
    switch (curlCode) {
        case CURLE_WEIRD_SERVER_REPLY:
            return "libcurl cannot read it (" + text + ")";
        case CURLE_UNSUPPORTED_PROTOCOL:  // also a URL's unknown scheme, told apart by the text
            if (lower.find("http/0.9") != std::string::npos) return std::string("it has no status line");
            if (lower.find("http version") != std::string::npos)
                return std::string("its status line names no HTTP version");
            return std::nullopt;
        case CURLE_RECV_ERROR:
            if (lower.find("chunked") != std::string::npos)
                return std::string("its chunked body is not valid chunked encoding");
            return std::nullopt;
        case CURLE_BAD_CONTENT_ENCODING:
            return "its body is not encoded as its Content-Encoding says (" + text + ")";
        default:
            return std::nullopt;
    }
}

}  // namespace tolvo::http_head
