/*
 * Opens the preset repository over the collections' database and decides, from a preset's source
 * node, whether agents may see it.
 */
#include "services/mcp_tools/runner_presets.h"

#include "repository/collections/collection_repository.h"
#include "repository/common/entity_ids.h"
#include "services/mcp_tools/entity_resolver.h"

namespace tolvo::mcp {

RunnerPresetRepository runnerPresets(const McpToolDependencies& deps) {
    return RunnerPresetRepository(
        RunnerPresetRepositoryOptions{.database = [collections = deps.collections] { return collections->database(); },
                                      .newId = &newEntityId,
                                      .clock = &Clock::system()});
}

bool isPresetVisible(const McpToolDependencies& deps, const RunnerPreset& preset) {
    // With collection 7 and folder 9 both set, 7 alone is tested; the folder matters only when no
    // collection is set.
    const auto source = preset.collectionId ? preset.collectionId : preset.folderId;
    return !source || deps.resolver->isUnderSharedCollection(*source);
}

}  // namespace tolvo::mcp
