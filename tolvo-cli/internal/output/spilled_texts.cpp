#include "internal/output/spilled_texts.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tolvo::cli {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

}  // namespace

SpilledTexts::SpilledTexts() : file_(std::tmpfile()) {}

SpilledTexts::~SpilledTexts() {
    if (file_) std::fclose(file_);
}

void SpilledTexts::add(std::string_view text) {
    if (!file_ || !held_.empty()) {
        held_.emplace_back(text);
        return;
    }
    buffer_.append(text);
    buffered_.push_back(buffer_.size());
    if (buffer_.size() >= kBufferBytes) flush();
}

void SpilledTexts::finish() {
    if (file_ && held_.empty()) flush();
}

void SpilledTexts::flush() {
    const int fd = ::fileno(file_);
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n =
            ::pwrite(fd, buffer_.data() + done, buffer_.size() - done, static_cast<off_t>(written_ + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done == buffer_.size()) {
        for (const auto end : buffered_) inFile_.push_back(written_ + end);
        written_ += done;
    } else {
        // The file is full or gone: these texts and those after stay in memory.
        std::size_t begin = 0;
        for (const auto end : buffered_) {
            held_.emplace_back(buffer_, begin, end - begin);
            begin = end;
        }
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    buffered_.clear();
}

std::expected<std::string, std::string> SpilledTexts::at(std::size_t index) const {
    if (index < inFile_.size()) {
        const std::uint64_t begin = index == 0 ? 0 : inFile_[index - 1];
        std::string text(static_cast<std::size_t>(inFile_[index] - begin), '\0');
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n =
                ::pread(::fileno(file_), text.data() + done, text.size() - done, static_cast<off_t>(begin + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                return std::unexpected("reading it back failed: " +
                                       std::error_code(errno, std::system_category()).message());
            if (n == 0) return std::unexpected(std::string("reading it back failed: the temporary file was cut"));
            done += static_cast<std::size_t>(n);
        }
        return text;
    }
    index -= inFile_.size();
    if (index < buffered_.size()) {
        const std::size_t begin = index == 0 ? 0 : buffered_[index - 1];
        return buffer_.substr(begin, buffered_[index] - begin);
    }
    index -= buffered_.size();
    if (index < held_.size()) return held_[index];
    return std::unexpected(std::string("no such request"));
}

}  // namespace tolvo::cli
