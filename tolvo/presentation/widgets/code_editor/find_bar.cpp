/*
 * Builds the find bar's widgets and ties them to a FindState in a loop: a click or an edit calls
 * the state, the state emits changed, and render() copies the result back into the widgets. No
 * handler updates a widget directly. The editor kind adds the replace toggle, the whole word
 * option and the replace row; for the other kind those pointers stay null, so shared code checks
 * them. An event filter on the text fields turns Escape into closing the state.
 */
#include "presentation/widgets/code_editor/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"

namespace tolvo {
namespace {

constexpr int kFieldWidth = 200;
constexpr int kCounterWidth = 60;

// The name becomes the object name, while the tooltip is also what a screen reader announces.
GlyphButton* iconButton(char32_t glyph, const QString& tooltip, const char* name, QWidget* parent) {
    auto* b = new GlyphButton(glyph, 14, 5, parent);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLineEdit* field(const QString& placeholder, const char* name, QWidget* parent) {
    auto* f = new QLineEdit(parent);
    f->setPlaceholderText(placeholder);
    f->setFixedWidth(kFieldWidth);
    f->setObjectName(QString::fromLatin1(name));
    f->setAccessibleName(placeholder);
    f->setClearButtonEnabled(false);
    return f;
}

}  // namespace

// A click does not switch the option by itself: it only emits clicked, and the look changes when
// the owner calls setOn().
FindOptionButton::FindOptionButton(const QString& label, const QString& tooltip, QWidget* parent)
    : Themed<QAbstractButton>(parent), label_(label) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    // Tab can reach the option, but a click does not take the focus, so typing goes on in the find
    // field.
    setFocusPolicy(Qt::TabFocus);
}

void FindOptionButton::setOn(bool on) {
    on_ = on;
    update();
}

void FindOptionButton::setAccent(const QColor& accent) {
    accent_ = accent;
    update();
}

QColor FindOptionButton::labelColor() const {
    return on_ ? accent_ : pick(isDarkTheme(), 0xFF9D9D9D, 0xFF6A6A6A);
}

QColor FindOptionButton::fillColor() const {
    return on_ ? withOpacity(accent_, 0.2) : QColor(Qt::transparent);
}

QSize FindOptionButton::sizeHint() const {
    return {26, 24};
}

void FindOptionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the 1 pixel border on whole pixels, which keeps it sharp and
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (on_) {
        p.setPen(QPen(accent_, 1));
        p.setBrush(fillColor());
        p.drawRoundedRect(r, 4, 4);
    }
    TextStyle style = AppTextStyles::fluentCaption(theme(), labelColor()).withWeight(600);
    style.paint(p, QRectF(rect()), label_, Qt::AlignCenter, false);
}

// The state is held by reference and must outlive the bar. The widgets are created in visual
// order, and all of them exist before the first render().
FindBar::FindBar(FindState& state, Kind kind, QWidget* parent) : Themed<QWidget>(parent), state_(state), kind_(kind) {
    setObjectName(QStringLiteral("findBar"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(4);

    auto* findRow = new QHBoxLayout;
    findRow->setSpacing(2);
    const bool editor = kind_ == Kind::editor;
    if (editor) {
        toggle_ = iconButton(glyph::kChevronRight, QStringLiteral("Show replace"), "findReplaceToggle", this);
        findRow->addWidget(toggle_);
        connect(toggle_, &QAbstractButton::clicked, this, [this] { state_.toggleReplaceMode(); });
    }
    find_ = field(QStringLiteral("Find"), "findField", this);
    findRow->addWidget(find_);
    counter_ = new TextLabel({}, this);
    counter_->setObjectName(QStringLiteral("findCounter"));
    counter_->setAlignment(Qt::AlignCenter);
    // A fixed width keeps the buttons from shifting as the counter goes from, say, "1/9" to
    // "10/120".
    counter_->setFixedWidth(kCounterWidth);
    findRow->addWidget(counter_);
    previous_ = iconButton(glyph::kChevronUp,
                           editor ? QStringLiteral("Previous match (Shift+Enter)") : QStringLiteral("Previous match"),
                           "findPrevious", this);
    next_ = iconButton(glyph::kChevronDown,
                       editor ? QStringLiteral("Next match (Enter)") : QStringLiteral("Next match"), "findNext", this);
    findRow->addWidget(previous_);
    findRow->addWidget(next_);
    case_ = new FindOptionButton(QStringLiteral("Aa"), QStringLiteral("Match case"), this);
    case_->setObjectName(QStringLiteral("findMatchCase"));
    findRow->addWidget(case_);
    if (editor) {
        word_ = new FindOptionButton(QStringLiteral("W"), QStringLiteral("Match whole word"), this);
        word_->setObjectName(QStringLiteral("findWholeWord"));
        findRow->addWidget(word_);
    }
    regex_ = new FindOptionButton(QStringLiteral(".*"), QStringLiteral("Use regular expression"), this);
    regex_->setObjectName(QStringLiteral("findRegex"));
    findRow->addWidget(regex_);
    close_ = iconButton(glyph::kClose, QStringLiteral("Close (Escape)"), "findClose", this);
    findRow->addWidget(close_);
    column->addLayout(findRow);

    if (editor) {
        replaceRow_ = new QWidget(this);
        auto* row = new QHBoxLayout(replaceRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        // Indents the row by the toggle's width and the gap after it, so the Replace field starts
        // below the Find field.
        row->addSpacing(toggle_->sizeHint().width() + findRow->spacing());
        replace_ = field(QStringLiteral("Replace"), "replaceField", replaceRow_);
        row->addWidget(replace_);
        replaceOne_ = iconButton(glyph::kReplace, QStringLiteral("Replace (Enter)"), "replaceOne", replaceRow_);
        replaceAll_ = iconButton(glyph::kReplaceAll, QStringLiteral("Replace all"), "replaceAll", replaceRow_);
        row->addWidget(replaceOne_);
        row->addWidget(replaceAll_);
        row->addStretch(1);
        column->addWidget(replaceRow_);
        connect(replace_, &QLineEdit::textEdited, this, [this](const QString& t) { state_.setReplacement(t); });
        connect(replace_, &QLineEdit::returnPressed, this, [this] { state_.replaceCurrent(); });
        connect(replaceOne_, &QAbstractButton::clicked, this, [this] { state_.replaceCurrent(); });
        connect(replaceAll_, &QAbstractButton::clicked, this, [this] { state_.replaceAll(); });
        connect(word_, &QAbstractButton::clicked, this, [this] { state_.toggleWholeWord(); });
        replace_->installEventFilter(this);
    }
    // textEdited fires for the user's typing but not for setText(), so render() can write the
    // query back without starting another search.
    connect(find_, &QLineEdit::textEdited, this, [this](const QString& t) { state_.setQuery(t); });
    connect(find_, &QLineEdit::returnPressed, this, [this] { state_.next(); });
    connect(previous_, &QAbstractButton::clicked, this, [this] { state_.previous(); });
    connect(next_, &QAbstractButton::clicked, this, [this] { state_.next(); });
    connect(case_, &QAbstractButton::clicked, this, [this] { state_.toggleCaseSensitive(); });
    connect(regex_, &QAbstractButton::clicked, this, [this] { state_.toggleRegex(); });
    connect(close_, &QAbstractButton::clicked, this, [this] { state_.close(); });
    // Every visible change arrives through this signal, including a count that finishes later.
    connect(&state_, &FindState::changed, this, [this] { render(); });
    find_->installEventFilter(this);
    // Takes over whatever the state already holds; the bar stays hidden if the search is not
    // active.
    render();
}

// Both the option buttons and the focused field's border use this colour.
QColor FindBar::accent() const {
    if (kind_ == Kind::responseView) return isDarkTheme() ? argb(0xFF3794FF) : argb(0xFF0969DA);
    return theme().accentColor().normal;
}

// QRect::right() is left plus width minus 1, hence the + 1. In an area 800 wide from 0, a bar 300
// wide goes to 799 - 16 - 300 + 1 = 484 and ends at 784, 16 pixels short of the edge. raise() puts
// it above its siblings.
void FindBar::placeIn(const QRect& area) {
    adjustSize();
    const QSize s = sizeHint();
    setGeometry(area.right() - 16 - s.width() + 1, area.top() + 8, s.width(), s.height());
    raise();
}

// Selecting the old query lets the next keystroke replace it.
void FindBar::focusFind() {
    find_->setFocus(Qt::ShortcutFocusReason);
    find_->selectAll();
}

void FindBar::render() {
    setVisible(state_.isActive());
    // Written only when different, because setText() moves the cursor to the end and would disturb
    // someone typing in the middle of the query.
    if (find_->text() != state_.query()) find_->setText(state_.query());
    const bool dark = isDarkTheme();
    const QColor icon = pick(dark, 0xFFCCCCCC, 0xFF424242);
    counter_->setStyle(AppTextStyles::fluentCaption(theme(), pick(dark, 0xFF9D9D9D, 0xFF6A6A6A)));
    counter_->setText(state_.counterText());
    // The toggle and the two replace buttons are null outside the editor kind.
    for (GlyphButton* b : {toggle_, previous_, next_, close_, replaceOne_, replaceAll_})
        if (b) b->setColor(icon);
    for (FindOptionButton* o : {case_, word_, regex_})
        if (o) o->setAccent(accent());
    case_->setOn(state_.caseSensitive());
    if (word_) word_->setOn(state_.wholeWord());
    regex_->setOn(state_.regex());
    if (toggle_) {
        const QString tip = state_.replaceMode() ? QStringLiteral("Hide replace") : QStringLiteral("Show replace");
        toggle_->setGlyph(state_.replaceMode() ? glyph::kChevronDown : glyph::kChevronRight);
        toggle_->setToolTip(tip);
        toggle_->setAccessibleName(tip);
    }
    if (replaceRow_) {
        replaceRow_->setVisible(state_.replaceMode());
        // The same guard as for the find field; replace_ exists whenever replaceRow_ does.
        if (replace_->text() != state_.replacement()) replace_->setText(state_.replacement());
    }
    const QString fieldStyle =
        dark ? QStringLiteral(
                   "QLineEdit{background:#2D2D2D;color:#E0E0E0;border:1px solid #505050;border-radius:4px;"
                   "padding:2px 6px;}QLineEdit:focus{border-color:%1;}")
             : QStringLiteral(
                   "QLineEdit{background:#FFFFFF;color:#1A1A1A;border:1px solid #C8C8C8;border-radius:4px;"
                   "padding:2px 6px;}QLineEdit:focus{border-color:%1;}");
    // QColor::name() yields #RRGGBB without alpha, a form the style sheet accepts for %1.
    const QString styled = fieldStyle.arg(accent().name());
    find_->setStyleSheet(styled);
    if (replace_) replace_->setStyleSheet(styled);
    // Runs after the replace row was shown or hidden, since that changes the size hint. resize()
    // keeps the top-left corner; the position itself is set by placeIn().
    if (parentWidget() && state_.isActive()) {
        adjustSize();
        if (parentWidget()) resize(sizeHint());
    }
    update();
}

void FindBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    // The deeper inset at the bottom makes room for the shadow: the panel ends 2 pixels above the
    // edge and its shadow, moved down 1.5, ends 0.5 above it.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, dark ? 90 : 40));
    p.drawRoundedRect(r.translated(0, 1.5), 6, 6);
    p.setBrush(pick(dark, 0xFF252526, 0xFFF3F3F3));
    p.setPen(QPen(pick(dark, 0xFF454545, 0xFFD4D4D4), 1));
    p.drawRoundedRect(r, 6, 6);
}

// Sees the fields' key presses before the fields do. Returning true consumes Escape; other keys go
// on to the field, whose returnPressed signal handles Enter.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            state_.close();
            return true;
        }
    }
    return Themed<QWidget>::eventFilter(watched, event);
}

void FindBar::onThemeChanged() {
    // The icon colours, the counter's style and the fields' style sheets are all built from the
    // theme in render().
    render();
}

}  // namespace tolvo
