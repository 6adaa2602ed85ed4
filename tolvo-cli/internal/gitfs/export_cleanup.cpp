/*
 * Carries one export run through the marker file on disk, the previous hash map and the map_ being
 * built. begin() comes first and cleans up after an unfinished run; writeEntityFile() then skips
 * or writes each file by comparing its hash with the previous map. removeStale() treats paths that
 * the previous map has and map_ lacks as outdated, so it must run after the last
 * writeEntityFile(). finish() takes the marker away, which tells the next run that this one got
 * through.
 */
#include "internal/gitfs/export_cleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "internal/convert/text_util.h"
#include "internal/gitfs/file_io.h"
#include "internal/gitfs/git_export.h"
#include "internal/gitfs/plain_log.h"
#include "internal/output/quote_text.h"
#include "internal/output/time_stamp.h"

namespace tolvo::cli::gitfs {

namespace fs = std::filesystem;

namespace {

// lstat does not follow links, so a symlink whose target is gone still counts as existing.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isYamlName(std::string_view name) {
    return name.ends_with(".yaml") || name.ends_with(".yml");
}

// Removes empty directories below and including `dir`; files stay.
bool pruneEmptyTree(const fs::path& dir) {
    std::error_code ec;
    bool empty = true;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // A symlink to a directory counts as a file here: it is not descended into, and it keeps
        // its parent from being removed.
        if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
            if (!pruneEmptyTree(it->path())) empty = false;
        } else {
            empty = false;
        }
    }
    if (ec || !empty) return false;
    return fs::remove(dir, ec) && !ec;
}

}  // namespace

bool isExportOwnedPath(std::string_view rel) {
    if (rel.empty() || rel.front() == '/') return false;
    for (const auto& part : convert::split(rel, "/")) {
        // The leading '.' test covers ".", ".." and dot-folders at once, and the empty test
        // catches "api//a.yaml". removeStale() relies on this to keep its unlinks below out_.
        if (part.empty() || part.front() == '.') return false;
    }
    return true;
}

bool isTopLevelCloudRunner(std::string_view rel) {
    const auto p = convert::split(rel, "/");
    // "runners/smoke.runner.yaml" has two parts and matches; "api/runners/smoke.runner.yaml" has
    // three and is handled as an ordinary export file.
    return p.size() == 2 && p[0] == "runners" && (rel.ends_with(".runner.yaml") || rel.ends_with(".runner.yml"));
}

ExportSession::ExportSession(std::string outputDir, const HashMapData* previous)
    : out_(std::move(outputDir)), previous_(previous) {}

ExportSession::~ExportSession() {
    // Only the descriptor is released. Without finish() the marker stays on disk, and the next
    // begin() takes this run for an interrupted one.
    if (markerFd_ >= 0) ::close(markerFd_);
}

std::optional<ExportWarning> ExportSession::begin() {
    const std::string marker = out_ + "/" + kExportMarker;
    std::optional<ExportWarning> warning;
    if (exists(marker)) {
        plainLog("[WARN] Previous export was interrupted (marker file found at " + marker +
                 ") — performing clean re-export");
        warning = ExportWarning{"Previous export was interrupted — performing a clean re-export.", "warning",
                                "recovery", "", ""};
        // Must come before the open below, whose O_TRUNC would wipe the list that recover() reads.
        recover();
    }
    markerFd_ = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string stamp = utcTimestamp() + "\n";
    if (markerFd_ < 0 || ::write(markerFd_, stamp.data(), stamp.size()) != static_cast<ssize_t>(stamp.size())) {
        plainLog("[WARN] Failed to write export marker file: " + systemError(errno));
    }
    return warning;
}

// The interrupted export listed each file in its marker before writing it:
// exactly those files go, so nothing of the user's is touched.
void ExportSession::recover() {
    auto marker = readWholeFile(out_ + "/" + kExportMarker);
    if (!marker) return;
    // The first line is the time stamp, so parsing starts at its newline, and start sits on the
    // newline before the next path. For "T\napi/a.yaml\n", start is 1 and end is 12, which gives
    // the 10 characters "api/a.yaml"; start then becomes 12, and since 13 is not below the size of
    // 13 the loop ends.
    std::size_t start = marker->find('\n');
    while (start != std::string::npos && start + 1 < marker->size()) {
        const auto end = marker->find('\n', start + 1);
        const std::string rel =
            marker->substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        start = end;
        // Both names begin with a dot and would fail isExportOwnedPath(), so they are let through
        // by exact name.
        const bool secretsFile = rel == ".env" || rel == ".env.sample";
        if (!secretsFile && !(isExportOwnedPath(rel) && isYamlName(rel))) continue;
        const std::string path = out_ + "/" + rel;
        if (!exists(path)) continue;
        plainLog("[DEBUG] Removing stale file during crash recovery: " + path);
        if (::unlink(path.c_str()) != 0) plainLog("[WARN] Failed to remove " + path + ": " + systemError(errno));
    }
}

void ExportSession::noteWrite(const std::string& relPath) {
    if (markerFd_ < 0) return;
    const std::string line = relPath + "\n";
    if (::write(markerFd_, line.data(), line.size()) < 0) {
        // The marker still marks the export as running; only the list is short.
    }
}

convert::Result<void> ExportSession::writeEntityFile(std::string_view bytes, const std::string& relPath) {
    const std::string hash = ComputeContentHash(bytes);
    // Recorded before the skip test, so that unchanged files also reach the new hash map and
    // removeStale() does not take them for outdated.
    map_.Files[relPath] = hash;
    const std::string path = out_ + "/" + relPath;
    if (previous_) {
        const auto it = previous_->Files.find(relPath);
        if (it != previous_->Files.end() && it->second == hash) {
            // A matching hash only tells what was exported last time; after recover() or a manual
            // delete the file may be gone and has to be written again.
            if (exists(path)) {
                ++skipped_;
                plainLog("[DEBUG] Skipped " + relPath + " (hash unchanged)");
                return {};
            }
            plainLog("[DEBUG] File missing despite hash match, rewriting: " + relPath);
        }
    }
    plainLog("[DEBUG] Writing " + relPath + " (hash changed/new)");
    const std::string dir = fs::path(path).parent_path().string();
    if (auto r = makeDirs(dir); !r) return convert::fail("mkdir " + dir + ": " + r.error());
    // The marker line goes first: if the process dies during the write, recover() can already find
    // the path.
    noteWrite(relPath);
    return atomicWriteFile(path, bytes, 0644);
}

void ExportSession::finish() {
    if (markerFd_ >= 0) ::close(markerFd_);
    markerFd_ = -1;
    const std::string marker = out_ + "/" + kExportMarker;
    if (::unlink(marker.c_str()) != 0 && errno != ENOENT)
        plainLog("[WARN] Failed to remove export marker file: " + systemError(errno));
}

// Call this only with a non-null previous_, unlike writeEntityFile(), which accepts null and then
// writes every file.
void ExportSession::removeStale(const std::set<std::string>& keep, std::vector<ExportWarning>& warnings) {
    std::set<std::string> emptied;
    std::set<std::string> ownTopDirs;
    for (const auto& [rel, oldHash] : previous_->Files) {
        if (!isExportOwnedPath(rel)) {
            plainLog("[WARN] Ignored " + rel + " of the previous hash map — not a path inside the export");
            continue;
        }
        const auto p = convert::split(rel, "/");
        if (p.size() > 1) ownTopDirs.insert(std::string(p[0]));
        if (map_.Files.contains(rel)) continue;
        if (isTopLevelCloudRunner(rel)) {
            plainLog("[INFO] Preserved " + rel +
                     " — top-level runner from cloud-export layout (not owned by git-export)");
            continue;
        }
        const std::string path = out_ + "/" + rel;
        const auto onDisk = ComputeFileHash(path);
        // Differing bytes mean the file was changed after it was exported, so it is kept and a
        // warning is added. When no hash could be computed the code goes on to unlink, where a
        // file that is already gone is not an error.
        if (onDisk && *onDisk != oldHash) {
            plainLog("[INFO] Preserved " + rel + " — file modified on disk but not in DB (likely failed import)");
            warnings.push_back({"File " + cli::quoted(rel) +
                                    " has been edited but couldn't be imported — preserved on disk. Fix the file and "
                                    "re-import, or delete it manually if the entity was removed from the app.",
                                "warning", "filesystem", "", ""});
            map_.Files[rel] = *onDisk;
            continue;
        }
        plainLog("[DEBUG] Deleted stale file: " + rel);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            warnings.push_back(
                {"Could not remove outdated file " + cli::quoted(rel) + ". You may need to delete it manually.",
                 "warning", "filesystem", "", ""});
        }
        ++deleted_;
        emptied.insert(fs::path(path).parent_path().string());
    }
    // With "out/api" and "out/api/users" both in the set, the first still holds the second when it
    // is visited, but removing the second climbs back up to it.
    for (const auto& dir : emptied) removeEmptyDirsUpTo(dir);
    // Top-level directories that only an earlier export created and no
    // collection uses now: whatever is left in them once empty folders are
    // pruned was not written by us, and stays.
    for (const auto& name : ownTopDirs) {
        if (keep.contains(name)) continue;
        const fs::path dir = fs::path(out_) / name;
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(dir, ec))) continue;
        if (pruneEmptyTree(dir)) {
            plainLog("[DEBUG] Removing orphan collection directory: " + name);
        } else {
            plainLog("[INFO] Kept directory " + name + " — it holds files that git-export did not write");
        }
    }
}

void ExportSession::removeEmptyDirsUpTo(std::string dir) {
    // Both sides are normalized so that "./out/api/.." style spellings still meet the limit. The
    // output directory itself is not removed.
    const std::string limit = fs::path(out_).lexically_normal().string();
    for (;;) {
        const std::string normal = fs::path(dir).lexically_normal().string();
        if (normal == limit || normal == limit + "/" || dir == "." || dir == "/" || dir.empty()) return;
        std::error_code ec;
        if (!fs::is_empty(dir, ec) || ec) return;
        plainLog("[DEBUG] Removing empty directory: " + dir);
        if (::rmdir(dir.c_str()) != 0) return;
        dir = fs::path(dir).parent_path().string();
    }
}

}  // namespace tolvo::cli::gitfs
