/*
 * Lets application shortcuts act on the collection tree without knowing its widgets. Queries read
 * the collection state holder, commands go to it as events and change nothing here, and focus and
 * cursor come from the static functions of CollectionTreeView.
 */
#include "presentation/tree/collection_tree_shortcuts.h"

#include "presentation/tree/collection_tree_view.h"
#include "utils/collection_utils.h"

namespace tolvo {

bool CollectionTreeShortcuts::isLoaded() const {
    return std::holds_alternative<CollectionLoaded>(collections_.state());
}

std::optional<std::int64_t> CollectionTreeShortcuts::selectedNode() const {
    // The cursor wins even when the state is not a loaded tree; without a view or a cursor the
    // stored selection is used.
    if (auto cursor = CollectionTreeView::cursorNodeId()) return cursor;
    if (const auto* s = std::get_if<CollectionLoaded>(&collections_.state())) return s->selectedId;
    return std::nullopt;
}

std::optional<TreeNodeSummary> CollectionTreeShortcuts::findNode(std::int64_t id) const {
    const auto* s = std::get_if<CollectionLoaded>(&collections_.state());
    if (!s) return std::nullopt;
    const auto* node = CollectionUtils::findNodeById(s->collectionModelList, id);
    if (!node) return std::nullopt;
    // Callers get a summary, not the pointer into the state's tree.
    return TreeNodeSummary{node->id, node->name, node->type};
}

void CollectionTreeShortcuts::requestFocus() {
    CollectionTreeView::requestTreeFocus();
}

void CollectionTreeShortcuts::expandAll(std::optional<std::int64_t> node) {
    collections_.add(ExpandAllNodes{node});
}

void CollectionTreeShortcuts::collapseAll(std::optional<std::int64_t> node) {
    collections_.add(CollapseAllNodes{node});
}

void CollectionTreeShortcuts::startRename(std::int64_t node) {
    collections_.add(SetNodeEditable{node});
}

void CollectionTreeShortcuts::cut(std::int64_t node) {
    collections_.add(CutNodeEvent{node});
}

void CollectionTreeShortcuts::copy(std::int64_t node) {
    collections_.add(CopyNodeEvent{node});
}

void CollectionTreeShortcuts::paste(std::int64_t target) {
    collections_.add(PasteNodeEvent{target});
}

void CollectionTreeShortcuts::duplicate(std::int64_t node) {
    // With no callback the copy opens no tab, unlike the Duplicate entry of the row menu.
    collections_.add(DuplicateCollection{.nodeId = node, .onDuplicated = {}, .targetParentId = std::nullopt});
}

void CollectionTreeShortcuts::deleteNode(std::int64_t node, std::function<void(bool succeeded)> done) {
    // The callback travels with the event; it is not called here.
    collections_.add(DeleteNode{node, std::move(done)});
}

}  // namespace tolvo
