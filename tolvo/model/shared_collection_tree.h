#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "model/collection_item_model.h"

namespace tolvo {

// A collection tree that is never changed once built, shared by every copy: copying it (into a
// state, a cache or a future's value) copies a pointer, and two copies of one tree compare equal
// without walking it. Trees built apart still compare node by node. A change builds a new tree
// from `copy()`.
class SharedCollectionTree {
public:
    using Tree = std::vector<CollectionItemModel>;
    using const_iterator = Tree::const_iterator;

    SharedCollectionTree() : tree_(noNodes()) {}
    SharedCollectionTree(Tree tree) : tree_(tree.empty() ? noNodes() : std::make_shared<const Tree>(std::move(tree))) {}

    const Tree& get() const { return *tree_; }
    operator const Tree&() const { return *tree_; }
    // A copy of the nodes to change.
    Tree copy() const { return *tree_; }

    const_iterator begin() const { return tree_->begin(); }
    const_iterator end() const { return tree_->end(); }
    bool empty() const { return tree_->empty(); }
    std::size_t size() const { return tree_->size(); }
    const CollectionItemModel& operator[](std::size_t i) const { return (*tree_)[i]; }
    const CollectionItemModel& front() const { return tree_->front(); }
    const CollectionItemModel& back() const { return tree_->back(); }

    // Whether both hold the very same tree (not only equal nodes).
    bool sameTree(const SharedCollectionTree& other) const { return tree_ == other.tree_; }

    friend bool operator==(const SharedCollectionTree& a, const SharedCollectionTree& b) {
        return a.tree_ == b.tree_ || *a.tree_ == *b.tree_;
    }
    friend bool operator==(const SharedCollectionTree& a, const Tree& b) { return *a.tree_ == b; }

private:
    static const std::shared_ptr<const Tree>& noNodes() {
        static const auto none = std::make_shared<const Tree>();
        return none;
    }

    std::shared_ptr<const Tree> tree_;
};

}  // namespace tolvo
