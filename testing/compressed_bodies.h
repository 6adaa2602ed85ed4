#pragma once

#include <string>

namespace tolvo::testkit {

// Bodies in a Content-Encoding, made as a server makes them, for the tests of what every program
// makes of a body cut short or not in its encoding.
std::string gzipped(const std::string& text);
std::string brotlied(const std::string& text);
// `n` bytes that are no brotli stream (the same ones each time).
std::string notBrotli(std::size_t n = 300);

}  // namespace tolvo::testkit
