/*
 * Draws a row of names with chevrons between them in a fixed-height strip that scrolls sideways,
 * and reports the index of a pressed link. setParts rebuilds the row and gives a part a callback
 * when it is a link; the presence of that callback then decides the part's colour, weight, cursor,
 * keyboard focus and hover. A part measures and paints itself with one shared font, so its size
 * hint and its drawn text agree.
 */
#include "presentation/request/request_breadcrumb.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

BreadcrumbPart::BreadcrumbPart(QString name, std::function<void()> onTap, QWidget* parent)
    : PointerControl(parent), name_(std::move(name)), onTap_(std::move(onTap)) {
    setObjectName(isLink() ? QStringLiteral("breadcrumbLink") : QStringLiteral("breadcrumbPart"));
    setAccessibleName(name_);
    // The tooltip keeps the full name reachable when the painted text is elided.
    setToolTip(name_);
    if (isLink()) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont BreadcrumbPart::partFont() const {
    QFont f = font();
    // At a scale of 1.5 this gives 19.5, rounded to 20. The lower bound of 1 is there because Qt
    // rejects a pixel size of zero or less.
    f.setPixelSize(std::max(1, qRound(13 * theme().textScale())));  // 13 at the first zoom
    f.setWeight(isLink() ? QFont::Normal : QFont::Medium);
    return f;
}

QSize BreadcrumbPart::sizeHint() const {
    // The 14 covers the 5 pixels paintEvent insets on both sides plus 4 to spare. A name 100 wide
    // asks for 114; one 250 wide is held at 200 and elided to the 190 left for text.
    const QFontMetrics metrics(partFont());
    // Room for the padding on both sides and for rounding, so that a name that fits is never cut.
    return {std::min(metrics.horizontalAdvance(name_) + 14, kMaxWidth), metrics.height() + 6};
}

bool BreadcrumbPart::activated() {
    if (!onTap_) return false;
    onTap_();
    return true;
}

void BreadcrumbPart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    if (isLink() && isHovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(pick(dark, 0x1AFFFFFF, 0x0F000000));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    painter.setFont(partFont());
    painter.setPen(isLink() ? pick(dark, 0xFFB0B0B0, 0xFF605E5C) : pick(dark, 0xFFFFFFFF, 0xFF1A1A1A));
    const QRect area = rect().adjusted(5, 0, -5, 0);
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(partFont()).elidedText(name_, Qt::ElideRight, area.width()));
    if (hasFocus()) paintFocusFrame(painter, QRectF(rect()));
}

RequestBreadcrumb::RequestBreadcrumb(QWidget* parent) : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("requestBreadcrumb"));
    setAccessibleName(QStringLiteral("Breadcrumb"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setObjectName(QStringLiteral("requestBreadcrumbScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row fills the viewport when it is short. Parts report their size hint as their minimum,
    // so a long row overflows and scrolls instead of squeezing the names.
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    row_ = new QWidget(scroll_);
    row_->setAutoFillBackground(false);
    layout_ = new QHBoxLayout(row_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(2);
    scroll_->setWidget(row_);
    outer->addWidget(scroll_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(28);
}

std::vector<BreadcrumbPart*> RequestBreadcrumb::parts() const {
    std::vector<BreadcrumbPart*> out;
    // Chevrons fail the cast and the trailing stretch has no widget, so just the names remain, in
    // row order.
    for (int i = 0; i < layout_->count(); ++i)
        if (auto* part = dynamic_cast<BreadcrumbPart*>(layout_->itemAt(i)->widget())) out.push_back(part);
    return out;
}

void RequestBreadcrumb::setParts(std::vector<QString> names, int linkCount, std::function<void(int)> onOpen) {
    names_ = std::move(names);
    while (auto* item = layout_->takeAt(0)) {
        // Deletion is deferred because a part's own press handler may be what led here, and that
        // part must outlive its callback. The layout item is owned by the caller after takeAt and
        // goes at once.
        if (auto* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    const bool dark = isDarkTheme();
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (i > 0) {
            auto* chevron = new GlyphView(glyph::kChevronRight, 10, row_);
            chevron->setColor(pick(dark, 0xFF8A8A8A, 0xFF8A8886));
            layout_->addWidget(chevron, 0, Qt::AlignVCenter);
        }
        const int index = static_cast<int>(i);
        // The last name is never a link, whatever linkCount says: with three names and a linkCount
        // of 5, indexes 0 and 1 are links and 2 is plain.
        const bool link = index < linkCount && index + 1 < static_cast<int>(names_.size()) && onOpen;
        layout_->addWidget(
            new BreadcrumbPart(
                names_[i], link ? std::function<void()>([onOpen, index] { onOpen(index); }) : std::function<void()>(),
                row_),
            0, Qt::AlignVCenter);
    }
    layout_->addStretch(1);
}

}  // namespace tolvo
