#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tolvo::cli::config {

// Largest file a directory run reads.
inline constexpr std::uintmax_t kMaxFileBytes = 50u * 1024u * 1024u;

struct ReadError {
    std::string text;  // "open <path>: <reason>"
};

// A file's text, or the reading error.
std::variant<std::string, ReadError> readFileText(const std::filesystem::path& path);

struct DirEntry {
    std::string name;
    bool isDirectory = false;  // also a link to a directory
    bool isSymlink = false;
};

// The name of an entry a directory listing gives (its path's last part).
std::string nameOf(const std::filesystem::path& entry);

// The entries of a directory in byte order of their names, or the listing error.
std::variant<std::vector<DirEntry>, std::string> sortedEntries(const std::filesystem::path& dir);

// Keeps the walk of a collection directory inside it. Symbolic links are
// followed only to places inside the root, and a link to a directory the walk
// is already inside is a loop: both are errors, since a run that quietly
// left out or repeated requests would still report success.
class WalkGuard {
public:
    explicit WalkGuard(const std::filesystem::path& root);
    // Before a file is read: the error, or nothing.
    std::optional<std::string> checkFile(const std::filesystem::path& file, const std::string& label) const;
    // Before a file below the root is read or a directory listed by its path, whatever links lie
    // on the way: the error when the path leads out of the root, or nothing (also when nothing
    // is there).
    std::optional<std::string> checkInside(const std::filesystem::path& path, const std::string& label) const;
    // Before a directory entry of `dir` is walked: the error, or nothing; on
    // success leave() must follow the walk of that directory.
    std::optional<std::string> enter(const std::filesystem::path& dir, const DirEntry& entry, const std::string& label);
    void leave();

private:
    std::optional<std::string> outside(const std::filesystem::path& target, const std::string& label) const;
    std::filesystem::path root_;               // canonical
    std::vector<std::filesystem::path> open_;  // canonical directories being walked, the root first
};

// Calls work(i) once for every i below `count`: from `from` items on, on up to `maxThreads`
// threads at once (the calling one among them), else on the calling thread alone. `work` must
// not throw.
void forEachAtOnce(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t from = 16,
                   unsigned maxThreads = 8);

// Process environment variables "TOLVO_VAR_<NAME>=value" as NAME -> value;
// with `lowerCase` the name is lower-cased.
std::map<std::string, std::string> prefixedEnvironmentVariables(bool lowerCase);

}  // namespace tolvo::cli::config
