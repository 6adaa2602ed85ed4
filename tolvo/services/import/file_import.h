#pragma once

// The import dialog's work without its screen: analysing the chosen files with `tolvo-cli
// analyze` (handing over the names that already exist, so clashes show), and importing the
// valid ones one after another through `tolvo-cli convert` and the import processor.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/future.h"
#include "model/cli_records.h"
#include "services/import/git_import_processor.h"
#include "services/import/import_history.h"

namespace tolvo {

class TolvoCli;
class WorkspaceDatabase;

enum class ImportResourceType { collection, environment, unknown };

// Why `path` cannot be read as a file to import, said as what is there: "File not found", "This is
// a named pipe, not a file", "This is a link to /dev/zero, a device, not a file"; nothing for a
// regular file (a link to one included). Reading a pipe would wait for a writer that never comes,
// and a device such as /dev/zero never ends.
std::optional<std::string> whyNotAFile(const std::filesystem::path& path);

struct ImportFileInfo {
    ImportResourceType resourceType = ImportResourceType::unknown;
    bool valid = false;
    std::optional<std::string> error;
    std::optional<AnalyzeResult> analysis;
};

struct ImportFileRef {
    std::string name;
    std::filesystem::path path;
    std::int64_t size = 0;
};

// What the import made of one file.
struct ImportedFileRecord {
    std::string name{};
    std::string format{};  // as the analysis detected it
    int collections = 0;
    int folders = 0;
    int requests = 0;
    int environments = 0;
    std::vector<std::string> errors{};  // none when the file was imported
};

struct FileImportOutcome {
    int successes = 0;
    int failures = 0;
    bool collectionsImported = false;
    bool environmentsImported = false;
    std::vector<std::string> errors;
    std::vector<ImportWarning> warnings;
    std::vector<ImportedFileRecord> files;  // in the order they were imported
    std::vector<std::int64_t> collectionIds;
    std::vector<std::string> collectionNames;
    // The environments an OpenAPI document's servers added (id and name), in the document's order.
    std::vector<std::pair<std::int64_t, std::string>> serverEnvironments;
};

struct FileImportServices {
    std::shared_ptr<WorkspaceDatabase> database;
    std::int64_t workspaceId = 0;
    TolvoCli* cli = nullptr;
    std::function<std::int64_t()> newId;
    const Clock* clock = nullptr;
    // Hears of every finished import (also one the dialog no longer follows); none: not recorded.
    std::function<void(const ImportHistoryEntry&)> recordHistory{};
    // Hears of the collections, folders and requests of the workspace a file's import wrote over
    // (ImportResult::replacedNodes), on whichever thread the import ends; none: no one is told.
    std::function<void(const std::vector<std::pair<std::int64_t, std::string>>&)> nodesReplaced{};
};

// The history entry of one import: started at `started`, over when `outcome` came.
ImportHistoryEntry importHistoryEntry(const FileImportOutcome& outcome, std::int64_t workspaceId, std::string importId,
                                      Clock::TimePoint started, Clock::TimePoint ended);

// The first steps of an import begun ahead of it: the first valid file's conversion and the
// read of the workspace's index. Dropped unused, it leaves nothing behind: the conversion's
// entities are never taken and nothing is written.
struct ImportHead;
using PreparedImport = std::shared_ptr<ImportHead>;

class FileImport {
public:
    explicit FileImport(FileImportServices services);

    // One entry per file, in order; never fails (a file's failure is in its entry).
    Future<std::vector<ImportFileInfo>> analyzeFiles(std::vector<ImportFileRef> files);

    // Imports the files whose analysis is valid. `onFile(k, n, file, type)` before the k-th of n;
    // `onProgress(taken)` as the entities of the current file arrive.
    // `prepared`, when given, is what `prepare` gave for the same files and analyses.
    Future<FileImportOutcome> importFiles(
        std::vector<ImportFileRef> files, std::vector<ImportFileInfo> analyses,
        std::function<void(int, int, const ImportFileRef&, ImportResourceType)> onFile,
        std::function<void(int)> onProgress = nullptr, PreparedImport prepared = nullptr);

    // Begins what `importFiles` of these files does first, so that it runs while the caller
    // still waits to start the import.
    PreparedImport prepare(const std::vector<ImportFileRef>& files, const std::vector<ImportFileInfo>& analyses);

    // Writes existing_names.json into a new "tolvo_import_" folder; none on any failure.
    static std::optional<std::filesystem::path> writeExistingNamesFile(const ExistingEntityIndex& index);

private:
    FileImportServices services_;
};

// The masked-secrets notice: the distinct non-empty names of redacted-secret warnings.
std::vector<std::string> redactedSecretNames(const std::vector<ImportWarning>& warnings);

}  // namespace tolvo
