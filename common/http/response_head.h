#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// How both programs tell a server's response head that is not a whole, sane HTTP head: cut off
// before its blank line, a header line without end, headers without end. libcurl hands over
// whole header lines only and refuses a line longer than 100 KB with an out-of-memory code; what
// the server did is told from that code and from the lines seen.
namespace tolvo::http_head {

inline constexpr std::size_t kMaxHeadBytes = 256 * 1024;

// How each of the texts below begins.
inline constexpr std::string_view kMalformed = "malformed HTTP response";
inline constexpr std::string_view kIncomplete = "malformed HTTP response: the response head is incomplete";
inline constexpr std::string_view kHeaderLineTooLong = "malformed HTTP response: a header line is longer than 100 KB";
inline constexpr std::string_view kHeadTooLarge = "malformed HTTP response: the response head is larger than 256 KB";

// Follows the header lines of one transfer (interim 1xx heads and the final one).
class ResponseHeadWatch {
public:
    // Takes one line as libcurl gives it (with its line break); false once the head has grown
    // past kMaxHeadBytes, when the transfer is to stop.
    bool line(std::string_view text);
    // The blank line that ends the latest head arrived.
    bool complete() const { return complete_; }
    // What was wrong with the head, from the libcurl code the transfer ended with; `finished` is
    // true when the transfer otherwise counts as done (also a body cut on purpose). nullopt when
    // the head was whole.
    std::optional<std::string> fault(int curlCode, bool finished) const;

private:
    std::size_t bytes_ = 0;
    bool complete_ = false;
    bool tooLarge_ = false;
};

// What is wrong with an answer that libcurl refused as no valid HTTP, from the code the transfer
// ended with and libcurl's text of it ("it has no status line"); nullopt for any other failure.
// Both programs name such an answer "Malformed Response", with kMalformed + ": " + this.
std::optional<std::string> malformedAnswer(int curlCode, std::string_view curlText);

}  // namespace tolvo::http_head
