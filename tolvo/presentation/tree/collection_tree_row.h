#pragma once

#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>

#include "presentation/tree/collection_tree_model.h"

class QPainter;

namespace tolvo {

class EnhancedThemeManager;

// How one row shows at this moment.
struct TreeRowLook {
    bool selected = false;  // the active tab's node, or its menu is open
    bool cursor = false;    // under the keyboard cursor
    bool hovered = false;
    bool busy = false;      // an inline operation runs on it
    bool cut = false;       // it or a node above it is cut to the clipboard
    bool dropInto = false;  // a dragged node would move into it
};

// Where the parts of a row lie, for painting and for the clicks on them.
struct TreeRowGeometry {
    QRect content;  // the rounded line
    QRect chevron;  // collections and folders: the expand arrow's box
    QRect name;     // the name area, where a click activates the node
};

TreeRowGeometry treeRowGeometry(const QRect& rowRect, const TreeRow& row, bool busy);

// Paints one row of the collection tree.
void paintTreeRow(QPainter& painter, const QRect& rowRect, const TreeRow& row, const TreeRowLook& look,
                  const EnhancedThemeManager& theme);

// Draws the rows of the tree view and edits a row's name in place. The view tells it how
// each row looks.
class CollectionTreeRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRowHeight = 30;

    using LookOf = std::function<TreeRowLook(const TreeRow&)>;
    // `host` is the widget whose theme manager the rows follow.
    CollectionTreeRowDelegate(const CollectionTreeModel& model, const QWidget& host, LookOf lookOf,
                              QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

private:
    const CollectionTreeModel& model_;
    const EnhancedThemeManager& theme() const;

    const QWidget& host_;
    LookOf lookOf_;
};

}  // namespace tolvo
