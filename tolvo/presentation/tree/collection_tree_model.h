#pragma once

#include <QAbstractListModel>

#include <cstdint>
#include <optional>
#include <vector>

#include "model/collection_item_model.h"

namespace tolvo {

// One visible row of the tree: a node at its depth.
struct TreeRow {
    std::int64_t id = 0;
    QString name{};
    // The name as painted and read out: controls and direction marks as escapes, so that a
    // name cannot show as another (see common/text/visible.h). `name` is what renaming edits.
    QString shownName{};
    NodeType type = NodeType::request;
    QString method{};  // requests: "GET" when the node carries no request
    bool isExpand = false;
    bool hasChildren = false;
    int level = 0;
    std::optional<std::int64_t> parentId{};
    // Folders and requests: the position among the parent's folders and requests (folders
    // first), and how many folders that parent holds.
    int siblingIndex = 0;
    int siblingFolders = 0;

    bool operator==(const TreeRow&) const = default;
};

// The rows the tree shows, in display order: at each level the collections (by creation
// time), then the folders and requests (each by sort order); the children of an expanded
// node follow it one level deeper. The tree structure lives in the indentation, so the view
// is a flat list that builds and paints only the rows on screen, and expansion comes from
// the state holder alone.
std::vector<TreeRow> flattenTree(const std::vector<CollectionItemModel>& tree);

class CollectionTreeModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NodeIdRole = Qt::UserRole + 1, LevelRole, TypeRole, MethodRole, ExpandedRole, HasChildrenRole };

    explicit CollectionTreeModel(QObject* parent = nullptr);

    // Takes the rows of a new tree. Rows that stay keep their place: only the changed run in
    // the middle is removed and inserted, so the view keeps its scroll position. Gives the
    // kept rows whose node was expanded or collapsed, in ascending order.
    std::vector<int> setTree(const std::vector<CollectionItemModel>& tree);
    void setEditable(bool editable);

    const std::vector<TreeRow>& rows() const { return rows_; }
    const TreeRow* rowAt(int row) const;
    // The row of a node, -1 when it has none.
    int rowOf(std::int64_t id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The inline rename of a row ended with this text.
    void renameSubmitted(std::int64_t id, const QString& text);

private:
    std::vector<TreeRow> rows_;
    bool editable_ = false;
};

}  // namespace tolvo
