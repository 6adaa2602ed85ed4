#include "common/http/content_coding.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>

#include "common/text/ascii_case.h"

namespace tolvo::http_wire {

std::string offeredContentEncodings() {
    return "deflate, gzip, br, zstd";
}

// One coding's decoder. `step` decodes what it is given, appending to `out`, and stops early
// once `out` holds more than `limit` bytes (the caller then refuses or cuts the body); false when
// the input is not in the coding.
struct ContentDecoder::Stage {
    explicit Stage(std::string name) : coding(std::move(name)) {}
    virtual ~Stage() = default;
    virtual bool step(std::string_view in, std::string& out, std::size_t limit) = 0;
    // The stream reached its own end (and nothing of a next one has begun).
    virtual bool ended() const = 0;

    std::string coding;
    bool given = false;  // any byte came
};

namespace {

constexpr std::size_t kChunk = 16 * 1024;

// gzip (one member after another, as a concatenation of gzip files is one gzip body) and
// deflate, which servers send as the zlib format or, against the standard, raw.
class ZlibStage final : public ContentDecoder::Stage {
public:
    explicit ZlibStage(bool gzip) : Stage(gzip ? "gzip" : "deflate"), gzip_(gzip) {
        open(gzip ? 16 + MAX_WBITS : MAX_WBITS);
    }
    ~ZlibStage() override { inflateEnd(&z_); }

    bool step(std::string_view given, std::string& out, std::size_t limit) override {
        // A byte that may begin a further gzip member waits for the one after it.
        std::string joined;
        std::string_view in = given;
        if (!pending_.empty()) {
            joined = pending_ + std::string(given);
            pending_.clear();
            in = joined;
        }
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = static_cast<uInt>(in.size());
        std::array<char, kChunk> buffer{};
        while (true) {
            if (ended_) {
                // Bytes after the end: a further gzip member is decoded too; anything else (some
                // servers pad their answers) is not part of the body.
                if (z_.avail_in == 0) return true;
                if (gzip_ && z_.avail_in == 1 && z_.next_in[0] == 0x1f) {
                    pending_.assign(1, '\x1f');
                    return true;
                }
                if (!gzip_ || z_.avail_in < 2 || z_.next_in[0] != 0x1f || z_.next_in[1] != 0x8b) {
                    z_.avail_in = 0;
                    return true;
                }
                inflateReset(&z_);
                ended_ = false;
            }
            z_.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z_.avail_out = static_cast<uInt>(buffer.size());
            const int ret = inflate(&z_, Z_NO_FLUSH);
            const std::size_t made = buffer.size() - z_.avail_out;
            out.append(buffer.data(), made);
            produced_ = produced_ || made > 0;
            if (out.size() > limit) return true;
            if (ret == Z_STREAM_END) {
                ended_ = true;
                continue;
            }
            if (ret == Z_OK) {
                if (z_.avail_in == 0 && z_.avail_out > 0) return true;
                continue;
            }
            if (ret == Z_BUF_ERROR) return true;  // needs more input
            // A deflate body in the raw format is read again as one, from its first byte.
            if (!gzip_ && !raw_ && !produced_ && consumedAtStart()) {
                raw_ = true;
                inflateEnd(&z_);
                open(-MAX_WBITS);
                return step(std::string_view(start_), out, limit);
            }
            return false;
        }
    }
    bool ended() const override { return ended_; }

    // Keeps the first bytes of a deflate body, which are read again when it is raw.
    void keep(std::string_view in) {
        if (!gzip_ && !raw_ && !produced_ && start_.size() < 64 * 1024) start_.append(in);
    }

private:
    void open(int windowBits) {
        z_ = z_stream{};
        inflateInit2(&z_, windowBits);
    }
    bool consumedAtStart() const { return !start_.empty(); }

    bool gzip_;
    bool raw_ = false;
    bool ended_ = false;
    bool produced_ = false;
    std::string start_;
    std::string pending_;
    z_stream z_{};
};

class BrotliStage final : public ContentDecoder::Stage {
public:
    BrotliStage() : Stage("br"), state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
    ~BrotliStage() override { BrotliDecoderDestroyInstance(state_); }

    bool step(std::string_view in, std::string& out, std::size_t limit) override {
        if (!state_) return false;
        std::size_t availIn = in.size();
        const auto* nextIn = reinterpret_cast<const std::uint8_t*>(in.data());
        std::array<std::uint8_t, kChunk> buffer{};
        while (true) {
            std::size_t availOut = buffer.size();
            std::uint8_t* nextOut = buffer.data();
            const auto result = BrotliDecoderDecompressStream(state_, &availIn, &nextIn, &availOut, &nextOut, nullptr);
            out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - availOut);
            if (result == BROTLI_DECODER_RESULT_ERROR) return false;
            if (out.size() > limit) return true;
            if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
            // Bytes after the end of the stream are no part of the body.
            return true;
        }
    }
    bool ended() const override { return state_ && BrotliDecoderIsFinished(state_); }

private:
    BrotliDecoderState* state_;
};

class ZstdStage final : public ContentDecoder::Stage {
public:
    ZstdStage() : Stage("zstd"), stream_(ZSTD_createDStream()) {
        if (stream_) ZSTD_initDStream(stream_);
    }
    ~ZstdStage() override { ZSTD_freeDStream(stream_); }

    bool step(std::string_view in, std::string& out, std::size_t limit) override {
        if (!stream_) return false;
        ZSTD_inBuffer input{in.data(), in.size(), 0};
        std::array<char, kChunk> buffer{};
        while (true) {
            ZSTD_outBuffer output{buffer.data(), buffer.size(), 0};
            const std::size_t left = ZSTD_decompressStream(stream_, &output, &input);
            if (ZSTD_isError(left)) return false;
            out.append(buffer.data(), output.pos);
            if (out.size() > limit) return true;
            // 0: a frame is decoded and flushed whole; the next bytes may begin another.
            if (input.pos > 0 || output.pos > 0) ended_ = left == 0;
            if (output.pos < output.size && input.pos == input.size) return true;
        }
    }
    bool ended() const override { return ended_; }

private:
    ZSTD_DStream* stream_;
    bool ended_ = false;
};

std::vector<std::string> codingsOf(std::string_view header) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= header.size()) {
        const auto comma = std::min(header.find(',', start), header.size());
        std::string_view item = header.substr(start, comma - start);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        if (!item.empty()) out.push_back(common::asciiLower(std::string(item)));
        start = comma + 1;
    }
    return out;
}

}  // namespace

ContentDecoder::ContentDecoder(std::string_view contentEncoding, std::size_t limit) : limit_(limit) {
    const auto codings = codingsOf(contentEncoding);
    // The coding applied last is undone first.
    for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
        const std::string& c = *it;
        if (c == "identity") continue;
        if (c == "gzip" || c == "x-gzip")
            stages_.push_back(std::make_unique<ZlibStage>(true));
        else if (c == "deflate")
            stages_.push_back(std::make_unique<ZlibStage>(false));
        else if (c == "br")
            stages_.push_back(std::make_unique<BrotliStage>());
        else if (c == "zstd")
            stages_.push_back(std::make_unique<ZstdStage>());
        else
            break;  // a coding not known here: what is under it stays encoded too
    }
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::fail(Failure failure, const std::string& coding) {
    failure_ = failure;
    failureText_ = failure == Failure::malformed
                       ? "the body is not in its Content-Encoding (" + coding + ")"
                       : "the " + coding + " body ends before its compressed stream does: the response is incomplete";
    return false;
}

bool ContentDecoder::feed(std::string_view bytes, std::string& out) {
    if (failure_ != Failure::none) return false;
    if (stages_.empty()) {
        out.append(bytes);
        return true;
    }
    if (bytes.empty()) return true;
    fed_ = true;
    std::string from(bytes);
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        Stage& stage = *stages_[i];
        std::string decoded;
        std::string& into = i + 1 == stages_.size() ? out : decoded;
        if (!from.empty()) {
            stage.given = true;
            if (auto* zlib = dynamic_cast<ZlibStage*>(&stage)) zlib->keep(from);
        }
        if (!stage.step(from, into, limit_)) return fail(Failure::malformed, stage.coding);
        if (i + 1 < stages_.size()) from = std::move(decoded);
    }
    return true;
}

bool ContentDecoder::finish() {
    if (failure_ != Failure::none) return false;
    if (!fed_) return true;
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        const Stage& stage = *stages_[i];
        if (stage.given && !stage.ended()) return fail(Failure::cutShort, stage.coding);
    }
    return true;
}

}  // namespace tolvo::http_wire
