/*
 * Lays out, paints, animates and renames in place the rows of the collection tree. For each row
 * the delegate fetches the data from the model and the momentary look from a callback, then hands
 * both to paintTreeRow, which places the parts by treeRowGeometry. The animations know only node
 * ids: they keep the values under way and call the repaint callback at each step, without painting
 * themselves. Geometry and painting both work out the left edge from the level, so the two must
 * change together.
 */
#include "presentation/tree/collection_tree_row.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "model/method_type.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {

namespace {

constexpr int kIndentPerLevel = 14;
// The method label is right-aligned in this fixed width, so request names at one level start at
// the same x whatever the method.
constexpr int kMethodWidth = 34;

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor mutedColor(bool dark) {
    return dark ? QColor(0x9D, 0x9D, 0x9D) : QColor(0x5C, 0x5C, 0x5C);
}

// The lookup gets the method in upper case; when it finds no short name, the method is shown as it
// was stored.
QString shortMethod(const QString& method) {
    const auto name = MethodTypeEnum::getShortNameByValue(method.toUpper().toStdString());
    return name.empty() ? method : QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

// For a row rect 200 wide at x 0, a request at level 1 starts at 14 + 4 = 18, and its name at 18 +
// 40 + 4 = 62. QRect::right() is the last pixel inside, here 189, so the name is 127 wide, or 97
// when busy. The chevron stays an empty rect for requests.
TreeRowGeometry treeRowGeometry(const QRect& rowRect, const TreeRow& row, bool busy) {
    TreeRowGeometry g;
    g.content = rowRect.adjusted(0, 1, -10, -1);
    int x = g.content.left() + row.level * kIndentPerLevel + 4;
    if (row.type == NodeType::request) {
        x += kMethodWidth + 6;
    } else {
        g.chevron = QRect(x, g.content.top(), 24, g.content.height());
        x += 24 + 5;
        // Room for the 14 pixel folder glyph and a gap of 2.
        if (row.type == NodeType::folder) x += 16;
    }
    x += 4;
    const int right = g.content.right() - (busy ? 8 + 14 + 8 : 0);
    // Deep nesting in a narrow view can push x past the right edge; the width then stops at 0
    // instead of going negative.
    g.name = QRect(x, g.content.top(), std::max(0, right - x), g.content.height());
    return g;
}

void paintTreeRow(QPainter& painter, const QRect& rowRect, const TreeRow& row, const TreeRowLook& look,
                  const EnhancedThemeManager& theme) {
    const bool dark = theme.isDark();
    const QColor accent = theme.accentColor().normal;
    const auto g = treeRowGeometry(rowRect, row, look.busy);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it fades the whole row, background and busy ring included.
    if (look.cut) painter.setOpacity(0.45);

    // The first state that applies wins: a drop target hides the selection, and the selection
    // hides the hover. A color left invalid means nothing is drawn, for the border below as well.
    QColor background;
    if (look.dropInto)
        background = withAlpha(accent, dark ? 0.15 : 0.08);
    else if (look.selected)
        background = withAlpha(accent, dark ? 0.25 : 0.15);
    else if (look.hovered)
        background = dark ? QColor(0x25, 0x25, 0x25) : QColor(0xF5, 0xF5, 0xF5);
    QColor border;
    double borderWidth = 1;
    if (look.dropInto) {
        border = accent;
    } else if (look.cursor && look.focused) {
        // The kit's focus indicator.
        border = accent;
        borderWidth = 2;
    } else if (look.cursor) {
        // Without keyboard focus the cursor stays visible as a thinner, half-transparent border.
        border = withAlpha(accent, dark ? 0.5 : 0.4);
    }
    QPainterPath shape;
    // The half-pixel inset puts the center of a 1 pixel pen on pixel centers, so the straight
    // edges stay sharp under antialiasing.
    shape.addRoundedRect(QRectF(g.content).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (background.isValid()) painter.fillPath(shape, background);
    if (border.isValid()) {
        painter.setPen(QPen(border, borderWidth));
        painter.drawPath(shape);
    }
    if (look.markerHeight > 0) {
        // The marker grows from the row's middle. Its corner radius is held to half its height, so
        // at height 1 it is 0.5 rather than 2.
        const double h = look.markerHeight;
        QPainterPath marker;
        marker.addRoundedRect(QRectF(g.content.left() + 2, QRectF(g.content).center().y() - h / 2, 2, h),
                              std::min(2.0, h / 2), std::min(2.0, h / 2));
        painter.fillPath(marker, accent);
    }

    int x = g.content.left() + row.level * kIndentPerLevel + 4;
    if (row.type == NodeType::request) {
        // The kit's method label: size 10 whatever the text scale, bold, slightly spaced.
        auto style = AppTextStyles::httpMethod(theme, row.method, dark);
        style.size = 10;
        style.weight = 700;
        style.letterSpacing = 0.2;
        style.height = 1.1;
        style.color = AppColors::getHttpMethodColor(row.method, dark);
        style.paint(painter, QRectF(x, g.content.top(), kMethodWidth, g.content.height()), shortMethod(row.method),
                    Qt::AlignRight | Qt::AlignVCenter, false);
    } else {
        // The arrow sits at the right end of the wider click box: for a box from x 18 to 41 it
        // covers 30 to 42.
        const QRectF box(g.chevron.right() - 11, g.chevron.center().y() - 5.5, 12, 12);
        painter.save();
        // The origin moves to the arrow's center so that it turns in place; the restore undoes
        // this before the folder glyph is drawn.
        painter.translate(box.center());
        painter.rotate(90 * look.chevronTurn);
        paintGlyph(painter, QRectF(-6, -6, 12, 12), glyph::kChevronRight, mutedColor(dark));
        painter.restore();
        if (row.type == NodeType::folder) {
            // right() is the last pixel inside the box, so + 1 gives its outer edge and + 5
            // repeats the gap in treeRowGeometry.
            const int fx = g.chevron.right() + 1 + 5;
            paintGlyph(painter, QRectF(fx, g.content.center().y() - 6.5, 14, 14),
                       row.isExpand ? glyph::kOpenFolder : glyph::kFolder, mutedColor(dark));
        }
    }
    auto nameStyle = AppTextStyles::fluentBody(theme, dark ? QColor(Qt::white) : QColor(0x1A, 0x1A, 0x1A));
    nameStyle.weight = row.type == NodeType::request ? 400 : 500;
    nameStyle.paint(painter, QRectF(g.name), row.shownName, Qt::AlignLeft | Qt::AlignVCenter, true);

    if (look.busy) {
        // Falls in the 30 pixels that the busy geometry takes off the name's right side: 8 before
        // the ring, 14 for it and 8 after.
        const QRectF ring(g.name.right() + 8, g.content.center().y() - 7, 14, 14);
        paintProgressRing(painter, ring, withAlpha(accent, 0.7), 2, look.busyAngle);
    }
    painter.restore();
}

TreeRowAnimations::TreeRowAnimations(std::function<void(std::int64_t id)> repaint, QObject* parent)
    : QObject(parent), repaint_(std::move(repaint)) {}

void TreeRowAnimations::turnChevron(std::int64_t id, bool expanded) {
    const double to = expanded ? 1 : 0;
    // With no turn under way the chevron is taken to rest at the opposite end. One reversed at 0.4
    // goes on from 0.4, over the full duration.
    start(chevrons_, id, valueOf(chevrons_, id).value_or(1 - to), to, kChevronMs);
}

void TreeRowAnimations::moveMarker(std::int64_t id, bool selected) {
    const double to = selected ? kMarkerHeight : 0;
    start(markers_, id, valueOf(markers_, id).value_or(kMarkerHeight - to), to, kMarkerMs);
}

void TreeRowAnimations::setBusy(std::optional<std::int64_t> id) {
    if (busy_ == id) return;
    // busy_ changes before the old row is repainted, so that a look built from busyNode() no
    // longer shows it as busy.
    const auto was = std::exchange(busy_, id);
    if (was) repaint_(*was);
    if (!busy_) {
        // Clearing the pointer also makes running() and busyAngle() treat the ring as stopped.
        delete std::exchange(spinner_, nullptr);
        return;
    }
    // A spinner already turning is kept when the busy state passes to another node, so the angle
    // runs on without a jump.
    if (!spinner_) {
        spinner_ = new QVariantAnimation(this);
        spinner_->setStartValue(0);
        spinner_->setEndValue(360);
        spinner_->setDuration(1000);
        spinner_->setLoopCount(-1);
        connect(spinner_, &QVariantAnimation::valueChanged, this, [this] {
            if (busy_) repaint_(*busy_);
        });
        spinner_->start();
    }
    repaint_(*busy_);
}

int TreeRowAnimations::busyAngle() const {
    return spinner_ ? spinner_->currentValue().toInt() : 0;
}

std::optional<double> TreeRowAnimations::chevronTurn(std::int64_t id) const {
    return valueOf(chevrons_, id);
}

std::optional<double> TreeRowAnimations::markerHeight(std::int64_t id) const {
    return valueOf(markers_, id);
}

// No value means the part is at rest, and the caller has to supply the resting look.
std::optional<double> TreeRowAnimations::valueOf(const Running& running, std::int64_t id) {
    const auto it = running.find(id);
    if (it == running.end()) return std::nullopt;
    return it->second->currentValue().toDouble();
}

// Replaces any animation the node has in this map. `running` must be one of the two member maps,
// as the finished handler keeps a reference to it.
void TreeRowAnimations::start(Running& running, std::int64_t id, double from, double to, int durationMs) {
    if (const auto it = running.find(id); it != running.end()) {
        // Deleting a running animation does not emit finished, so the handler below does not run
        // for it.
        delete it->second;
        running.erase(it);
    }
    if (from == to) {
        // Already at the target: one repaint shows the final state, and no map entry is left
        // behind.
        repaint_(id);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(durationMs);
    // Stored before it starts, so that the first repaint already finds the value under way.
    running[id] = animation;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, id] { repaint_(id); });
    connect(animation, &QVariantAnimation::finished, this, [this, &running, id, animation] {
        // Gone from the map before the last repaint, so that the row shows its resting look.
        if (const auto it = running.find(id); it != running.end() && it->second == animation) running.erase(it);
        // The animation is still emitting finished here, so it is deleted later from the event
        // loop and not at once.
        animation->deleteLater();
        repaint_(id);
    });
    animation->start();
}

CollectionTreeRowDelegate::CollectionTreeRowDelegate(const CollectionTreeModel& model, const QWidget& host,
                                                     LookOf lookOf, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), host_(host), lookOf_(std::move(lookOf)) {}

const EnhancedThemeManager& CollectionTreeRowDelegate::theme() const {
    // Looked up at each use instead of being stored, so the rows follow whatever manager the host
    // has at that time.
    return themeManagerOf(&host_);
}

void CollectionTreeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const auto* row = model_.rowAt(index.row());
    if (!row) return;
    // The base class is not called, so the style's own selection and hover painting does not
    // appear under the row.
    paintTreeRow(*painter, option.rect, *row, lookOf_(*row), theme());
}

QSize CollectionTreeRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(120, kRowHeight);
}

QWidget* CollectionTreeRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                 const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("treeRenameField"));
    editor->setAccessibleName(QStringLiteral("Rename"));
    editor->setFrame(false);
    const auto* row = model_.rowAt(index.row());
    auto style = AppTextStyles::fluentBody(theme());
    editor->setFont(style.font(editor->font()));
    // Fills in the raw name, not the escaped one. setText leaves the field unmodified, so
    // setEditorData can still refresh it until the user types.
    if (row) editor->setText(row->name);
    return editor;
}

void CollectionTreeRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                     const QModelIndex& index) const {
    const auto* row = model_.rowAt(index.row());
    if (!row) return;
    // Uses the idle geometry even for a busy row, so the field does not change width when an
    // operation starts.
    editor->setGeometry(treeRowGeometry(option.rect, *row, false).name.adjusted(-2, 3, 0, -3));
}

void CollectionTreeRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The field starts with the name once; later states must not overwrite what is typed.
    auto* field = static_cast<QLineEdit*>(editor);
    // Qt calls this again when dataChanged covers the row being edited, for example after setTree
    // during a rename.
    if (field->isModified()) return;
    const auto* row = model_.rowAt(index.row());
    if (row) field->setText(row->name);
    field->selectAll();
}

}  // namespace tolvo
