#pragma once

#include "core/logging/collection_logger.h"
#include "repository/collections/collection_repository.h"

namespace tolvo {

// The tree cache's view of this repository: its loads run on background workers over a copy
// of the database getter, so a load that outlives the repository touches nothing of it.
class CollectionRepository::CacheSource : public TreeSource {
public:
    CacheSource(WorkspaceDatabaseGetter getter, const CollectionRepositoryOptions& options)
        : getter_(std::move(getter)),
          readers_{.tabContent = options.tabContent, .clock = options.clock, .timers = options.timers} {}

    Future<Result<SharedCollectionTree>> fetchNodesHierarchyOriginal(std::int64_t workspaceId) override {
        return runInBackground([getter = getter_, readers = readers_, workspaceId]() -> Result<SharedCollectionTree> {
            CollectionRepository reader(getter, readers);
            return SharedCollectionTree(reader.fetchNodesHierarchyOriginal(workspaceId));
        });
    }

    Future<std::optional<std::string>> getBreadcrumbDirect(std::int64_t nodeId) override {
        return runInBackground([getter = getter_, readers = readers_, nodeId]() -> std::optional<std::string> {
            try {
                CollectionRepository reader(getter, readers);
                return reader.getBreadcrumbDirect(nodeId);
            } catch (const std::exception& e) {
                CollectionLogger::shared().logBreadcrumbFailed(nodeId, e);
                return std::nullopt;
            }
        });
    }

    Future<std::vector<std::int64_t>> getAncestorIdsDirect(std::int64_t nodeId) override {
        return runInBackground([getter = getter_, readers = readers_, nodeId]() -> std::vector<std::int64_t> {
            try {
                CollectionRepository reader(getter, readers);
                return reader.getAncestorIdsDirect(nodeId);
            } catch (const std::exception& e) {
                CollectionLogger::shared().logCacheOptimizationFailed("getAncestorIds", e);
                return {};
            }
        });
    }

private:
    WorkspaceDatabaseGetter getter_;
    CollectionRepositoryOptions readers_;  // what the short-lived readers on the workers are made with
};

}  // namespace tolvo
