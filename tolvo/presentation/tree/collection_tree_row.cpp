#include "presentation/tree/collection_tree_row.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "model/method_type.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/themed.h"

namespace tolvo {

namespace {

constexpr int kIndentPerLevel = 14;
constexpr int kMethodWidth = 34;

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor mutedColor(bool dark) {
    return dark ? QColor(0x9D, 0x9D, 0x9D) : QColor(0x5C, 0x5C, 0x5C);
}

QString shortMethod(const QString& method) {
    const auto name = MethodTypeEnum::getShortNameByValue(method.toUpper().toStdString());
    return name.empty() ? method : QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

TreeRowGeometry treeRowGeometry(const QRect& rowRect, const TreeRow& row, bool busy) {
    TreeRowGeometry g;
    g.content = rowRect.adjusted(0, 1, -10, -1);
    int x = g.content.left() + row.level * kIndentPerLevel + 4;
    if (row.type == NodeType::request) {
        x += kMethodWidth + 6;
    } else {
        g.chevron = QRect(x, g.content.top(), 24, g.content.height());
        x += 24 + 5;
        if (row.type == NodeType::folder) x += 16;
    }
    x += 4;
    const int right = g.content.right() - (busy ? 8 + 14 + 8 : 0);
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
    if (look.cut) painter.setOpacity(0.45);

    QColor background;
    if (look.dropInto)
        background = withAlpha(accent, dark ? 0.15 : 0.08);
    else if (look.selected)
        background = withAlpha(accent, dark ? 0.25 : 0.15);
    else if (look.hovered)
        background = dark ? QColor(0x25, 0x25, 0x25) : QColor(0xF5, 0xF5, 0xF5);
    QColor border;
    if (look.dropInto)
        border = accent;
    else if (look.cursor)
        border = withAlpha(accent, dark ? 0.5 : 0.4);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(g.content).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (background.isValid()) painter.fillPath(shape, background);
    if (border.isValid()) {
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }
    if (look.selected) {
        QPainterPath marker;
        marker.addRoundedRect(QRectF(g.content.left() + 2, g.content.center().y() - 10.5, 2, 22), 2, 2);
        painter.fillPath(marker, accent);
    }

    int x = g.content.left() + row.level * kIndentPerLevel + 4;
    if (row.type == NodeType::request) {
        auto style = AppTextStyles::httpMethod(theme, row.method, dark);
        style.size = 10;
        style.weight = 700;
        style.color = AppColors::getHttpMethodColor(row.method, dark);
        style.paint(painter, QRectF(x, g.content.top(), kMethodWidth, g.content.height()), shortMethod(row.method),
                    Qt::AlignRight | Qt::AlignVCenter, false);
    } else {
        const QRectF box(g.chevron.right() - 11, g.chevron.center().y() - 5.5, 12, 12);
        painter.save();
        painter.translate(box.center());
        if (row.isExpand) painter.rotate(90);
        paintGlyph(painter, QRectF(-6, -6, 12, 12), glyph::kChevronRight, mutedColor(dark));
        painter.restore();
        if (row.type == NodeType::folder) {
            const int fx = g.chevron.right() + 1 + 5;
            paintGlyph(painter, QRectF(fx, g.content.center().y() - 6.5, 14, 14),
                       row.isExpand ? glyph::kOpenFolder : glyph::kFolder, mutedColor(dark));
        }
    }
    auto nameStyle = AppTextStyles::fluentBody(theme, dark ? QColor(Qt::white) : QColor(0x1A, 0x1A, 0x1A));
    nameStyle.weight = row.type == NodeType::request ? 400 : 500;
    nameStyle.paint(painter, QRectF(g.name), row.name, Qt::AlignLeft | Qt::AlignVCenter, true);

    if (look.busy) {
        const QRectF ring(g.name.right() + 8, g.content.center().y() - 7, 14, 14);
        painter.setPen(QPen(withAlpha(accent, 0.7), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
    }
    painter.restore();
}

CollectionTreeRowDelegate::CollectionTreeRowDelegate(const CollectionTreeModel& model, const QWidget& host,
                                                     LookOf lookOf, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), host_(host), lookOf_(std::move(lookOf)) {}

const EnhancedThemeManager& CollectionTreeRowDelegate::theme() const {
    return themeManagerOf(&host_);
}

void CollectionTreeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const auto* row = model_.rowAt(index.row());
    if (!row) return;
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
    if (row) editor->setText(row->name);
    return editor;
}

void CollectionTreeRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                     const QModelIndex& index) const {
    const auto* row = model_.rowAt(index.row());
    if (!row) return;
    editor->setGeometry(treeRowGeometry(option.rect, *row, false).name.adjusted(-2, 3, 0, -3));
}

void CollectionTreeRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The field starts with the name once; later states must not overwrite what is typed.
    auto* field = static_cast<QLineEdit*>(editor);
    if (field->isModified()) return;
    const auto* row = model_.rowAt(index.row());
    if (row) field->setText(row->name);
    field->selectAll();
}

}  // namespace tolvo
