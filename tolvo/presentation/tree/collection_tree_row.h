#pragma once

#include <QColor>
#include <QObject>
#include <QRect>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "presentation/tree/collection_tree_model.h"

class QPainter;
class QVariantAnimation;

namespace tolvo {

class EnhancedThemeManager;

// How one row shows at this moment.
struct TreeRowLook {
    bool selected = false;  // the active tab's node, or its menu is open
    bool cursor = false;    // under the keyboard cursor
    bool focused = false;   // the list holds the keyboard focus: the cursor's border shows it
    bool hovered = false;
    bool busy = false;      // an inline operation runs on it
    bool cut = false;       // it or a node above it is cut to the clipboard
    bool dropInto = false;  // a dragged node would move into it
    // Where the row's animations stand: the chevron's turn from 0 (collapsed) to 1 (a quarter
    // turn, expanded), and the height of the selection marker.
    double chevronTurn = 0;
    double markerHeight = 0;
    int busyAngle = 0;  // the busy ring's rotation in degrees
};

// The chevron turns and marker heights under way, by node. Only a row that changes while on
// screen gets one; every other row shows its resting look, and nothing runs while no row
// moves.
class TreeRowAnimations : public QObject {
public:
    static constexpr int kChevronMs = 83;
    static constexpr int kMarkerMs = 150;
    static constexpr double kMarkerHeight = 22;

    // `repaint` redraws the row of a node at each step.
    explicit TreeRowAnimations(std::function<void(std::int64_t id)> repaint, QObject* parent = nullptr);

    // Turns the node's chevron toward expanded or collapsed, from where it stands now.
    void turnChevron(std::int64_t id, bool expanded);
    // Grows or shrinks the node's marker, from where it stands now.
    void moveMarker(std::int64_t id, bool selected);
    // The value under way; none when the node's chevron or marker rests.
    std::optional<double> chevronTurn(std::int64_t id) const;
    std::optional<double> markerHeight(std::int64_t id) const;
    bool running() const { return !chevrons_.empty() || !markers_.empty() || spinner_; }

    // The node whose busy ring spins, or none; the ring turns only while there is one.
    void setBusy(std::optional<std::int64_t> id);
    std::optional<std::int64_t> busyNode() const { return busy_; }
    int busyAngle() const;

private:
    using Running = std::map<std::int64_t, QVariantAnimation*>;
    void start(Running& running, std::int64_t id, double from, double to, int durationMs);
    static std::optional<double> valueOf(const Running& running, std::int64_t id);

    std::function<void(std::int64_t)> repaint_;
    Running chevrons_;
    Running markers_;
    std::optional<std::int64_t> busy_;
    QVariantAnimation* spinner_ = nullptr;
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
