/*
 * Gives a directory run its file-system groundwork: whole-file reads, listings in name order, a
 * guard that keeps symbolic links inside the root, a small thread fan-out and variables taken from
 * the environment. Failures are returned as message text in a variant or optional. A walker lists
 * a directory, calls enter() before going down and leave() after, and asks checkFile() before a
 * read. WalkGuard holds the chain of open directories between those calls, so one guard belongs to
 * one walk.
 */
#include "internal/config/directory_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "common/text/ascii_case.h"

extern char** environ;

namespace tolvo::cli::config {

namespace fs = std::filesystem;

// One open and one status of the open file, and the text read straight into its string: a
// collection directory reads a file per request.
std::variant<std::string, ReadError> readFileText(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since the is_directory() lookup below may overwrite errno.
        const int err = errno;
        std::error_code ec;
        if (fs::is_directory(path, ec)) return ReadError{"read " + path.string() + ": is a directory"};
        return ReadError{"open " + path.string() + ": " + std::strerror(err)};
    }
    const auto failed = [&](std::string text) {
        ::close(fd);
        return ReadError{std::move(text)};
    };
    // Zeroed, so that when fstat() fails neither type test matches and reading starts with the
    // 4096-byte buffer.
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return failed("read " + path.string() + ": is a directory");
        if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes)
            return failed("read " + path.string() + ": file is larger than 50 MiB");
    }
    std::string text;
    std::size_t used = 0;
    // The extra byte leaves room for the read that reports the end: a 10-byte file gets 11 bytes,
    // the first read fills 10 and the next returns 0 without the buffer doubling. A regular file
    // reporting size 0 starts at 4096 like a pipe.
    text.resize(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
    while (true) {
        if (used == text.size()) text.resize(text.size() * 2);
        const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed("read " + path.string() + ": " + std::strerror(errno));
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(used);
    return text;
}

std::string nameOf(const fs::path& entry) {
    // A listing's path is its directory and the name: the text after the last separator, read
    // in place (filename() makes a path of it, parsed into its parts).
    const std::string& text = entry.native();
    const auto slash = text.find_last_of('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::variant<std::vector<DirEntry>, std::string> sortedEntries(const fs::path& dir) {
    std::error_code ec;
    std::vector<DirEntry> entries;
    fs::directory_iterator it(dir, ec);
    if (ec) return "open " + dir.string() + ": " + ec.message();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return "readdir " + dir.string() + ": " + ec.message();
        // Codes of their own keep a failed type lookup from ending the listing: the entry stays,
        // with that flag false.
        std::error_code typeEc, linkEc;
        entries.push_back({nameOf(it->path()), it->is_directory(typeEc), it->is_symlink(linkEc)});
    }
    // A failed increment() turns the iterator into the end one, which leaves the loop, so its
    // error is picked up here.
    if (ec) return "readdir " + dir.string() + ": " + ec.message();
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

namespace {

// Goes component by component: /a/bc is not within /a/b, as a text prefix test would claim. The
// root counts as within itself.
bool isWithin(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

fs::path canonicalOrSelf(const fs::path& path) {
    std::error_code ec;
    fs::path c = fs::canonical(path, ec);
    return ec ? fs::absolute(path, ec).lexically_normal() : c;
}

}  // namespace

WalkGuard::WalkGuard(const fs::path& root) : root_(canonicalOrSelf(root)), open_{root_} {}

std::optional<std::string> WalkGuard::outside(const fs::path& target, const std::string& label) const {
    if (isWithin(target, root_)) return std::nullopt;
    return label + " is a symbolic link to " + target.string() + ", outside the collection directory";
}

std::optional<std::string> WalkGuard::checkFile(const fs::path& file, const std::string& label) const {
    std::error_code ec;
    // Looks at the last component alone. The directories above it must have passed enter(); for a
    // path reached another way, checkInside() resolves the links along it.
    if (!fs::is_symlink(fs::symlink_status(file, ec))) return std::nullopt;
    const fs::path target = fs::canonical(file, ec);
    if (ec) return std::nullopt;  // a dangling link fails when it is read, as a missing file does
    return outside(target, label);
}

std::optional<std::string> WalkGuard::checkInside(const fs::path& path, const std::string& label) const {
    std::error_code ec;
    const fs::path target = fs::canonical(path, ec);
    if (ec) return std::nullopt;  // missing or dangling: absent where it is read
    return outside(target, label);
}

std::optional<std::string> WalkGuard::enter(const fs::path& dir, const DirEntry& entry, const std::string& label) {
    // The last open directory is already canonical, so for a real sub-directory adding the name is
    // enough.
    fs::path target = open_.back() / entry.name;
    if (entry.isSymlink) {
        target = canonicalOrSelf(dir / entry.name);
        if (auto e = outside(target, label)) return e;
        // Compared with the directories open now, not with those already left: inside /r/a a link
        // to /r is a loop, while a link to a finished /r/b is walked again.
        for (const auto& open : open_) {
            if (open == target) return label + " is a symbolic link loop: it leads back to " + target.string();
        }
    }
    open_.push_back(std::move(target));
    return std::nullopt;
}

void WalkGuard::leave() {
    // The root stays, as enter() relies on open_.back().
    if (open_.size() > 1) open_.pop_back();
}

void forEachAtOnce(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t from,
                   unsigned maxThreads) {
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (std::size_t i; (i = next++) < count;) work(i);
    };
    std::vector<std::thread> helpers;
    // hardware_concurrency() may return 0, which becomes 1. With from = 16, 15 items stay on the
    // caller; 20 items on 4 cores use three helpers and the caller. maxThreads must be at least 1
    // for clamp().
    const unsigned threads = count < from ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, maxThreads);
    try {
        for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(take);
    } catch (const std::system_error&) {
        // fewer helpers, or none
    }
    take();
    // The helpers refer to `next`, `count` and `work` in this frame, so they must end before it
    // does.
    for (auto& t : helpers) t.join();
}

std::map<std::string, std::string> prefixedEnvironmentVariables(bool lowerCase) {
    static constexpr std::string_view kPrefix = "TOLVO_VAR_";
    std::map<std::string, std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const auto eq = entry.find('=');
        // "TOLVO_VAR_Host=a=b" has its first '=' at 14 and the prefix takes 10, so the name is
        // "Host" and the value "a=b".
        if (!entry.starts_with(kPrefix) || eq == std::string_view::npos || eq < kPrefix.size()) continue;
        std::string name(entry.substr(kPrefix.size(), eq - kPrefix.size()));
        if (lowerCase) name = common::asciiLower(name);
        out[name] = std::string(entry.substr(eq + 1));
    }
    return out;
}

}  // namespace tolvo::cli::config
