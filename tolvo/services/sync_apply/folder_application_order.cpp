/*
 * Counts for each folder the parent links still unplaced and releases it when the count reaches
 * zero, as in Kahn's topological sort. Whatever is never released is appended at the end, so no id
 * is dropped.
 */
#include "services/sync_apply/folder_application_order.h"

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace tolvo {

std::vector<BatchFolderDTO> sortFoldersByParentDependency(const std::vector<BatchFolderDTO>& folders) {
    if (folders.size() <= 1) return folders;

    std::unordered_map<std::int64_t, const BatchFolderDTO*> byId;
    // Later records overwrite earlier ones. The pointers stay valid because the input is not
    // changed.
    for (const auto& folder : folders) byId[folder.id] = &folder;

    std::vector<std::int64_t> firstSeen;
    std::unordered_map<std::int64_t, int> inDegree;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> children;
    for (const auto& folder : folders) {
        if (inDegree.try_emplace(folder.id, 0).second) firstSeen.push_back(folder.id);
        // A parent outside the batch adds no count, so its folder starts as a root.
        if (folder.parentFolderId && byId.contains(*folder.parentFolderId)) {
            children[*folder.parentFolderId].push_back(folder.id);
            ++inDegree[folder.id];
        }
    }

    std::deque<std::int64_t> queue;
    for (auto id : firstSeen) {
        if (inDegree[id] == 0) queue.push_back(id);
    }
    std::vector<BatchFolderDTO> ordered;
    std::unordered_set<std::int64_t> placed;
    while (!queue.empty()) {
        const auto id = queue.front();
        queue.pop_front();
        ordered.push_back(*byId.at(id));
        placed.insert(id);
        for (auto child : children[id]) {
            if (--inDegree[child] == 0) queue.push_back(child);
        }
    }
    if (ordered.size() == folders.size()) return ordered;
    // If 5 and 7 name each other as parent, both counts stay at 1 and both land here. The insert
    // check keeps repeated ids from appearing twice.
    for (const auto& folder : folders) {
        if (placed.insert(folder.id).second) ordered.push_back(*byId.at(folder.id));
    }
    return ordered;
}

}  // namespace tolvo
