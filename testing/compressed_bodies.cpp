/*
 * Compresses test bodies with httplib's own encoders and makes repeatable bytes that are not
 * brotli.
 */
#include "testing/compressed_bodies.h"

#include <httplib.h>

#include <random>

namespace tolvo::testkit {
namespace {

std::string compressedBy(httplib::detail::compressor& compressor, const std::string& text) {
    std::string out;
    // The true marks this as the last input, so the encoder also writes the stream's ending.
    compressor.compress(text.data(), text.size(), true, [&](const char* data, std::size_t size) {
        out.append(data, size);
        return true;
    });
    return out;
}

}  // namespace

std::string gzipped(const std::string& text) {
    httplib::detail::gzip_compressor compressor;
    return compressedBy(compressor, text);
}

std::string brotlied(const std::string& text) {
    httplib::detail::brotli_compressor compressor;
    return compressedBy(compressor, text);
}

std::string notBrotli(std::size_t n) {
    // The fixed seed gives the same sequence on each call; the cast below keeps the low eight bits
    // of each number.
    std::mt19937 random(101);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(random());
    return out;
}

}  // namespace tolvo::testkit
