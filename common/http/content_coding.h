#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::http_wire {

// The Accept-Encoding a request goes out with when it names none of its own: every encoding the
// response decoder below decodes ("deflate, gzip, br, zstd"). A transfer that asks for these
// decodes the answer whatever Accept-Encoding the request sends in the end, so scripts and tests
// always read the decoded body.
std::string offeredContentEncodings();

// Decodes a response body in the Content-Encoding it came in, for every program that sends, as
// its bytes arrive. A body that is not in its encoding, or whose encoded stream ends before its
// own end (a gzip body cut short while its Content-Length says it is whole), is a failure of the
// exchange, never a shorter body: `failure()` says which (a short identity body is told by the
// transfer). Codings it does not know ("identity" aside) leave the body as it came, as does a
// response without Content-Encoding.
class ContentDecoder {
public:
    enum class Failure { none, malformed, cutShort };

    // `contentEncoding`: the header's value ("gzip", "br", "gzip, br": the codings in the order
    // they were applied). `limit`: decoding stops early once the body passes it, for the caller
    // to refuse or cut (a few compressed bytes may decode to gigabytes).
    ContentDecoder(std::string_view contentEncoding, std::size_t limit);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Whether the body is decoded at all.
    bool decodes() const { return !stages_.empty(); }
    // Appends what `bytes` decode to; false once the body is found not to be in its encoding.
    bool feed(std::string_view bytes, std::string& out);
    // At the body's end: false when an encoded stream ended before its own end. A body of no
    // bytes at all is no stream and is whole.
    bool finish();

    Failure failure() const { return failure_; }
    // What is wrong, as a clause: "the body is not in its Content-Encoding (br)", "the gzip body
    // ends before its compressed stream does: the response is incomplete".
    const std::string& failureText() const { return failureText_; }

    struct Stage;

private:
    bool fail(Failure failure, const std::string& coding);

    std::vector<std::unique_ptr<Stage>> stages_;  // the last applied coding first
    std::size_t limit_;
    bool fed_ = false;
    Failure failure_ = Failure::none;
    std::string failureText_;
};

}  // namespace tolvo::http_wire
