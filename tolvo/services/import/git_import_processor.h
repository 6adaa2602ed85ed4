#pragma once

// Turns the entity stream of one `tolvo-cli convert` into rows of the open workspace: each
// entity is matched against the index of existing rows (an update in place) or gets a new id.
// The requests, the bulk of a file, are staged 200 at a time while the stream runs (outside the
// workspace's tables, see db::StagedUpserts); at the end one transaction writes every row, parents
// before children, and is the only thing that makes any of them visible. Nothing is removed:
// environment variables the stream no longer lists are marked deleted.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/future.h"
#include "data/tables/environment_variables_table.h"
#include "data/tables/environments_table.h"
#include "data/tables/nodes_table.h"
#include "data/tables/request_settings_table.h"
#include "data/tables/runner_presets_table.h"
#include "model/cli_records.h"
#include "services/import/existing_entity_index.h"

namespace tolvo {

class WorkspaceDatabase;
class ImportedEntityStream;

struct ImportWarning {
    std::string message;
    std::string type;    // the stream's warning category, or "truncated"
    std::string entity;  // the name of the item it concerns; may be empty

    bool operator==(const ImportWarning&) const = default;
    bool isRedactedSecret() const { return type == "redacted_secret"; }
};

struct ImportResult {
    int collections = 0;
    int folders = 0;
    int requests = 0;
    int environments = 0;
    int variables = 0;
    int runnerPresets = 0;
    int variablesDeleted = 0;
    std::vector<ImportWarning> warnings;
    std::vector<std::string> errors;
    std::vector<std::string> conflicts;
    std::set<std::int64_t> touchedEnvironmentIds;
    // The environments the import added (none of the workspace's had their name), in the stream's order.
    std::vector<std::pair<std::int64_t, std::string>> createdEnvironments;
    // The collections written, in the stream's order.
    std::vector<std::int64_t> collectionIds;
    std::vector<std::string> collectionNames;
    // The collections, folders and requests of the workspace that the import wrote over (by id,
    // with "collection", "folder" or "request"): their open tabs read them again.
    std::vector<std::pair<std::int64_t, std::string>> replacedNodes;

    bool collectionsChanged() const { return collections > 0 || folders > 0 || requests > 0; }
    bool environmentsChanged() const { return environments > 0 || variables > 0 || variablesDeleted > 0; }
};

struct GitImportProcessorOptions {
    std::shared_ptr<WorkspaceDatabase> database;
    std::int64_t workspaceId = 0;
    // A fresh row id (the id generator of the signed-in device); may throw when it has none.
    std::function<std::int64_t()> newId;
    const Clock* clock = nullptr;
    // After each chunk of rows is written (inside the import's one transaction): the rows
    // written so far and all the import writes.
    std::function<void(int written, int total)> onWritten{};
    // After each chunk of requests is staged (on a worker, before that transaction): the requests
    // staged so far.
    std::function<void(int staged)> onStaged{};
};

class GitImportProcessor {
public:
    static constexpr int kMaxEntities = 50000;
    static constexpr std::size_t kChunkSize = 200;

    explicit GitImportProcessor(GitImportProcessorOptions options);
    // Waits for a chunk being staged and drops what a processor that never wrote has staged.
    ~GitImportProcessor();
    GitImportProcessor(const GitImportProcessor&) = delete;
    GitImportProcessor& operator=(const GitImportProcessor&) = delete;

    ExistingEntityIndex existingIndex;

    // Reads the stream to its end (or its first error, which becomes an error text), then
    // writes everything on a worker. `onProgress` sees the count of entities taken so far.
    // Never fails.
    Future<ImportResult> processStream(std::shared_ptr<ImportedEntityStream> stream,
                                       std::function<void(int taken)> onProgress = nullptr);

    // Takes one entity; every 200 requests go to a worker to be staged. Throws only when a new
    // id cannot be had.
    void process(ImportedEntity entity);
    // Writes everything pending in one transaction: all of it, or on a failure none of it (the
    // result then counts nothing and names the failure). Blocks (call it from a worker).
    ImportResult flush();

    const ImportResult& result() const { return result_; }

private:
    std::vector<std::pair<std::int64_t, std::string>> replaced_;  // written to result_ once the import is in
    void boundNames(ImportedEntity& entity);
    enum class Kind { collection, folder, request, environment, preset };

    void accumulateCollection(const ImportedEntity& e);
    void accumulateFolder(const ImportedEntity& e);
    void accumulateRequest(ImportedEntity& e);
    void accumulateEnvironment(const ImportedEntity& e);
    void accumulateRunnerPreset(const ImportedEntity& e);

    std::int64_t resolveIdByName(std::int64_t streamId, std::optional<std::int64_t> matched, Kind kind);
    // The row id of a parent collection or folder taken earlier in this stream; none otherwise.
    std::optional<std::int64_t> importedContainer(std::optional<std::int64_t> streamId) const;
    // A stream id mapped to its row, or an id of this workspace's existing rows; none otherwise.
    std::optional<std::int64_t> workspaceRow(std::optional<std::int64_t> streamId) const;
    void placeCyclesAtTheirCollection();

    template <class Companion, class Write>
    void flushList(std::vector<Companion>& list, const char* label, int& counter, Write write);
    void reportWritten(std::size_t rows);
    void reconcileDeletedVariables();
    // Hands the pending requests to the staging worker.
    void stagePendingRequests();

    struct Staging;

    GitImportProcessorOptions options_;
    ImportStreamChains chains_;
    std::unordered_map<std::int64_t, std::int64_t> idRemap_;
    std::unordered_map<std::int64_t, Kind> kindByStreamId_;
    // The collection a folder or request belongs to, by its row id (where a cycle is broken).
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> rootCollectionOf_;
    std::unordered_set<std::int64_t> collectionRows_;
    std::vector<std::pair<std::int64_t, std::set<std::int64_t>>> keptVariableIds_;
    std::vector<db::NodesCompanion> pendingCollections_;
    std::vector<db::NodesCompanion> pendingFolders_;
    // A request's row, and what its stored request is made from: that is made where the row is
    // staged, off the stream's worker.
    struct PendingRequest {
        db::NodesCompanion row;
        Json data;
        std::string method;
        std::string url;
    };
    std::vector<PendingRequest> pendingRequests_;
    // The own settings of requests whose entity brings some (they replace what the request had).
    std::vector<db::RequestSettingsCompanion> pendingSettings_;
    std::vector<db::EnvironmentsCompanion> pendingEnvironments_;
    std::vector<db::EnvironmentVariablesCompanion> pendingVariables_;
    std::vector<db::RunnerPresetsCompanion> pendingRunnerPresets_;
    std::shared_ptr<Staging> staging_;
    ImportResult result_;
    int processedCount_ = 0;
    int written_ = 0;
    int toWrite_ = 0;
    bool truncated_ = false;
    bool streamBroken_ = false;
};

}  // namespace tolvo
