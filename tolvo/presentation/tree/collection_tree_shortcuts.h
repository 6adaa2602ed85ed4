#pragma once

#include "presentation/shortcuts/root_shortcut_actions.h"
#include "presentation/tree/bloccollection/collection_bloc.h"

namespace tolvo {

// What the application's shortcuts do to the tree: they act on the node under the tree
// view's keyboard cursor, else on the selected node, through the tree's state holder.
class CollectionTreeShortcuts : public TreeShortcutTarget {
public:
    explicit CollectionTreeShortcuts(CollectionBloc& collections) : collections_(collections) {}

    bool isLoaded() const override;
    std::optional<std::int64_t> selectedNode() const override;
    std::optional<TreeNodeSummary> findNode(std::int64_t id) const override;
    void requestFocus() override;
    void expandAll(std::optional<std::int64_t> node) override;
    void collapseAll(std::optional<std::int64_t> node) override;
    void startRename(std::int64_t node) override;
    void cut(std::int64_t node) override;
    void copy(std::int64_t node) override;
    void paste(std::int64_t target) override;
    void duplicate(std::int64_t node) override;
    void deleteNode(std::int64_t node, std::function<void(bool succeeded)> done) override;

private:
    CollectionBloc& collections_;
};

}  // namespace tolvo
