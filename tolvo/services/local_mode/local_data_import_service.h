#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "data/workspace_database.h"

namespace tolvo {

// Maps the ids of the local database to new ids for one import: the same local id always gives
// the same new id, whether it is met first as a row's own id or as a reference.
class IDRemapper {
public:
    using Generator = std::function<std::int64_t()>;

    // Default: ids from the process-wide SnowflakeIDGenerator.
    explicit IDRemapper(Generator generate = {});

    std::int64_t remap(std::int64_t localId);
    std::optional<std::int64_t> remapOptional(std::optional<std::int64_t> localId);
    // Makes `remap(localId)` give an id that already exists in the target.
    void pin(std::int64_t localId, std::int64_t targetId) { ids_[localId] = targetId; }
    bool isPinned(std::int64_t localId) const { return pinned_.contains(localId); }
    void markPinned(std::int64_t localId) { pinned_.insert(localId); }
    // The new id of a local id already mapped, or none.
    std::optional<std::int64_t> find(std::int64_t localId) const;

private:
    Generator generate_;
    std::map<std::int64_t, std::int64_t> ids_;
    std::set<std::int64_t> pinned_;
};

struct RenamedEntity {
    std::string entityType;  // "collection" or "environment"
    std::string previousName;
    std::string newName;

    bool operator==(const RenamedEntity&) const = default;
};

struct LocalDataImportResult {
    std::int64_t collectionCount = 0;
    std::int64_t requestCount = 0;
    std::int64_t folderCount = 0;
    std::int64_t environmentCount = 0;
    std::int64_t variableCount = 0;
    std::int64_t presetCount = 0;
    std::int64_t historyCount = 0;
    std::vector<RenamedEntity> nameChanges;

    bool hasWarnings() const { return !nameChanges.empty(); }
    std::int64_t total() const {
        return collectionCount + requestCount + folderCount + environmentCount + variableCount + presetCount +
               historyCount;
    }
};

// Copies the content of the local-mode database into a workspace of the signed-in account's
// database: every row gets a new id, references between copied rows stay intact, collections
// and environments whose names are taken get a free name, and the copies are marked as new
// local changes for the next push. All or nothing; the local database is only read.
class LocalDataImportService {
public:
    explicit LocalDataImportService(const Clock& clock = Clock::system(), IDRemapper::Generator ids = {})
        : clock_(clock), ids_(std::move(ids)) {}

    // `workspaceId` must exist in `target`. Failures are thrown after the target was rolled back.
    LocalDataImportResult importAll(WorkspaceDatabase& local, WorkspaceDatabase& target,
                                    std::int64_t workspaceId) const;

    // The name itself when free, else with " (from local)", " (from local 2)" ... " (from local 100)",
    // else " (from local <ms since epoch>)".
    std::string freeName(const std::string& name, const std::set<std::string>& taken) const;

private:
    const Clock& clock_;
    IDRemapper::Generator ids_;
};

}  // namespace tolvo
