/*
 * Decides whether a path names a regular file with real contents, and reads such a file whole.
 * Both public functions go through openChecked, which opens first and then examines the open
 * descriptor. The reader keeps that descriptor and holds the file to the size reported at the
 * check, so a file that shrinks or grows meanwhile gives an error and not a partial body.
 */
#include "common/http/uploadable_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <filesystem>

namespace tolvo::http_wire {
namespace {

// Filesystems whose files are made as they are read: their sizes are 0 or a page whatever they
// hold (the process's environment under /proc, kernel settings under /sys).
bool isPseudoFilesystem(int fd) {
    struct statfs fs {};
    // A filesystem that cannot be identified counts as pseudo, so its file is refused.
    if (::fstatfs(fd, &fs) != 0) return true;
    static constexpr std::array<unsigned long, 14> kinds{PROC_SUPER_MAGIC,
                                                         SYSFS_MAGIC,
                                                         DEBUGFS_MAGIC,
                                                         TRACEFS_MAGIC,
                                                         SECURITYFS_MAGIC,
                                                         CGROUP_SUPER_MAGIC,
                                                         CGROUP2_SUPER_MAGIC,
                                                         DEVPTS_SUPER_MAGIC,
                                                         BPF_FS_MAGIC,
                                                         0x62656570 /* configfs */,
                                                         EFIVARFS_MAGIC,
                                                         PSTOREFS_MAGIC,
                                                         0x65735543 /* fusectl */,
                                                         0x6e736673 /* nsfs */};
    // The type of f_type varies by architecture and may be signed; the cast brings it to the type
    // of the table.
    const auto kind = static_cast<unsigned long>(fs.f_type);
    for (const auto k : kinds) {
        if (kind == k) return true;
    }
    return false;
}

// Owns the descriptor and closes it on every way out, errors included. Pass it by reference: a
// copy would close the same descriptor a second time.
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

std::string resolved(const std::string& path) {
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts do not exist, so a missing file can be
    // shown by its full path too.
    auto absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? path : absolute.string();
}

// Opens the file and checks what it is; `size` is what its status says.
std::expected<UploadableFile, std::string> openChecked(const std::string& path, OpenFile& file) {
    const auto shown = resolved(path);
    // O_NONBLOCK matters because the type is not known yet: opening a FIFO that has no writer
    // would otherwise wait. O_NOCTTY keeps a terminal from becoming the process's controlling one,
    // and O_CLOEXEC keeps the descriptor out of programs it starts.
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0) {
        std::error_code ec;
        const bool exists = std::filesystem::exists(path, ec);
        return std::unexpected((exists ? "Not a regular file: " : "File not found: ") + shown);
    }
    struct stat status {};
    // These checks use the descriptor, not the path, so they describe the very file that is read
    // later, even if the path is replaced in between.
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || isPseudoFilesystem(file.fd))
        return std::unexpected("Not a regular file: " + shown);
    return UploadableFile{.path = shown, .size = static_cast<std::uintmax_t>(status.st_size)};
}

}  // namespace

std::expected<UploadableFile, std::string> inspectUploadableFile(const std::string& path) {
    OpenFile file;
    return openChecked(path, file);
}

std::expected<std::string, std::string> readUploadableFile(const std::string& path) {
    OpenFile file;
    // `file` stays in this scope, so the reads below use the descriptor that was checked.
    auto checked = openChecked(path, file);
    if (!checked) return std::unexpected(checked.error());
    std::string bytes(checked->size, '\0');
    std::size_t got = 0;
    // read may return less than asked, so it is repeated until the buffer is full. An interrupted
    // call is tried again; an early end or another error leaves `got` short, which is reported
    // below.
    while (got < bytes.size()) {
        const auto n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    char extra = 0;
    // Asks for one byte past the checked size: getting it means the file has grown. For an empty
    // file the loop is skipped, this read returns 0 and the result is an empty string.
    const auto more = ::read(file.fd, &extra, 1);
    if (got != bytes.size() || more > 0) return std::unexpected("File changed while it was read: " + checked->path);
    return bytes;
}

}  // namespace tolvo::http_wire
