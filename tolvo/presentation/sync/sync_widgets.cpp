/*
 * Draws the controls of the sync views: action buttons, change rows, interval chips, text links
 * and the status card with its ring. The small controls paint themselves from the properties they
 * were given and report taps and keys through callbacks, so what a tap does is decided by whoever
 * built them. The status card instead listens to the sync and pending-changes state holders. Each
 * change there runs refresh(), which works out the content once, hands it to the child widgets and
 * leaves the rest in members for paintEvent. Sizes in sizeHint and offsets in paintEvent belong
 * together and have to be changed together.
 */
#include "presentation/sync/sync_widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/paint_helpers.h"
#include "presentation/widgets/selection_controls.h"

namespace tolvo {

namespace {

// Works on its own copy, so the caller's colour keeps its alpha.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

QColor borderColor(bool dark) {
    return dark ? QColor(0x50, 0x50, 0x50) : QColor(0xE1, 0xDF, 0xDD);
}

// A control drawn at the height it asks for: a column shorter than its content (the main view's
// scrolling column) squeezed these to nothing, as nothing below their hint was refused.
void keepHintedHeight(QWidget* control) {
    control->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A text of at most two lines at the width the layout gives it, the second cut with an ellipsis;
// the whole text is its tooltip and its accessible description.
class TwoLineText : public QLabel {
public:
    explicit TwoLineText(QWidget* parent) : QLabel(parent) {
        // A message with angle brackets is shown as written. The line cutting also relies on this,
        // since it counts characters of the plain text.
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Its width is the layout's, never its text's: the lines are cut to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The Ignored policy alone would let the layout shrink the text to nothing.
        setMinimumWidth(40);
    }
    // Keeps the full text apart from what the label shows, because the shown lines are cut and
    // could not be widened again after a resize.
    void setWholeText(const QString& text) {
        whole_ = text;
        setToolTip(text);
        setAccessibleDescription(text);
        reflow();
    }
    QString wholeText() const { return whole_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        reflow();
    }
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        // Another font breaks the lines at other places though the width is the same.
        if (event->type() == QEvent::FontChange) reflow();
    }

private:
    // Breaks the whole text again at the current width. Before the first layout, when the width
    // may still be 0, the text goes in uncut; an empty text clears the label.
    void reflow() {
        const int width = contentsRect().width();
        QString shown = whole_;
        if (width > 0 && !whole_.isEmpty()) {
            const QFontMetrics metrics(font());
            QTextLayout layout(whole_, font());
            layout.beginLayout();
            QStringList lines;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The line has no length until its width is set, so this comes before textLength()
                // is read.
                line.setLineWidth(width);
                if (lines.size() == 1) {
                    // The second line takes the rest, cut to the width.
                    lines << metrics.elidedText(whole_.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
                    break;
                }
                lines << whole_.mid(line.textStart(), line.textLength()).trimmed();
            }
            layout.endLayout();
            shown = lines.join(QLatin1Char('\n'));
        }
        // Setting a label's text can ask for a new layout, and that can resize the label and lead
        // back here. Skipping equal text ends that circle.
        if (shown != text()) QLabel::setText(shown);
    }

    QString whole_;
};

}  // namespace

QColor toneColor(StatusTone tone, const EnhancedThemeManager& theme) {
    const bool dark = theme.isDark();
    switch (tone) {
        case StatusTone::neutral:
            return dark ? QColor(0x9D, 0x9D, 0x9D) : QColor(0x5C, 0x5C, 0x5C);
        case StatusTone::error:
            return dark ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xD1, 0x34, 0x38);
        case StatusTone::accent:
            return theme.accentColor().normal;
        case StatusTone::success:
            return dark ? QColor(0x54, 0xB0, 0x54) : QColor(0x0F, 0x7B, 0x0F);
        case StatusTone::caution:
            return dark ? QColor(0xFC, 0xE1, 0x00) : QColor(0x9D, 0x5D, 0x00);
    }
    // Reached only by a value outside the enum, as the switch covers all five tones.
    return Qt::gray;
}

// ---- compact action button ----

CompactActionButton::CompactActionButton(Props props, QWidget* parent)
    : PointerControl(parent), props_(std::move(props)) {
    // The body works on props_, because props has been moved from by now.
    keepHintedHeight(this);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(props_.label);
    setEnabledAction(props_.enabled);
}

void CompactActionButton::setEnabledAction(bool enabled) {
    // Stored first, since the cursor and hover below depend on the new answer of
    // isActionEnabled(). The widget itself is not disabled in Qt's sense and still receives
    // events, which is why tapped() and keyPressEvent() ask again.
    props_.enabled = enabled;
    setCursor(isActionEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A button switched off under the pointer would otherwise keep its hover fill.
    if (!isActionEnabled()) clearHover();
    update();
}

QSize CompactActionButton::sizeHint() const {
    const auto style = AppTextStyles::fluentCaption(theme());
    // Icon 16, gap 4 and a margin of 10 on both sides: a label 50 wide asks for 90. paintEvent
    // starts the text at 30, which is 10 + 16 + 4.
    return {QFontMetrics(style.font()).horizontalAdvance(props_.label) + 16 + 4 + 20, 28};
}

void CompactActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Opacity applies to what is drawn after it, so it is set before the box to dim fill, border,
    // icon and label alike.
    if (!isActionEnabled()) p.setOpacity(0.4);
    const bool dark = isDarkTheme();
    const QColor red = toneColor(StatusTone::error, theme());
    const QColor ink = props_.destructive ? red : (dark ? QColor(0xE0, 0xE0, 0xE0) : QColor(0x32, 0x31, 0x30));
    const QColor fill = isHovered() ? (props_.destructive ? withAlpha(red, 0.12) : withAlpha(ink, 0.08))
                                    : (props_.destructive ? withAlpha(red, 0.05) : QColor(Qt::transparent));
    paintBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, fill,
             props_.destructive ? withAlpha(red, 0.4) : borderColor(dark), 1);
    const QRectF icon(10, (height() - 16) / 2.0, 16, 16);
    // A glyph wins over an image. With neither, the label still starts at 30, so labels of stacked
    // buttons line up.
    if (props_.glyph)
        paintGlyph(p, icon, *props_.glyph, props_.destructive ? red : withAlpha(ink, 0.8));
    else if (!props_.image.isEmpty())
        p.drawPixmap(icon.topLeft(), imagePixmap(props_.image, 16, Qt::gray, devicePixelRatioF()));
    const auto style = AppTextStyles::fluentCaption(theme());
    p.setFont(style.font());
    p.setPen(ink);
    p.drawText(QRectF(30, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft, props_.label);
}

void CompactActionButton::tapped(QMouseEvent*) {
    if (isActionEnabled()) props_.onTap();
}

void CompactActionButton::keyPressEvent(QKeyEvent* event) {
    // Space, Return and Enter act like a tap. Other keys, and these while the action is off, go to
    // the base class. A handled key stays accepted, so it does not travel on to the parent widget.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        isActionEnabled())
        return props_.onTap();
    PointerControl::keyPressEvent(event);
}

// ---- pending change row ----

QString PendingChangeRow::operationText(const std::string& operation) {
    // An operation not known here is shown by its raw name; operationVariant gives it the neutral
    // look. A new operation needs an entry in both.
    if (operation == "create") return QStringLiteral("New");
    if (operation == "update") return QStringLiteral("Modified");
    if (operation == "delete") return QStringLiteral("Deleted");
    return QString::fromStdString(operation);
}

namespace {

StatusPillVariant operationVariant(const std::string& operation) {
    if (operation == "create") return StatusPillVariant::success;
    if (operation == "update") return StatusPillVariant::info;
    if (operation == "delete") return StatusPillVariant::error;
    return StatusPillVariant::neutral;
}

// The 24-wide badge of an item that shows no method.
class KindBadge : public Themed<QWidget> {
public:
    // Only the kind is kept; glyph and colour are chosen while painting, so a repaint after a
    // theme change picks up the new tones.
    explicit KindBadge(const std::string& kind, QWidget* parent) : Themed<QWidget>(parent), kind_(kind) {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Document and grey stand for any kind not named below, which includes a request that came
        // without a method.
        char32_t code = glyph::kDocument;
        QColor tone = isDarkTheme() ? QColor(0x9D, 0x9D, 0x9D) : QColor(0x6E, 0x6E, 0x6E);
        const QColor blue(0x00, 0x78, 0xD4);
        const QColor green = toneColor(StatusTone::success, theme());
        if (kind_ == "collection" || kind_ == "folder") {
            code = glyph::kFolder;
            tone = blue;
        } else if (kind_ == "environment") {
            code = glyph::kGlobe;
            tone = green;
        } else if (kind_ == "variable") {
            code = glyph::kLock;
            tone = green;
        }
        paintBox(p, QRectF(rect()), 4, withAlpha(tone, 0.12), Qt::transparent, 0);
        paintGlyph(p, QRectF(4, 4, 16, 16), code, tone);
    }

private:
    std::string kind_;
};

}  // namespace

// Builds the row from left to right: checkbox in selection mode, badge, name, operation pill and,
// if discarding is offered, its button. The item's id goes into the object names, so the parts of
// one row can be told from those of another.
PendingChangeRow::PendingChangeRow(Props props, QWidget* parent) : PointerControl(parent), props_(std::move(props)) {
    // Refers to the stored item; the one in the parameter has been moved away.
    const auto& item = props_.item;
    const auto id = QString::number(item.id);
    setObjectName(QStringLiteral("pendingChangeRow_") + id);
    setAccessibleName(QString::fromStdString(item.name));
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(36);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    if (props_.selectionMode) {
        CheckboxProps box;
        box.value = props_.selected;
        box.size = CheckboxSize::small;
        // The new checkbox value is ignored, because the callback flips the selection and takes no
        // value. Without a callback the box reports nothing.
        if (props_.onToggle) box.onChanged = [toggle = props_.onToggle](bool) { toggle(); };
        checkbox_ = named(new CheckboxWidget(box, this), QStringLiteral("selectChange_") + id,
                          QStringLiteral("Select ") + QString::fromStdString(item.name));
        row->addWidget(checkbox_);
    }
    // Both conditions are needed: the method is optional and is read through the pointer-like
    // access below.
    if (item.kind == "request" && item.method)
        badge_ =
            new MethodLabel(QString::fromStdString(*item.method).toUpper(), isDarkTheme(), 0, Qt::AlignCenter, this);
    else
        badge_ = new KindBadge(item.kind, this);
    row->addWidget(badge_);
    name_ = new TextLabel(QString::fromStdString(item.name), this);
    // The stretch gives the name all spare width and keeps the pill at the right edge.
    row->addWidget(name_, 1);
    pill_ = new StatusPill(operationText(item.operation), operationVariant(item.operation), std::nullopt, false, this);
    row->addWidget(pill_);
    if (props_.onDiscard) {
        discard_ = named(new GlyphButton(glyph::kClose, 12, 4, this), QStringLiteral("discardChange_") + id,
                         QStringLiteral("Discard change"));
        discard_->setToolTip(QStringLiteral("Discard change"));
        // Hidden until hoverChanged() shows it. A hidden widget takes no room in the layout, so
        // the name gets narrower while the row is hovered.
        discard_->setVisible(false);
        connect(discard_, &QAbstractButton::clicked, this, [discard = props_.onDiscard] { discard(); });
        row->addWidget(discard_);
    }
    if (props_.selectionMode && props_.onToggle) setCursor(Qt::PointingHandCursor);
    // Comes last, as it uses name_ without a check and colours discard_ only if it has been
    // created.
    restyle();
}

// Sets the colours that child widgets store. They do not follow the theme through this row's
// paintEvent, so onThemeChanged() runs this again.
void PendingChangeRow::restyle() {
    name_->setStyle(AppTextStyles::fluentBody(theme()));
    if (discard_) discard_->setColor(isDarkTheme() ? QColor(0xC8, 0xC8, 0xC8) : QColor(0x60, 0x5E, 0x5C));
}

void PendingChangeRow::onThemeChanged() {
    restyle();
    PointerControl::onThemeChanged();
}

void PendingChangeRow::hoverChanged() {
    // The button exists only on rows built with onDiscard.
    if (discard_) discard_->setVisible(isHovered());
    update();
}

void PendingChangeRow::tapped(QMouseEvent*) {
    if (props_.onToggle) props_.onToggle();
}

void PendingChangeRow::paintEvent(QPaintEvent*) {
    // Without hover nothing is painted, and the background behind the row shows through.
    if (!isHovered()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBox(p, QRectF(rect()), 4, AppColors::getHoverColorTransparent(isDarkTheme()), Qt::transparent, 0);
}

// ---- chips and text actions ----

ChipButton::ChipButton(QString label, bool selected, std::function<void()> onTap, QWidget* parent)
    : PointerControl(parent), label_(std::move(label)), selected_(selected), onTap_(std::move(onTap)) {
    keepHintedHeight(this);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label_);
}

QSize ChipButton::sizeHint() const {
    // 12 on each side of the centred label. The height of 26 is twice the corner radius of 13 used
    // in paintEvent, which makes the ends round; change one with the other.
    return {QFontMetrics(AppTextStyles::fluentCaption(theme()).font()).horizontalAdvance(label_) + 24, 26};
}

void ChipButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    const QColor accent = theme().accentColor().normal;
    // Selection goes before hover, so the chosen chip looks the same with the pointer on it.
    QColor fill =
        selected_ ? accent : (isHovered() ? AppColors::getHoverColorTransparent(dark) : QColor(Qt::transparent));
    paintBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, fill, selected_ ? accent : borderColor(dark), 1);
    auto style = AppTextStyles::fluentCaption(theme());
    p.setFont(style.font());
    p.setPen(selected_ ? QColor(Qt::white) : style.color);
    p.drawText(rect(), Qt::AlignCenter, label_);
    if (hasFocus()) {
        // Where the keys are: a ring inside the pill, white on the chosen chip's accent.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(selected_ ? QColor(Qt::white) : accent, 1.5));
        // The radius is the chip's 13 less the inset of 2.5, so the ring follows the outline.
        p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 10.5, 10.5);
    }
}

void ChipButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return onTap_();
    PointerControl::keyPressEvent(event);
}

TextAction::TextAction(QString text, std::function<void()> onTap, QWidget* parent)
    : PointerControl(parent), text_(std::move(text)), onTap_(std::move(onTap)) {
    keepHintedHeight(this);
    setAccessibleName(text_);
    setCursor(Qt::PointingHandCursor);
}

// Changes text and state together, for a link whose wording depends on what it would do next.
void TextAction::setAction(QString text, bool enabled) {
    text_ = std::move(text);
    enabled_ = enabled;
    setAccessibleName(text_);
    setCursor(enabled_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!enabled_) clearHover();
    // The hint depends on the text. A repaint alone would draw a longer text into the old width
    // and cut it.
    updateGeometry();
    update();
}

QSize TextAction::sizeHint() const {
    // Room for the 12 wide glyph and the gap of 3 before it in paintEvent, with a little to spare.
    const int glyphWidth = trailing_ ? 16 : 0;
    return {QFontMetrics(AppTextStyles::fluentCaption(theme()).font()).horizontalAdvance(text_) + glyphWidth + 4, 22};
}

void TextAction::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto accent = theme().accentColor();
    // The disabled grey is tested first, so hover cannot bring the accent colour back.
    QColor color = !enabled_ ? QColor(Qt::gray) : (isHovered() ? accent.lighter : accent.normal);
    if (!enabled_) p.setOpacity(0.4);
    const auto style = AppTextStyles::fluentCaption(theme());
    p.setFont(style.font());
    p.setPen(color);
    const int textWidth = QFontMetrics(style.font()).horizontalAdvance(text_);
    p.drawText(QRectF(0, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
    if (trailing_) paintGlyph(p, QRectF(textWidth + 3, (height() - 12) / 2.0, 12, 12), *trailing_, color);
}

// ---- status ring ----

StatusRing::StatusRing(QWidget* parent) : Themed<QWidget>(parent) {
    setFixedSize(48, 48);
    // One full turn per second, repeated without end until stop(): after 250 ms the value is 90
    // degrees. Each new value only asks for a repaint, and paintEvent reads the angle.
    spin_.setStartValue(0);
    spin_.setEndValue(360);
    spin_.setDuration(1000);
    spin_.setLoopCount(-1);
    connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void StatusRing::setContent(char32_t icon, QColor color, bool spinning) {
    icon_ = icon;
    color_ = std::move(color);
    spinning_ = spinning;
    if (spinning_)
        spin_.start();
    else
        spin_.stop();
    update();
}

void StatusRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 3 wide pen falls outside the ellipse, so the inset of 1.5 keeps the stroke
    // within the widget.
    const QRectF outer = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (spinning_) {
        paintProgressRing(p, outer, color_, 3, spin_.currentValue().toInt());
    } else {
        p.setPen(QPen(color_, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(outer);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(color_, 0.1));
        // The tinted disc starts at 4 while the stroke ends at 3, which leaves a gap of 1 between
        // them.
        p.drawEllipse(QRectF(4, 4, 40, 40));
    }
    paintGlyph(p, QRectF(14, 14, 20, 20), icon_, color_);
}

// ---- status card ----

SyncStatusCard::SyncStatusCard(SyncBloc& sync, PendingChangesBloc* pending, const Clock& clock, QWidget* parent)
    : Themed<QWidget>(parent), sync_(sync), pending_(pending), clock_(clock) {
    setObjectName(QStringLiteral("syncStatusCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    ring_ = new StatusRing(this);
    row->addWidget(ring_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = named(new TextLabel({}, this), QStringLiteral("syncStatusTitle"), {});
    auto* detail = new TwoLineText(this);
    detail->setObjectName(QStringLiteral("syncStatusDetail"));
    detail_ = detail;
    texts->addWidget(title_);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    retry_ = named(new CompactActionButton({QStringLiteral("Retry"),
                                            glyph::kSync,
                                            {},
                                            [this] {
                                                // The clear goes in before the new request. The
                                                // button does not touch the card itself: its look
                                                // changes when the bloc reports a new state and
                                                // refresh() runs.
                                                sync_.add(ClearSyncError{});
                                                sync_.add(SyncRequested{true, std::nullopt, true, false});
                                            }},
                                           this),
                   QStringLiteral("syncRetryButton"), QStringLiteral("Retry"));
    row->addWidget(retry_, 0, Qt::AlignVCenter);
    // A box around glyph and label, so that one call hides or shows both.
    lastSyncBox_ = new QWidget(this);
    auto* badge = new QHBoxLayout(lastSyncBox_);
    badge->setContentsMargins(0, 0, 0, 0);
    badge->setSpacing(4);
    badge->addWidget(new GlyphView(glyph::kHistory, 12, lastSyncBox_));
    lastSync_ = named(new TextLabel({}, lastSyncBox_), QStringLiteral("lastSyncBadge"), {});
    badge->addWidget(lastSync_);
    row->addWidget(lastSyncBox_, 0, Qt::AlignVCenter);
    column->addLayout(row);
    // An empty widget that only reserves the place of the progress bar. The card's own paintEvent
    // draws the bar at this geometry, so the animation below repaints the card and not this
    // widget.
    bar_ = new QWidget(this);
    bar_->setFixedHeight(3);
    column->addWidget(bar_);
    indeterminate_.setStartValue(0.0);
    indeterminate_.setEndValue(1.0);
    indeterminate_.setDuration(1200);
    indeterminate_.setLoopCount(-1);
    connect(&indeterminate_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // With this as the context object, Qt drops the connection when the card is destroyed.
    connect(&sync_, &BlocBase::changed, this, [this] { refresh(); });
    if (pending_) connect(pending_, &BlocBase::changed, this, [this] { refresh(); });
    // Fills the card for the first time. It has to follow all the construction above, because
    // refresh() uses each child without a null check.
    refresh();
}

// Brings the whole card in line with the current state. It reads everything afresh and does not
// rely on which signal called it, so running it twice does no harm.
void SyncStatusCard::refresh() {
    const auto& state = sync_.state();
    const auto pendingCount = pending_ ? pending_->state().items.size() : 0;
    content_ = statusCardContent(state, pendingCount);
    const QColor color = toneColor(content_.tone, theme());
    ring_->setContent(content_.icon, color, content_.spinning);
    title_->setText(content_.title);
    title_->setAccessibleName(content_.title);
    auto titleStyle = AppTextStyles::fluentSubtitle(theme());
    // Only a failure colours the title; other tones show in the ring alone.
    if (content_.tone == StatusTone::error) titleStyle = titleStyle.withColor(color);
    title_->setStyle(titleStyle);
    // The cast holds because the constructor puts a TwoLineText here. setWholeText() has to be
    // used instead of setText(), or the next resize would bring back the earlier text.
    auto* detail = static_cast<TwoLineText*>(detail_);
    restyleLabel(detail, AppTextStyles::fluentCaption(theme()));
    detail->setWholeText(content_.detail);
    const bool failed = std::holds_alternative<SyncError>(state);
    retry_->setVisible(failed);
    const auto& last = syncBase(state).lastSyncTime;
    // Retry and the last-sync age stand at the same end of the row and are never shown together.
    lastSyncBox_->setVisible(!failed && last.has_value());
    // The age is worked out at this moment and does not move on until the next refresh.
    if (last) lastSync_->setText(lastSyncAge(*last, clock_.now()));
    lastSync_->setStyle(AppTextStyles::fluentCaption(theme()));
    // Cleared first, so a share from an earlier state cannot carry over into a run without a
    // total.
    progress_.reset();
    const auto* running = std::get_if<SyncInProgress>(&state);
    bar_->setVisible(running != nullptr);
    // 3 of 12 items give 0.25, and a missing current item counts as 0. A total of 0 is left out,
    // which avoids dividing by it and leaves the moving bar instead.
    if (running && running->totalItems && *running->totalItems >= 1)
        progress_ = static_cast<double>(running->currentItem.value_or(0)) / static_cast<double>(*running->totalItems);
    // The moving piece is animated only while a run has no known share. In other states it is
    // stopped, so the card is not repainted for nothing.
    if (running && !progress_)
        indeterminate_.start();
    else
        indeterminate_.stop();
    update();
}

void SyncStatusCard::onThemeChanged() {
    // The ring and labels hold colours taken from the old theme, so a repaint alone would not
    // change them.
    refresh();
    Themed<QWidget>::onThemeChanged();
}

void SyncStatusCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    const bool failed = content_.tone == StatusTone::error;
    const QColor border = failed ? withAlpha(toneColor(StatusTone::error, theme()), 0.3) : borderColor(dark);
    // The inset is half the border width of 0.5, so the line lies within the widget.
    paintBox(p, QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, dark ? QColor(0x2D, 0x2D, 0x2D) : Qt::white,
             border, 0.5);
    if (!bar_->isVisible()) return;
    const QRectF track(bar_->geometry());
    paintBox(p, track, 2, borderColor(dark), Qt::transparent, 0);
    const QColor accent = theme().accentColor().normal;
    if (progress_) {
        // The clamp keeps the fill inside the track when the current item runs past the total.
        paintBox(p, QRectF(track.left(), track.top(), track.width() * std::clamp(*progress_, 0.0, 1.0), track.height()),
                 2, accent, Qt::transparent, 0);
    } else {
        const double t = indeterminate_.currentValue().toDouble();
        const double w = track.width() * 0.3;
        // The piece enters from beyond the left end and leaves past the right. On a track 200 wide
        // it is 60 wide: x goes from -60 through 70 at half time to 200. Cut to the track, it is
        // empty at both ends, so the jump back to the start is not seen.
        const double x = track.left() + (track.width() + w) * t - w;
        const QRectF piece = QRectF(x, track.top(), w, track.height()).intersected(track);
        paintBox(p, piece, 2, accent, Qt::transparent, 0);
    }
}

}  // namespace tolvo
