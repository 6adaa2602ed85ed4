/*
 * Flattens the node tree into one vector of visible rows and serves it to a Qt list view. Each new
 * tree goes through setTree, which matches old and new rows by id and announces just the differing
 * run as removed and inserted, then the kept rows whose content changed. Edits do not touch the
 * rows: setData passes the text on as a signal, and the name changes when a later setTree brings
 * it. Pointers from rowAt point into the row vector, so they hold only until the next setTree.
 */
#include "presentation/tree/collection_tree_model.h"

#include <algorithm>

#include "common/text/visible.h"
#include "model/text_case.h"
#include "utils/collection_utils.h"

namespace tolvo {

namespace {

// A missing request or an empty method counts as GET. The comparison is case-sensitive, so "get"
// takes the last line and keeps its spelling.
QString methodOf(const CollectionItemModel& node) {
    if (!node.requestData || node.requestData->method.empty()) return QStringLiteral("GET");
    // The usual methods share one constant text instead of a new one per row.
    const auto& method = node.requestData->method;
    if (method == "GET") return QStringLiteral("GET");
    if (method == "POST") return QStringLiteral("POST");
    if (method == "PUT") return QStringLiteral("PUT");
    if (method == "PATCH") return QStringLiteral("PATCH");
    if (method == "DELETE") return QStringLiteral("DELETE");
    return QString::fromStdString(method);
}

// Appends the rows of one sibling list and, through append, of the expanded nodes below it. The
// buckets hold pointers into `nodes`, so sorting copies no subtree.
void flattenInto(const std::vector<CollectionItemModel>& nodes, int level, std::vector<TreeRow>& out) {
    std::vector<const CollectionItemModel*> collections, folders, requests;
    for (const auto& node : nodes) {
        auto& bucket = node.type == NodeType::collection ? collections
                       : node.type == NodeType::folder   ? folders
                                                         : requests;
        bucket.push_back(&node);
    }
    auto order = [](std::vector<const CollectionItemModel*>& list) {
        // Stable, so siblings that compare equal keep their input order and do not swap rows
        // between two calls with the same tree.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto* a, const auto* b) { return CollectionUtils::compareNodes(*a, *b) < 0; });
    };
    order(collections);
    order(folders);
    order(requests);
    // Recurses right after its own row is pushed, which puts a node's children before its next
    // sibling.
    auto append = [&](const CollectionItemModel& node, int siblingIndex) {
        TreeRow row;
        row.id = node.id;
        // `name` keeps the full text for editing. `shownName` is cut first and escaped after, so
        // the cut cannot split an escape.
        row.name = QString::fromStdString(node.name);
        // A row shows one line: a name longer than any kept (from before names were bounded) is cut.
        row.shownName = QString::fromStdString(common::withControlsShown(cutToLength(node.name, kMaxNameLength)));
        row.type = node.type;
        if (node.type == NodeType::request) row.method = methodOf(node);
        row.isExpand = node.isExpand;
        row.hasChildren = !node.collectionItemList.empty();
        row.level = level;
        row.parentId = node.parentId;
        row.siblingIndex = siblingIndex;
        row.siblingFolders = static_cast<int>(folders.size());
        out.push_back(std::move(row));
        if (node.type != NodeType::request && node.isExpand && !node.collectionItemList.empty())
            flattenInto(node.collectionItemList, level + 1, out);
    };
    for (const auto* c : collections) append(*c, 0);
    // Folders and requests share one count: folders A and B and request X get 0, 1 and 2, each
    // with siblingFolders 2.
    int index = 0;
    for (const auto* f : folders) append(*f, index++);
    for (const auto* r : requests) append(*r, index++);
}

}  // namespace

std::vector<TreeRow> flattenTree(const std::vector<CollectionItemModel>& tree) {
    std::vector<TreeRow> rows;
    flattenInto(tree, 0, rows);
    return rows;
}

CollectionTreeModel::CollectionTreeModel(QObject* parent) : QAbstractListModel(parent) {}

// Finds the common ids at both ends and replaces what lies between. Old ids 1 2 3 4 and new ids 1
// 5 3 4 give prefix 1 and suffix 2, so only row 1 is removed and inserted. A kept node that moved
// within the middle run is replaced too, and its expansion change is then not in the result.
std::vector<int> CollectionTreeModel::setTree(const std::vector<CollectionItemModel>& tree) {
    auto next = flattenTree(tree);
    const auto oldSize = rows_.size();
    const auto newSize = next.size();
    std::size_t prefix = 0;
    while (prefix < oldSize && prefix < newSize && rows_[prefix].id == next[prefix].id) ++prefix;
    // The suffix may not reach into the prefix. For two equal lists of two rows both scans would
    // otherwise count 2, and the unsigned 2 - 2 - 2 below would wrap around.
    std::size_t suffix = 0;
    while (suffix < oldSize - prefix && suffix < newSize - prefix &&
           rows_[oldSize - 1 - suffix].id == next[newSize - 1 - suffix].id)
        ++suffix;
    // Rows that kept their id may still have a new name, method or expansion.
    int first = -1, last = -1;
    std::vector<int> turned;
    // Compares by index, so it may run only once the removal and insertion have made rows_ line up
    // with `next`.
    auto refresh = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (rows_[i] == next[i]) continue;
            if (rows_[i].isExpand != next[i].isExpand) turned.push_back(static_cast<int>(i));
            rows_[i] = std::move(next[i]);
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
        }
    };
    const auto removed = oldSize - prefix - suffix;
    const auto inserted = newSize - prefix - suffix;
    // Qt takes an inclusive last row, hence the -1, which needs at least one row to be valid.
    // Removing first leaves `prefix` as the right place to insert.
    if (removed > 0) {
        beginRemoveRows({}, static_cast<int>(prefix), static_cast<int>(prefix + removed - 1));
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(prefix),
                    rows_.begin() + static_cast<std::ptrdiff_t>(prefix + removed));
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, static_cast<int>(prefix), static_cast<int>(prefix + inserted - 1));
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(prefix),
                     std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(prefix)),
                     std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(prefix + inserted)));
        endInsertRows();
    }
    // The inserted rows are new already; only the kept ones around them are compared.
    refresh(0, prefix);
    refresh(prefix + inserted, rows_.size());
    // One signal spans the first to the last changed row, and may cover unchanged rows between
    // them.
    if (first >= 0) emit dataChanged(index(first), index(last));
    return turned;
}

void CollectionTreeModel::setEditable(bool editable) {
    if (editable_ == editable) return;
    editable_ = editable;
    // flags() depends on editable_, so all rows are announced as changed. Without rows there is no
    // valid last index to name.
    if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
}

const TreeRow* CollectionTreeModel::rowAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[static_cast<std::size_t>(row)];
}

// Linear search over the visible rows; a node under a collapsed parent has no row and gives -1.
int CollectionTreeModel::rowOf(std::int64_t id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id) return static_cast<int>(i);
    return -1;
}

int CollectionTreeModel::rowCount(const QModelIndex& parent) const {
    // Only the invalid root has rows, as the list is flat.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant CollectionTreeModel::data(const QModelIndex& index, int role) const {
    const auto* row = rowAt(index.row());
    if (!row || index.column() != 0) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row->shownName;
        case Qt::EditRole:
            return row->name;
        case NodeIdRole:
            return QVariant::fromValue<qlonglong>(row->id);
        case LevelRole:
            return row->level;
        case TypeRole:
            return static_cast<int>(row->type);
        case MethodRole:
            return row->method;
        case ExpandedRole:
            return row->isExpand;
        case HasChildrenRole:
            return row->hasChildren;
        default:
            return {};
    }
}

bool CollectionTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const auto* row = rowAt(index.row());
    if (!row || role != Qt::EditRole) return false;
    // The state holder renames; the row shows the new name when its state comes.
    emit renameSubmitted(row->id, value.toString());
    return true;
}

Qt::ItemFlags CollectionTreeModel::flags(const QModelIndex& index) const {
    // An invalid index has row -1, so it ends here without the drop flag.
    if (!rowAt(index.row())) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (editable_) f |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return f;
}

}  // namespace tolvo
