#include "internal/preset/packed_request.h"

#include <cstdint>
#include <cstring>

namespace tolvo::cli::preset {

namespace {

void putSize(std::size_t n, std::string& out) {
    // Seven bits a byte, the high bit saying more follow: most texts take one byte of length.
    do {
        const auto low = static_cast<unsigned char>(n & 0x7f);
        n >>= 7;
        out += static_cast<char>(n ? low | 0x80 : low);
    } while (n);
}

void putText(std::string_view text, std::string& out) {
    putSize(text.size(), out);
    out += text;
}

template <typename Pair>
void putPairs(const std::vector<Pair>& list, std::string& out) {
    putSize(list.size(), out);
    for (const auto& p : list) {
        putText(p.key, out);
        putText(p.value, out);
        out += p.enabled ? '1' : '0';
    }
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == bytes_.size(); }

    std::size_t size() {
        std::size_t n = 0;
        for (int shift = 0; shift < 63; shift += 7) {
            if (at_ >= bytes_.size()) break;
            const auto b = static_cast<unsigned char>(bytes_[at_++]);
            n |= static_cast<std::size_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return n;
        }
        ok_ = false;
        return 0;
    }
    std::string text() {
        const std::size_t n = size();
        if (!ok_ || n > bytes_.size() - at_) {
            ok_ = false;
            return {};
        }
        std::string out(bytes_.substr(at_, n));
        at_ += n;
        return out;
    }
    std::string bytes(std::size_t n) {
        if (n > bytes_.size() - at_) {
            ok_ = false;
            return std::string(n, '\0');
        }
        std::string out(bytes_.substr(at_, n));
        at_ += n;
        return out;
    }
    bool flag() {
        if (at_ >= bytes_.size()) {
            ok_ = false;
            return false;
        }
        return bytes_[at_++] == '1';
    }
    template <typename Pair>
    std::vector<Pair> pairs() {
        const std::size_t n = size();
        std::vector<Pair> out;
        if (!ok_ || n > bytes_.size() - at_) {
            ok_ = false;
            return out;
        }
        out.reserve(n);
        for (std::size_t i = 0; i < n && ok_; ++i) {
            Pair p;
            p.key = text();
            p.value = text();
            p.enabled = flag();
            out.push_back(std::move(p));
        }
        return out;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace

void packRequest(const PackedRequest& p, std::string& out) {
    const config::Request& r = p.request;
    putText(r.id, out);
    putText(r.name, out);
    putText(r.folderId, out);
    putText(r.method, out);
    putText(r.url, out);
    putPairs(r.headers, out);
    putPairs(r.parameters, out);
    out += r.body ? '1' : '0';
    if (r.body) {
        putText(r.body->type, out);
        putText(r.body->content, out);
        putText(r.body->contentType, out);
    }
    putText(r.prescript, out);
    putText(r.postscript, out);
    char timeout[sizeof r.timeout];
    std::memcpy(timeout, &r.timeout, sizeof timeout);
    out.append(timeout, sizeof timeout);
    out += r.followRedirects ? '1' : '0';
    putText(p.authType, out);
    putText(p.authConfigData, out);
}

std::optional<PackedRequest> unpackRequest(std::string_view bytes) {
    Reader in(bytes);
    PackedRequest p;
    config::Request& r = p.request;
    r.id = in.text();
    r.name = in.text();
    r.folderId = in.text();
    r.method = in.text();
    r.url = in.text();
    r.headers = in.pairs<config::Header>();
    r.parameters = in.pairs<config::Parameter>();
    if (in.flag()) {
        config::RequestBody body;
        body.type = in.text();
        body.content = in.text();
        body.contentType = in.text();
        r.body = std::move(body);
    }
    r.prescript = in.text();
    r.postscript = in.text();
    const std::string timeout = in.bytes(sizeof r.timeout);
    r.followRedirects = in.flag();
    p.authType = in.text();
    p.authConfigData = in.text();
    if (!in.ok() || !in.atEnd()) return std::nullopt;
    std::memcpy(&r.timeout, timeout.data(), sizeof r.timeout);
    return p;
}

}  // namespace tolvo::cli::preset
