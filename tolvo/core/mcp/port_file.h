#pragma once

#include <filesystem>
#include <optional>

namespace tolvo::mcp {

// The file that tells tolvo-bridge where the server listens: the port, a line feed, the
// process id. A file whose process still runs and whose port still answers as that process's
// MCP server belongs to another instance of the application and is left alone; any other is
// stale and replaced (the process is gone, a zombie, or a program that got its number since).
class McpPortFile {
public:
    struct Content {
        int port = 0;
        long pid = 0;
    };

    // The file; its folder is created when missing.
    static std::filesystem::path resolve();
    static std::optional<Content> read();
    // Writes atomically (temporary file, flush, rename) unless a live other process holds the
    // file; false when it was left to that process.
    static bool write(long pid, int port);
    // Deletes the file when it exists.
    static void remove();
    // Deletes the file when it names `pid` (or cannot be read); the file of a live other
    // instance stays.
    static void removeIfOwnedBy(long pid);
    // Deletes a file left by a process that no longer runs (or by this one); true when no
    // other live instance holds the file afterwards.
    static bool cleanupStale(long ownPid);

    static bool isProcessAlive(long pid);
    // The file names a live process other than `ownPid` whose port answers /health as it.
    static bool heldByAnotherInstance(const Content& content, long ownPid);
};

}  // namespace tolvo::mcp
