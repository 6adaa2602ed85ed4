/*
 * Turns a request into one flat run of bytes and back, and keeps many such runs in a store that
 * spills to disk. The byte form carries no field names or version, so packRequest and
 * unpackRequest must go through the same fields in the same order, and a change to one needs the
 * same change in the other. Reading goes through a cursor that remembers its first failure,
 * checked once at the end. The store hands out a span for bytes added, and that span is what later
 * finds them, in memory or in the file.
 */
#include "internal/config/packed_request.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "common/json/bounded_json.h"

namespace tolvo::cli::config {

namespace {

// Shared by all stores and looked up on each add, so a change counts from the next add on.
std::atomic<std::size_t> packedBudget{kPackedRequestBudget};

void putSize(std::size_t n, std::string& out) {
    // Seven bits a byte, the high bit saying more follow: most texts take one byte of length.
    do {
        // 300 goes out as 0xAC 0x02: its low seven bits (0x2C) with the high bit set, then the 2
        // that is left. Zero still takes one byte, as the loop body runs before the test.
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
        // Reader::pairs makes the same type test; the two must agree or the bytes after a
        // parameter are read one off.
        if constexpr (std::is_same_v<Pair, Parameter>) out += p.flag ? '1' : '0';
    }
}

void putTexts(const std::vector<std::string>& texts, std::string& out) {
    putSize(texts.size(), out);
    for (const auto& t : texts) putText(t, out);
}

void putMap(const VarMap& map, std::string& out) {
    putSize(map.size(), out);
    for (const auto& [k, v] : map) {
        putText(k, out);
        putText(v, out);
    }
}

// Walks packed bytes from front to back. Once a read fails, ok_ stays false and later texts and
// lists come back empty, so a caller may read all fields and ask ok() once. The view is not a
// copy: the bytes must outlive the reader.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == bytes_.size(); }

    std::size_t size() {
        std::size_t n = 0;
        // Nine bytes at most, which is 63 bits, so the shift stays inside a 64-bit size. A length
        // still unfinished after that, or cut off by the end, is a failure.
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
        // Compared with what is left rather than as at_ + n, which a huge n could wrap around. at_
        // does not pass the end, so the subtraction cannot wrap.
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
            // Still n bytes long on failure, so a copy of that width stays within the string.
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
        // A byte other than '1' reads as false and is no failure.
        return bytes_[at_++] == '1';
    }
    template <typename Pair>
    std::vector<Pair> pairs() {
        const std::size_t n = size();
        std::vector<Pair> out;
        // An entry takes at least three bytes (two lengths and a flag), so a count above the bytes
        // left cannot be true. Refusing it here also keeps a bad count from reaching reserve().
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
            if constexpr (std::is_same_v<Pair, Parameter>) p.flag = flag();
            out.push_back(std::move(p));
        }
        return out;
    }

    std::vector<std::string> texts() {
        const std::size_t n = size();
        std::vector<std::string> out;
        if (!ok_ || n > bytes_.size() - at_) {
            ok_ = false;
            return out;
        }
        for (std::size_t i = 0; i < n && ok_; ++i) out.push_back(text());
        return out;
    }
    VarMap map() {
        const std::size_t n = size();
        VarMap out;
        if (!ok_ || n > bytes_.size() - at_) {
            ok_ = false;
            return out;
        }
        for (std::size_t i = 0; i < n && ok_; ++i) {
            // Read in a statement of its own: in `out[text()] = text()` the right side is
            // evaluated first, which would swap key and value.
            std::string key = text();
            out[std::move(key)] = text();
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
    const Request& r = p.request;
    putText(r.id, out);
    putText(r.name, out);
    putText(r.folderId, out);
    putTexts(r.folderPath, out);
    putMap(r.variables, out);
    putText(r.method, out);
    putText(r.url, out);
    putPairs(r.headers, out);
    putPairs(r.parameters, out);
    out += r.body ? '1' : '0';
    if (r.body) {
        putText(r.body->type, out);
        putText(r.body->content, out);
        putText(r.body->contentType, out);
        putText(r.body->filePath, out);
    }
    putText(r.prescript, out);
    putText(r.postscript, out);
    // The raw bytes of the double, so the exact value returns, but in this machine's byte order:
    // the form is for the running program, not for exchange.
    for (const double seconds : {r.timeout, r.receiveTimeout}) {
        char bytes[sizeof seconds];
        std::memcpy(bytes, &seconds, sizeof bytes);
        out.append(bytes, sizeof bytes);
    }
    out += r.followRedirects ? '1' : '0';
    out += r.verifySsl ? '1' : '0';
    out += r.skipParentScripts ? '1' : '0';
    {
        nlohmann::json transport = nlohmann::json::object();
        convert::writeTransport(r.transport, transport);
        // No transport settings become an empty text, which lets unpackRequest skip the JSON
        // parser.
        putText(transport.empty() ? std::string() : transport.dump(), out);
    }
    // r.auth itself is not packed; the stored type and data go in its place.
    putText(p.authType, out);
    putText(p.authConfigData, out);
    out += p.authOverridden ? '1' : '0';
    putTexts(p.secretKeys, out);
    putTexts(p.fillKeys, out);
}

std::optional<PackedRequest> unpackRequest(std::string_view bytes) {
    Reader in(bytes);
    PackedRequest p;
    Request& r = p.request;
    r.id = in.text();
    r.name = in.text();
    r.folderId = in.text();
    r.folderPath = in.texts();
    r.variables = in.map();
    r.method = in.text();
    r.url = in.text();
    r.headers = in.pairs<Header>();
    r.parameters = in.pairs<Parameter>();
    if (in.flag()) {
        RequestBody body;
        body.type = in.text();
        body.content = in.text();
        body.contentType = in.text();
        body.filePath = in.text();
        r.body = std::move(body);
    }
    r.prescript = in.text();
    r.postscript = in.text();
    const std::string timeout = in.bytes(sizeof r.timeout);
    const std::string receiveTimeout = in.bytes(sizeof r.receiveTimeout);
    r.followRedirects = in.flag();
    r.verifySsl = in.flag();
    r.skipParentScripts = in.flag();
    if (const std::string transport = in.text(); !transport.empty()) {
        const auto parsed = common::tryParseJson(transport);
        if (!parsed) return std::nullopt;
        r.transport = convert::readTransport(*parsed);
    }
    p.authType = in.text();
    p.authConfigData = in.text();
    p.authOverridden = in.flag();
    p.secretKeys = in.texts();
    p.fillKeys = in.texts();
    // Bytes left over count as failure just as missing ones do, since both mean the fields did not
    // line up.
    if (!in.ok() || !in.atEnd()) return std::nullopt;
    std::memcpy(&r.timeout, timeout.data(), sizeof r.timeout);
    std::memcpy(&r.receiveTimeout, receiveTimeout.data(), sizeof r.receiveTimeout);
    return p;
}

// Appends to the last block, or opens a new one when the entry does not fit. An empty entry is
// refused because a span of size 0 means that nothing is kept.
PackedSpan PackedStore::add(std::string_view bytes) {
    const std::size_t size = bytes.size();
    if (size == 0 || bytes_ + size > packedBudget.load()) return {};
    if (blocks_.empty() || blocks_.back().size() + size > kBlock) {
        // A span's position has 32 bits: a 4096th block would reach 2^32, one past the largest
        // value, so 4095 blocks are the most.
        if ((blocks_.size() + 1) * kBlock > std::numeric_limits<std::uint32_t>::max() ||
            size > std::numeric_limits<std::uint32_t>::max())
            return {};
        // With blocks 0 and 1 held, opening block 2 first moves block 0 out. If that fails nothing
        // has changed, and the next add that needs a new block tries again.
        if (blocks_.size() >= kBlocksInMemory && !moveOut(blocks_.size() - kBlocksInMemory)) return {};
        blocks_.emplace_back().reserve(std::max(kBlock, size));
        where_.push_back(kInMemory);
    }
    std::string& block = blocks_.back();
    // Block number times kBlock plus the offset: byte 100 of block 2 gives 2097252, which at()
    // divides back into 2 and 100. An oversized entry starts at offset 0 of its own block, so the
    // division holds for it too.
    const PackedSpan span{static_cast<std::uint32_t>((blocks_.size() - 1) * kBlock + block.size()),
                          static_cast<std::uint32_t>(size)};
    block += bytes;
    bytes_ += size;
    return span;
}

// Writes a full block at the end of the file and lets its memory go; false (the block stays in
// memory) when no file can be made or the write fails.
bool PackedStore::moveOut(std::size_t block) {
    if (where_[block] != kInMemory) return true;
    if (!file_) file_.reset(std::tmpfile());
    if (!file_) return false;
    const std::string& bytes = blocks_[block];
    const int fd = ::fileno(file_.get());
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(written_ + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    // Set after the whole block is written; after a failed write written_ is unchanged, so a retry
    // overwrites the partial bytes.
    where_[block] = written_;
    written_ += bytes.size();
    // Swapping with a new string gives the memory back, where clear() may keep the capacity.
    std::string().swap(blocks_[block]);
    return true;
}

std::string PackedStore::at(PackedSpan span) const {
    if (span.empty()) return {};
    const std::size_t block = span.at / kBlock;
    const std::size_t offset = span.at % kBlock;
    if (where_[block] == kInMemory) return blocks_[block].substr(offset, span.size);
    std::string out(span.size, '\0');
    const int fd = ::fileno(file_.get());
    for (std::size_t done = 0; done < out.size();) {
        // Blocks lie in the file at their real lengths, so the start comes from where_, not from
        // block * kBlock. pread leaves the shared file position alone, which lets several threads
        // read at once.
        const ssize_t n =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(where_[block] + offset + done));
        if (n < 0 && errno == EINTR) continue;
        // An early end of file counts as failure too, so a half-read entry is not returned.
        if (n <= 0) return {};
        done += static_cast<std::size_t>(n);
    }
    return out;
}

// Entries already kept stay readable when the budget drops, as at() does not look at it.
void SetPackedRequestBudget(std::size_t bytes) {
    packedBudget = bytes;
}

}  // namespace tolvo::cli::config
