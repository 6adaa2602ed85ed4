#pragma once

// Which existing row an imported entity updates. Keys are chains of names ("Shop/Admin/Users"),
// compared exactly; a request may also match by its upper-cased method and URL under the same
// parent chain. The index is read once before an import; matching is a map lookup.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tolvo {

class WorkspaceDatabase;

struct ExistingEntityIndex {
    std::unordered_map<std::string, std::int64_t> collections;
    std::unordered_map<std::string, std::int64_t> folders;
    std::unordered_map<std::string, std::int64_t> requests;
    std::unordered_map<std::string, std::int64_t> requestsByUrl;
    std::unordered_map<std::string, std::int64_t> environments;
    std::unordered_map<std::string, std::int64_t> variables;  // "<environment>/<key>"
    std::unordered_map<std::string, std::int64_t> runnerPresets;
    std::unordered_map<std::int64_t, std::string> chainById;

    bool isEmpty() const { return collections.empty() && folders.empty() && requests.empty() && environments.empty(); }
    // The names of the collections and environments, each once (for the analysis of a file).
    std::vector<std::string> collectionNames() const;
    std::vector<std::string> environmentNames() const;
    std::string toString() const;
};

// The chain of every stream id seen so far in one import.
class ImportStreamChains {
public:
    const std::string& set(std::int64_t streamId, std::string chain) { return chains_[streamId] = std::move(chain); }
    std::optional<std::string> get(std::optional<std::int64_t> streamId) const;

private:
    std::unordered_map<std::int64_t, std::string> chains_;
};

struct FolderEntry {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::int64_t> collectionParentId;
    std::optional<std::int64_t> folderParentId;
};

namespace ImportMatchingService {

std::optional<std::int64_t> matchCollection(const std::string& name, const ExistingEntityIndex& index);
std::optional<std::int64_t> matchFolder(const std::string& chain, const ExistingEntityIndex& index);
std::optional<std::int64_t> matchRequest(const std::string& chain, const std::string& urlKey,
                                         const ExistingEntityIndex& index);
std::optional<std::int64_t> matchEnvironment(const std::string& name, const ExistingEntityIndex& index);
std::optional<std::int64_t> matchRunnerPreset(const std::string& chain, const ExistingEntityIndex& index);

std::string folderChain(const ImportStreamChains& chains, const std::string& name,
                        std::optional<std::int64_t> collectionId, std::optional<std::int64_t> folderId);
std::string requestUrlKey(const ImportStreamChains& chains, const std::string& method,
                          std::optional<std::int64_t> collectionId, std::optional<std::int64_t> folderId,
                          const std::string& url);
std::string runnerPresetChain(const ImportStreamChains& chains, const std::string& name,
                              std::optional<std::int64_t> collectionId);
std::string buildFolderChain(const std::unordered_map<std::int64_t, std::string>& chainById,
                             const std::unordered_map<std::int64_t, FolderEntry>& folders, std::int64_t id,
                             const std::string& name, std::optional<std::int64_t> collectionParentId,
                             std::optional<std::int64_t> folderParentId,
                             const std::unordered_set<std::int64_t>& visited = {});

}  // namespace ImportMatchingService

class ImportUpsertUseCase {
public:
    explicit ImportUpsertUseCase(std::shared_ptr<WorkspaceDatabase> db) : db_(std::move(db)) {}
    // Reads the workspace's live rows; blocks (call it from a worker). Never fails: a read that
    // fails ends the reading and the index is returned as far as it got.
    ExistingEntityIndex buildIndex(std::int64_t workspaceId) const;

private:
    std::shared_ptr<WorkspaceDatabase> db_;
};

}  // namespace tolvo
