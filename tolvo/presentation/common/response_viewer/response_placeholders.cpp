/*
 * Builds the notices that stand where a response would be: a column of icon, title and message
 * inside a scroll area. The look chosen at construction fixes the sizes, the colours and whether
 * the message can be selected. The constructor creates the widgets once; everything that depends
 * on the theme or the texts is set in one render step, which runs at the end of construction,
 * after a change of texts and on a theme change. The subclasses here add only an icon, texts and
 * an object name.
 */
#include "presentation/common/response_viewer/response_placeholders.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"

namespace tolvo {
namespace {

// Paints its parent's accent circle behind the icon.
class Circle : public QWidget {
public:
    // Takes a function rather than a colour, so that each paint asks for the current one and a
    // theme change needs only a repaint.
    Circle(std::function<QColor()> color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_());
        // Half a pixel of inset keeps the smoothed edge inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    std::function<QColor()> color_;
};

}  // namespace

CenteredNotice::CenteredNotice(char32_t icon, QString title, QString message, Look look, QWidget* parent)
    : Themed<QScrollArea>(parent), look_(look) {
    // A notice shows; Tab passes it by (it scrolls only to fit a small window).
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    // Nothing scrolls sideways; a long message wraps instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent: setWidget below makes the scroll area its owner.
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content_);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(8);
    // Every look gets this widget, as it also holds and centres the icon; outside the circle look
    // its colour is transparent and only the icon shows.
    circle_ = new Circle([this] { return circleColor(); }, content_);
    // Circle and icon sizes go in pairs by look: 64 with 28, 48 with 40, and 56 with 48 for the
    // plain one.
    const int circleSize = look == Look::circle ? 64 : look == Look::failure ? 48 : 56;
    circle_->setFixedSize(circleSize, circleSize);
    auto* center = new QVBoxLayout(circle_);
    center->setAlignment(Qt::AlignCenter);
    icon_ = new GlyphView(icon, look == Look::circle ? 28 : look == Look::failure ? 40 : 48, circle_);
    center->addWidget(icon_);
    column->addWidget(circle_, 0, Qt::AlignHCenter);
    title_ = new TextLabel(std::move(title), content_);
    title_->setObjectName(QStringLiteral("noticeTitle"));
    title_->setAlignment(Qt::AlignCenter);
    column->addWidget(title_, 0, Qt::AlignHCenter);
    message_ = new QLabel(std::move(message), content_);
    message_->setObjectName(QStringLiteral("noticeMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    if (look == Look::failure) message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message_, 0, Qt::AlignHCenter);
    setWidget(content_);
    setAccessibleName(title_->text());
    // The filter has to sit on the viewport, whose height is what the content is fitted to.
    viewport()->installEventFilter(this);
    // Last, because it writes to the icon, title, message and circle made above.
    render();
}

// Equal texts return early, which spares a restyle when the same state is rendered again.
void CenteredNotice::setTexts(QString title, QString message) {
    if (title_->text() == title && message_->text() == message) return;
    title_->setText(std::move(title));
    message_->setText(std::move(message));
    // Read back from the label, since the argument has been moved from by now.
    setAccessibleName(title_->text());
    message_->setAccessibleName(message_->text());
    // Needed for more than colours: the message's minimum width is measured from its text.
    render();
}

QColor CenteredNotice::circleColor() const {
    if (look_ != Look::circle) return Qt::transparent;
    return withOpacity(theme().accentColor().normal, 0.08);
}

bool CenteredNotice::eventFilter(QObject* watched, QEvent* event) {
    // The content is at least as tall as the view, so it sits in the middle and scrolls only
    // when the view is shorter than it.
    if (watched == viewport() && event->type() == QEvent::Resize) content_->setMinimumHeight(viewport()->height());
    // The base must still see the event, as QScrollArea follows the size of its own content
    // through this same filter.
    return Themed<QScrollArea>::eventFilter(watched, event);
}

void CenteredNotice::render() {
    const bool dark = isDarkTheme();
    const QColor grey = pick(dark, 0xFF8A8A8A, 0xFF6A6A6A);
    const QColor accent = theme().accentColor().normal;
    const QColor iconColor = look_ == Look::plain     ? pick(dark, 0xFF9D9D9D, 0xFF8A8A8A)
                             : look_ == Look::failure ? pick(dark, 0xFFFF6B6B, 0xFFC42B1C)
                                                      : accent;
    icon_->setColor(iconColor);
    title_->setStyle(look_ == Look::plain ? AppTextStyles::fluentSubtitle(theme(), grey)
                                          : AppTextStyles::fluentBodyStrong(theme()));
    const TextStyle caption = AppTextStyles::fluentCaption(theme(), grey);
    // The font goes in before the width is measured further down, which reads it back from the
    // label.
    message_->setFont(caption.font(font()));
    QPalette pal = message_->palette();
    pal.setColor(QPalette::WindowText, grey);
    message_->setPalette(pal);
    // One line where it fits in 360, wrapped beyond (a centred label would wrap at any width).
    message_->setMinimumWidth(std::min(QFontMetrics(message_->font()).horizontalAdvance(message_->text()) + 4, 360));
    // The circle stores no colour, so it must be told to paint again.
    circle_->update();
}

// Starts with empty texts; setTexts supplies them once there is a failure to tell of.
ResponseFailureNotice::ResponseFailureNotice(QWidget* parent)
    : CenteredNotice(glyph::kErrorBadge, {}, {}, Look::failure, parent) {
    setObjectName(QStringLiteral("responseFailure"));
}

EnhancedResponseEmptyState::EnhancedResponseEmptyState(QWidget* parent)
    : CenteredNotice(glyph::kSend, QStringLiteral("Ready to Send"),
                     QStringLiteral("Enter a URL and click Send to see the response"), Look::circle, parent) {
    setObjectName(QStringLiteral("enhancedResponseEmptyState"));
}

}  // namespace tolvo
