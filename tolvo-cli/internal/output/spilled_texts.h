#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::cli {

// Texts kept one after another in an unlinked temporary file and read back by their place, so a
// long list takes a few bytes of memory per text. Where no temporary file can be made or a write
// to it fails, the texts from there on are kept in memory.
class SpilledTexts {
public:
    SpilledTexts();
    ~SpilledTexts();
    SpilledTexts(const SpilledTexts&) = delete;
    SpilledTexts& operator=(const SpilledTexts&) = delete;

    void add(std::string_view text);
    // Writes what is still buffered; call once every text is added.
    void finish();
    std::size_t size() const { return inFile_.size() + buffered_.size() + held_.size(); }
    // The text at `index`, or why it could not be read back. Safe from several threads after
    // finish().
    std::expected<std::string, std::string> at(std::size_t index) const;

private:
    void flush();

    std::FILE* file_ = nullptr;
    std::uint64_t written_ = 0;
    std::vector<std::uint64_t> inFile_;  // where each text in the file ends
    std::string buffer_;                 // the next texts for the file
    std::vector<std::size_t> buffered_;  // where each of them ends in buffer_
    std::vector<std::string> held_;      // the texts after the file failed, or without one
};

}  // namespace tolvo::cli
