/*
 * Maintains the small text file that names the running server's port and process id. Writing,
 * conditional removal and stale cleanup follow one path: read the file, ask heldByAnotherInstance
 * whether its content belongs to a different live server, then replace, delete or leave it. That
 * question can end in a blocking HTTP request to the local port, so these calls may take seconds.
 * Nothing is kept in memory between calls; the file is the shared state.
 */
#include "core/mcp/port_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "common/json/bounded_json.h"
#include "common/mcp/port_file_path.h"

namespace tolvo::mcp {
namespace {

// The whole text must be the number: from_chars skips no leading blanks and the end check refuses
// leftovers, so "4321" is read while an empty text, or 4321 followed by a line feed, gives
// nothing.
std::optional<long> parseNumber(std::string_view text) {
    long value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

void writeAllAndSync(const std::filesystem::path& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("open " + path.string() + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < content.size()) {
        const auto n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string reason = std::strerror(errno);
            ::close(fd);
            throw std::runtime_error("write " + path.string() + ": " + reason);
        }
        // A write may take fewer bytes than asked for; the loop then goes on from the first byte
        // not yet written.
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the caller renames the file into place, so that a crash cannot leave the
    // final name on content that never reached the disk.
    if (::fsync(fd) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("flush " + path.string() + ": " + reason);
    }
    ::close(fd);
}

}  // namespace

std::filesystem::path McpPortFile::resolve() {
    auto path = common::mcpPortFilePath();
    std::filesystem::create_directories(path.parent_path());
    return path;
}

std::optional<McpPortFile::Content> McpPortFile::read() {
    std::ifstream in(common::mcpPortFilePath(), std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const auto newline = all.find('\n');
    if (newline == std::string::npos) return std::nullopt;
    const auto port = parseNumber(std::string_view(all).substr(0, newline));
    const auto pid = parseNumber(std::string_view(all).substr(newline + 1));
    if (!port || !pid) return std::nullopt;
    return Content{.port = static_cast<int>(*port), .pid = *pid};
}

bool McpPortFile::write(long pid, int port) {
    const auto path = resolve();
    if (const auto existing = read(); existing && heldByAnotherInstance(*existing, pid)) return false;
    // The temporary file lies beside the target and thus on the same file system, where the rename
    // replaces the old file in one step: a reader finds the old content or the new, not half of
    // it.
    auto temporary = path;
    temporary += ".tmp";
    writeAllAndSync(temporary, std::to_string(port) + "\n" + std::to_string(pid));
    std::filesystem::rename(temporary, path);
    return true;
}

void McpPortFile::remove() {
    std::error_code ignored;
    std::filesystem::remove(common::mcpPortFilePath(), ignored);
}

void McpPortFile::removeIfOwnedBy(long pid) {
    const auto existing = read();
    if (existing && heldByAnotherInstance(*existing, pid)) return;
    remove();
}

bool McpPortFile::cleanupStale(long ownPid) {
    if (!std::filesystem::exists(common::mcpPortFilePath())) return true;
    const auto existing = read();
    if (existing && heldByAnotherInstance(*existing, ownPid)) return false;
    remove();
    return true;
}

bool McpPortFile::heldByAnotherInstance(const Content& content, long ownPid) {
    // The local checks come first, so the HTTP request is made just for a foreign process that
    // runs.
    if (content.pid == ownPid || !isProcessAlive(content.pid)) return false;
    if (content.port <= 0 || content.port > 65535) return false;
    // The number alone proves nothing: a zombie answers kill(pid, 0), and so does whatever
    // program got the number after the instance ended. Only the instance answers on its port.
    httplib::Client client("127.0.0.1", content.port);
    client.set_connection_timeout(std::chrono::seconds(1));
    client.set_read_timeout(std::chrono::seconds(1));
    client.set_write_timeout(std::chrono::seconds(1));
    const auto reply = client.Get("/health");
    if (!reply || reply->status != 200) return false;
    const auto health = common::parseJson<nlohmann::json>(reply->body, false);
    // value throws on anything but an object, hence the is_object test before it. The null
    // defaults make a missing member compare unequal, so an unrelated program that answers 200 on
    // this port does not pass for the instance.
    return health.is_object() && health.value("status", nlohmann::json()) == "ok" &&
           health.value("pid", nlohmann::json()) == content.pid &&
           health.value("port", nlohmann::json()) == content.port;
}

bool McpPortFile::isProcessAlive(long pid) {
    // For kill, zero and negative numbers address process groups, so they would seem alive.
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and just tests for existence; EPERM means that the process exists
    // but belongs to another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace tolvo::mcp
