/*
 * Implements the generic tree build: rows are first grouped by parent id, then a recursive descent
 * sorts each group, builds the children and makes the items. One set of entered ids is shared by
 * the whole descent.
 */
#pragma once

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tolvo {

namespace tree_builder_detail {

// Holds pointers into the caller's rows, so the row vector must not change or go away during the
// build.
template <class Row>
struct Groups {
    std::unordered_map<std::int64_t, std::vector<const Row*>> byParent;
    std::vector<const Row*> roots;

    const std::vector<const Row*>* of(std::optional<std::int64_t> parent) const {
        // No parent means the root group, which may be empty; nullptr is returned only for an id
        // without children.
        if (!parent) return &roots;
        auto it = byParent.find(*parent);
        return it == byParent.end() ? nullptr : &it->second;
    }
};

template <class Row, class Spec>
std::vector<CollectionItemModel> descend(const Groups<Row>& groups, const Spec& spec,
                                         std::optional<std::int64_t> parent,
                                         std::unordered_set<std::int64_t>& entered) {
    std::vector<CollectionItemModel> items;
    const auto* group = groups.of(parent);
    if (!group) return items;
    // Sorts a copy, as the groups are const. Rows with equal keys keep the order they came in.
    std::vector<const Row*> sorted = *group;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const Row* a, const Row* b) { return spec.less(spec.keyOf(*a), spec.keyOf(*b)); });
    items.reserve(sorted.size());
    for (const Row* row : sorted) {
        const std::int64_t id = spec.idOf(*row);
        // With 5 and 7 as each other's parent and a start of 5, the descent enters 7, then meets 5
        // again and skips it. A second row with an id already entered is skipped too.
        if (!entered.insert(id).second) continue;  // a cycle in the parent links
        std::vector<CollectionItemModel> children = descend(groups, spec, id, entered);
        // Children are built first because a row that fails the filter must stay when something
        // below it passed.
        if (spec.keep && children.empty() && !spec.keep(*row)) continue;
        CollectionItemModel item = spec.makeItem(*row);
        item.collectionItemList = std::move(children);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace tree_builder_detail

template <class Row>
std::vector<CollectionItemModel> CollectionTreeBuilder::build(const std::vector<Row>& rows, const Spec<Row>& spec,
                                                              std::optional<std::int64_t> start) {
    tree_builder_detail::Groups<Row> groups;
    groups.byParent.reserve(rows.size());
    for (const Row& row : rows) {
        if (auto parent = spec.parentOf(row)) {
            groups.byParent[*parent].push_back(&row);
        } else {
            groups.roots.push_back(&row);
        }
    }
    std::unordered_set<std::int64_t> entered;
    entered.reserve(rows.size());
    // The start row itself gets no item, but its id counts as entered so that a cycle cannot bring
    // it back below itself.
    if (start) entered.insert(*start);
    return tree_builder_detail::descend(groups, spec, start, entered);
}

}  // namespace tolvo
