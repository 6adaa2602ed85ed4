#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/convert/parse_result.h"
#include "internal/gitfs/hash_map.h"

namespace tolvo::cli::gitfs {

struct ExportWarning;

// What one git export does to files already in its output directory: the
// hash-based skip, the crash marker (which lists every file the export is
// about to write, so that a later recovery removes only those), and the
// removal of files that an earlier export wrote and this one no longer does.
class ExportSession {
public:
    ExportSession(std::string outputDir, const HashMapData* previous);
    ~ExportSession();
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

    // Recovers from an interrupted export when its marker is found (the
    // warning to report comes back), then writes a fresh marker.
    std::optional<ExportWarning> begin();
    // Writes one entity file, or skips it when its hash is unchanged and it exists.
    convert::Result<void> writeEntityFile(std::string_view bytes, const std::string& relPath);
    void record(const std::string& relPath, EntityIdRef ref) { map_.EntityIds[relPath] = std::move(ref); }
    // Lists a support file in the marker before it is written.
    void noteWrite(const std::string& relPath);
    // Removes the marker: the export's files are all written.
    void finish();
    // Removes stale files of the previous export and the directories that only
    // it created and that are now empty. `keep` are the top-level names in use.
    void removeStale(const std::set<std::string>& keep, std::vector<ExportWarning>& warnings);

    std::int64_t skipped() const { return skipped_; }
    std::int64_t deleted() const { return deleted_; }
    HashMapData takeHashMap() { return std::move(map_); }

private:
    void recover();
    void removeEmptyDirsUpTo(std::string dir);

    std::string out_;
    const HashMapData* previous_;
    HashMapData map_;
    std::int64_t skipped_ = 0, deleted_ = 0;
    int markerFd_ = -1;
};

// A path below the output directory that an export of ours may have written:
// relative, without "." or ".." parts, outside every dot-folder.
bool isExportOwnedPath(std::string_view relPath);
// runners/<name>.runner.yaml at the top level: the test-suite export's, not ours.
bool isTopLevelCloudRunner(std::string_view relPath);

}  // namespace tolvo::cli::gitfs
