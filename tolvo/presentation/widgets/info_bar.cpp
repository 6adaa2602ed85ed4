/*
 * Paints a one-line notice bar, with the icon, title and content drawn by hand and the close
 * button and link as real child widgets at the right end. closeWidth() and linkWidth() give the
 * room those children take, and the size hint, the placing of the children and the painting all
 * use them, so the text ends before the controls begin. Adding a control calls updateGeometry(),
 * which makes a surrounding layout ask for the wider hint, and resizeEvent() then positions it.
 */
#include "presentation/widgets/info_bar.h"

#include <QPainter>
#include <QtMath>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/paint_helpers.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {
namespace {

char32_t severityGlyph(InfoBarSeverity severity) {
    switch (severity) {
        case InfoBarSeverity::info:
            return glyph::kInfo;
        case InfoBarSeverity::success:
            return glyph::kCompleted;
        case InfoBarSeverity::warning:
            return glyph::kWarning;
        case InfoBarSeverity::error:
            return glyph::kStatusError;
    }
    // Reached only by a value outside the enumerators; it falls back to the info icon.
    return glyph::kInfo;
}

// Used for measuring only: the two spaces stand in for the gap that paintEvent() leaves between
// title and content.
QString joined(const QString& title, const std::optional<QString>& content) {
    return content ? title + QStringLiteral("  ") + *content : title;
}

// The follow-up link of a bar: underlined text with a hand cursor; Space and Enter act on it.
class BarLink : public PointerControl {
public:
    BarLink(QString text, std::function<void()> onTap, QWidget* parent)
        : PointerControl(parent), text_(std::move(text)), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(text_);
    }
    QSize sizeHint() const override {
        const QSizeF size = style().measure(text_);
        return QSize(qCeil(size.width()) + 4, qCeil(size.height()) + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const auto s = style();
        s.paint(painter, QRectF(rect()), text_, Qt::AlignCenter, false);
        const QSizeF size = s.measure(text_);
        // The text is centred, so its lower edge lies at half the sum of both heights, and the
        // underline sits 1.5 above that. A link 24 high with text 20 high has its text end at 22
        // and its line at 20.5.
        const double y = (height() + size.height()) / 2.0 - 1.5;
        const double x = (width() - size.width()) / 2.0;
        painter.setPen(QPen(s.color, 1));
        painter.drawLine(QPointF(x, y), QPointF(x + size.width(), y));
        if (hasFocus()) paintFocusFrame(painter, QRectF(rect()));
    }
    // Taps and keyboard activation share one path, so onTap_ is called from a single place.
    void tapped(QMouseEvent*) override { activated(); }
    bool activated() override {
        if (onTap_) onTap_();
        return true;
    }

private:
    TextStyle style() const { return AppTextStyles::fluentBodyStrong(theme()); }
    QString text_;
    std::function<void()> onTap_;
};

}  // namespace

// The accent colours only the info icon; the other severities have fixed icon colours. The border
// is the same for all four.
InfoBarColors infoBarColors(InfoBarSeverity severity, bool d, const QColor& accent) {
    const QColor border = pick(d, 0xFF3A3A3A, 0xFFE5E5E5);
    switch (severity) {
        case InfoBarSeverity::info:
            return {pick(d, 0xFF2B2B2B, 0xFFF6F6F6), border, accent};
        case InfoBarSeverity::success:
            return {pick(d, 0xFF393D1B, 0xFFDFF6DD), border, pick(d, 0xFF6CCB5F, 0xFF0F7B0F)};
        case InfoBarSeverity::warning:
            return {pick(d, 0xFF433519, 0xFFFFF4CE), border, pick(d, 0xFFFCE100, 0xFF9D5D00)};
        case InfoBarSeverity::error:
            return {pick(d, 0xFF442726, 0xFFFDE7E9), border, pick(d, 0xFFFF99A4, 0xFFC42B1C)};
    }
    return {};
}

InfoBar::InfoBar(QString title, InfoBarSeverity severity, std::optional<QString> content, QWidget* parent)
    : Themed<QWidget>(parent), title_(std::move(title)), severity_(severity), content_(std::move(content)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InfoBar::setOnClose(std::function<void()> onClose, char32_t glyph) {
    // The button is created and connected once. Later calls swap the glyph and the callback, and
    // the click handler reads onClose_ when it runs, so an earlier callback is never called as
    // well.
    if (!close_) {
        close_ = new GlyphButton(glyph, 12, 6, this);
        close_->setObjectName(QStringLiteral("infoBarClose"));
        close_->setAccessibleName(QStringLiteral("Close"));
        connect(close_, &QAbstractButton::clicked, this, [this] {
            if (onClose_) onClose_();
        });
    }
    close_->setGlyph(glyph);
    onClose_ = std::move(onClose);
    // Gives a newly made button its text colour, which otherwise would come only with the next
    // theme change.
    onThemeChanged();
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    close_->show();
    updateGeometry();
}

double InfoBar::closeWidth() const {
    return close_ ? close_->sizeHint().width() + 8 : 0;
}

double InfoBar::linkWidth() const {
    return link_ ? link_->sizeHint().width() + 12 : 0;
}

void InfoBar::setLink(const QString& text, std::function<void()> onTap) {
    // The old link is destroyed at once, so a link's own onTap must not call setLink(). Deleting
    // null on the first call does nothing.
    delete link_;
    link_ = new BarLink(text, std::move(onTap), this);
    link_->setObjectName(QStringLiteral("infoBarLink"));
    link_->show();
    updateGeometry();
}

QSize InfoBar::sizeHint() const {
    const QSizeF text = AppTextStyles::fluentBodyStrong(theme()).measure(joined(title_, content_));
    // The fixed widths are the left margin, the icon, the gap after it and the right margin. The
    // height is the text's, or the icon's 16 if that is more, plus 24: text 20 high gives 44.
    return QSize(qCeil(text.width() + closeWidth() + linkWidth()) + 16 + 16 + 12 + 16,
                 std::max(qCeil(text.height()), 16) + 24);
}

void InfoBar::resizeEvent(QResizeEvent*) {
    if (close_) {
        const QSize size = close_->sizeHint();
        close_->setGeometry(width() - 10 - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    }
    if (link_) {
        const QSize size = link_->sizeHint();
        // In a bar 400 wide with a close button 24 wide, the button covers 366 to 390.
        // closeWidth() is then 32, so the link ends at 352.
        const int right = static_cast<int>(16 + closeWidth());
        link_->setGeometry(width() - right - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    }
}

void InfoBar::onThemeChanged() {
    if (close_) close_->setColor(AppTextStyles::fluentBody(theme()).color);
    Themed<QWidget>::onThemeChanged();
}

void InfoBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto colors = infoBarColors(severity_, isDarkTheme(), theme().accentColor().normal);
    paintBox(painter, QRectF(rect()), 4, colors.background, colors.border, 1);
    paintGlyph(painter, QRectF(16, height() / 2.0 - 8, 16, 16), severityGlyph(severity_), colors.icon);
    const TextStyle strong = AppTextStyles::fluentBodyStrong(theme());
    const double x = 16 + 16 + 12;
    const double right = 16 + closeWidth() + linkWidth();
    // Without content the title may use all the room between the icon and the controls.
    if (!content_) {
        strong.paint(painter, QRectF(x, 0, width() - x - right, height()), title_);
        return;
    }
    const double titleWidth = strong.measure(title_).width();
    strong.paint(painter, QRectF(x, 0, titleWidth + 1, height()), title_);
    AppTextStyles::fluentBody(theme()).paint(
        painter, QRectF(x + titleWidth + 8, 0, width() - x - titleWidth - 8 - right, height()), *content_);
}

}  // namespace tolvo
