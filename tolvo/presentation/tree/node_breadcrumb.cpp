#include "presentation/tree/node_breadcrumb.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QtMath>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

namespace {

const QString kSeparator = QStringLiteral(" / ");
constexpr int kMaxSegmentWidth = 200;
constexpr int kSegmentPadding = 6;

}  // namespace

QStringList breadcrumbSegments(const QString& breadcrumb) {
    if (breadcrumb.isEmpty()) return {};
    return breadcrumb.split(kSeparator);
}

QString withBreadcrumbSegment(const QString& breadcrumb, qsizetype index, const QString& name) {
    QStringList segments = breadcrumbSegments(breadcrumb);
    if (index < 0 || index >= segments.size()) return breadcrumb;
    segments[index] = name;
    return segments.join(kSeparator);
}

// ---- BreadcrumbSegment

BreadcrumbSegment::BreadcrumbSegment(QString name, std::function<void()> onOpen, QWidget* parent)
    : PointerControl(parent), name_(std::move(name)), onOpen_(std::move(onOpen)) {
    setAccessibleName(name_);
    setToolTip(name_);
    setFocusPolicy(isLink() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(isLink() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BreadcrumbSegment::sizeHint() const {
    const auto style = AppTextStyles::fluentBody(theme()).withWeight(isLink() ? 400 : 600);
    const QSizeF text = style.measure(name_);
    const int width = std::min(kMaxSegmentWidth, qCeil(text.width()) + 2 * kSegmentPadding);
    return {width, qCeil(text.height()) + 8};
}

void BreadcrumbSegment::tapped(QMouseEvent*) {
    if (onOpen_) onOpen_();
}

bool BreadcrumbSegment::activated() {
    if (!onOpen_) return false;
    onOpen_();
    return true;
}

void BreadcrumbSegment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    const auto body = AppTextStyles::fluentBody(theme());
    if (isLink() && isHovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(body.color, dark ? 0.10 : 0.06));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    const QColor muted = pick(dark, 0xFF9D9D9D, 0xFF5C5C5C);
    const auto style = isLink() ? body.withColor(isHovered() ? body.color : muted) : body.withWeight(600);
    style.paint(painter, QRectF(rect()).adjusted(kSegmentPadding, 0, -kSegmentPadding, 0), name_);
    if (hasFocus()) paintFocusFrame(painter, QRectF(rect()));
}

// ---- NodeBreadcrumb

NodeBreadcrumb::NodeBreadcrumb(std::function<void(std::int64_t)> onOpen, QWidget* parent)
    : Themed<QWidget>(parent), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("folderBreadcrumb"));
    setAccessibleName(QStringLiteral("Breadcrumb"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    row_ = new QWidget(scroll_);
    row_->setAutoFillBackground(false);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(2);
    scroll_->setWidget(row_);
    outer->addWidget(scroll_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NodeBreadcrumb::setBreadcrumb(const QString& text, const std::optional<std::vector<std::int64_t>>& ancestorIds) {
    if (text == text_ && ancestorIds == ancestorIds_) return;
    text_ = text;
    ancestorIds_ = ancestorIds;
    rebuild();
}

void NodeBreadcrumb::onThemeChanged() {
    rebuild();
}

void NodeBreadcrumb::rebuild() {
    // Deleted on the next turn: a segment may be rebuilt away from under its own tap.
    for (auto* segment : segments_) {
        segment->hide();
        segment->deleteLater();
    }
    segments_.clear();
    while (auto* item = rowLayout_->takeAt(0)) {
        if (auto* w = item->widget(); w && !dynamic_cast<BreadcrumbSegment*>(w)) w->deleteLater();
        delete item;
    }
    const QStringList names = breadcrumbSegments(text_);
    const auto n = ancestorIds_ ? static_cast<qsizetype>(ancestorIds_->size()) : 0;
    const QColor chevron = withOpacity(pick(isDarkTheme(), 0xFF9D9D9D, 0xFF5C5C5C), 0.6);
    int height = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0) {
            auto* separator = new GlyphView(glyph::kChevronRight, 10, row_);
            separator->setColor(chevron);
            rowLayout_->addWidget(separator);
        }
        std::function<void()> open;
        if (i + 1 < names.size() && i < n) {
            const std::int64_t ancestor = (*ancestorIds_)[static_cast<std::size_t>(n - i - 1)];
            open = [this, ancestor] {
                if (onOpen_) onOpen_(ancestor);
            };
        }
        auto* segment = new BreadcrumbSegment(names[i], std::move(open), row_);
        segment->setObjectName(QStringLiteral("breadcrumbSegment%1").arg(i));
        rowLayout_->addWidget(segment);
        segments_.push_back(segment);
        height = std::max(height, segment->sizeHint().height());
    }
    rowLayout_->addStretch(1);
    const int bar = scroll_->horizontalScrollBar()->sizeHint().height();
    scroll_->setFixedHeight(height + bar);
}

}  // namespace tolvo
