/*
 * Wraps POSIX file calls and turns their failures into error texts. readWholeFile() collects the
 * pieces that readFileChunks() delivers, while atomicWriteFile() fills a temporary file beside the
 * target and then renames it into place.
 */
#include "internal/gitfs/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tolvo::cli::gitfs {

using convert::fail;

std::string systemError(int error) {
    return std::strerror(error);
}

convert::Result<void> readFileChunks(const std::string& path, const std::function<void(std::string_view)>& sink) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("open " + path + ": " + systemError(errno));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first because close() may change errno.
            const int error = errno;
            ::close(fd);
            return fail("read " + path + ": " + systemError(error));
        }
        if (n == 0) break;
        // The view points into a buffer that the next read overwrites, so the sink must copy what
        // it wants to keep.
        sink(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return {};
}

convert::Result<std::string> readWholeFile(const std::string& path) {
    std::string data;
    if (auto r = readFileChunks(path, [&](std::string_view piece) { data.append(piece); }); !r)
        return std::unexpected(r.error());
    return data;
}

convert::Result<void> atomicWriteFile(const std::string& path, std::string_view bytes, mode_t mode) {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return fail("open " + tmp + ": " + systemError(errno));
    std::size_t done = 0;
    // write() may take fewer bytes than asked for, so done advances by what it returned. Empty
    // input skips the loop and yields an empty file.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return fail("write " + tmp + ": " + systemError(error));
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so the rename waits for this result.
    if (::close(fd) != 0) return fail("close " + tmp + ": " + systemError(errno));
    // Both names are in the same directory, so the rename replaces the target in one step and a
    // reader sees either the old file or the complete new one.
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename " + tmp + " " + path + ": " + systemError(errno));
    return {};
}

convert::Result<void> makeDirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return fail(ec.message());
    return {};
}

}  // namespace tolvo::cli::gitfs
