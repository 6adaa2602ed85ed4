#pragma once

// The folder around a YAML directory export: the marker ".tolvo-meta.json" that says which
// workspace the folder belongs to, the record of the files an export wrote
// (".tolvo-export-files.json", from git-export's own result), and the clean-up of a folder that
// another workspace's export wrote, which removes only what that export recorded.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/json_read.h"

namespace tolvo {

struct TolvoDirectoryMeta {
    static constexpr const char* kFileName = ".tolvo-meta.json";

    std::int64_t workspaceId = 0;
    std::string workspaceName;
    std::chrono::system_clock::time_point createdAt;

    // The file's text: exactly "createdAt", "workspaceId" and "workspaceName".
    std::string text() const;
    // Replaces the marker; throws when it cannot be written.
    void write(const std::filesystem::path& folder) const;
    // None for a missing, unreadable or malformed marker, or one without a positive id.
    static std::optional<TolvoDirectoryMeta> read(const std::filesystem::path& folder,
                                                  std::chrono::system_clock::time_point now);
};

namespace yaml_export_folder {

inline constexpr const char* kRecordName = ".tolvo-export-files.json";

// Keeps, beside the marker, the files that a git-export result says it wrote.
void recordExportedFiles(const std::filesystem::path& folder, const Json& gitExportResult);
// Removes the files the last recorded export wrote (and the folders that leaves empty), its
// record and the marker. Anything else in the folder stays. Returns the paths removed.
std::vector<std::filesystem::path> cleanPreviousExport(const std::filesystem::path& folder);

}  // namespace yaml_export_folder
}  // namespace tolvo
