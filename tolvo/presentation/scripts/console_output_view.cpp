/*
 * Shows console entries on one of three pages: nothing logged, nothing left by the level filter,
 * or the lines as read-only text. The entries, the filter and the wrap flag drive the view: a
 * setter changes one of them, then calls render(), which picks the page and rewrites the text, or
 * just renderHeader(), which brings the header's controls in step. The wide header and the
 * overflow menu lead to the same setters, so both forms act alike. Colours are fixed when text is
 * written, so a theme change renders everything again.
 */
#include "presentation/scripts/console_output_view.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/field_controls_css.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"

namespace tolvo {
namespace {

constexpr char32_t kConsoleGlyph = 0xE756;
constexpr char32_t kFilterGlyph = 0xE71C;
// Lies beyond 0xFFFF and so does not fit one UTF-16 unit, which is why the glyphs are char32_t.
constexpr char32_t kWrapGlyph = 0xF0002;

// The size is passed on because a string_view need not end in a null character.
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QColor normalText(bool dark) {
    // Colour pairs here give the dark theme's value first, as 0xAARRGGBB: light grey text for
    // dark, near black for light.
    return pick(dark, 0xFFE0E0E0, 0xFF1A1A1A);
}
QColor mutedText(bool dark) {
    return pick(dark, 0xFF9D9D9D, 0xFF6A6A6A);
}
QColor errorColor(bool dark) {
    return pick(dark, 0xFFFF6B6B, 0xFFD13438);
}
QColor successColor(bool dark) {
    return pick(dark, 0xFF54B054, 0xFF0F7B0F);
}

QColor levelColor(ConsoleLevel level, bool dark) {
    switch (level) {
        case ConsoleLevel::info:
            return pick(dark, 0xFF4FC3F7, 0xFF0063B1);
        case ConsoleLevel::warn:
            return pick(dark, 0xFFFFB74D, 0xFF9D5D00);
        case ConsoleLevel::error:
            return errorColor(dark);
        case ConsoleLevel::debug:
            return mutedText(dark);
        case ConsoleLevel::log:
            break;
    }
    return normalText(dark);
}

QColor sourceColor(ConsoleSource source, bool dark) {
    switch (source) {
        case ConsoleSource::collectionPre:
        case ConsoleSource::collectionPost:
            // The pre and post scripts of one scope share a colour; only the scope is told apart
            // by it.
            return pick(dark, 0xFF64B5F6, 0xFF1565C0);
        case ConsoleSource::folderPre:
        case ConsoleSource::folderPost:
            return pick(dark, 0xFF81C784, 0xFF2E7D32);
        case ConsoleSource::requestPre:
        case ConsoleSource::requestPost:
            return pick(dark, 0xFFCE93D8, 0xFF7B1FA2);
        case ConsoleSource::unknown:
            break;
    }
    return normalText(dark);
}

QTextCharFormat format(const QColor& color, int pixelSize = 12, int weight = 400) {
    QTextCharFormat f;
    QFont font(QStringLiteral("Consolas"));
    // Where Consolas is missing, the hint asks for another fixed-width font, which the padded
    // level column needs to line up.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    // Weights are on Qt 6's scale, where 400 is normal and 600 is demi-bold.
    font.setWeight(static_cast<QFont::Weight>(weight));
    f.setFont(font);
    f.setForeground(color);
    return f;
}

// The one list behind both the combo box and the overflow menu. A combo box index is an index into
// it, so the box must be filled in this order and nullopt ("All") is index 0.
const std::vector<std::optional<ConsoleLevel>>& filterChoices() {
    static const std::vector<std::optional<ConsoleLevel>> choices{
        std::nullopt,       ConsoleLevel::log,   ConsoleLevel::info,
        ConsoleLevel::warn, ConsoleLevel::error, ConsoleLevel::debug,
    };
    return choices;
}

QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    // The name is shared by both dividers, and the style sheet in onThemeChanged colours them
    // through it.
    line->setObjectName(QStringLiteral("consoleDivider"));
    line->setFixedSize(1, 16);
    return line;
}

}  // namespace

// Local time of day without date or milliseconds: an entry at 13:05:09.870 local time reads
// 13:05:09.
QString consoleTimeText(const ConsoleEntry& entry) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(entry.timestamp.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

// The clipboard form has time, level and message. Unlike the view it leaves out the source and
// does not pad the level. Lines are joined without a trailing break, and no entries give an empty
// string.
QString consoleCopyText(const std::vector<ConsoleEntry>& entries) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(entries.size()));
    for (const auto& e : entries)
        lines << QStringLiteral("[") + consoleTimeText(e) + QStringLiteral("] [") + q(consoleLevelLabel(e.level)) +
                     QStringLiteral("] ") + QString::fromStdString(e.message);
    return lines.join(u'\n');
}

void writeConsoleLines(QPlainTextEdit& target, const std::vector<ConsoleEntry>& entries, bool dark,
                       ConsoleLineStyle style) {
    target.clear();
    QTextCursor cursor(target.document());
    // Groups the insertions into one edit, so the document is laid out once at endEditBlock and
    // not after each piece.
    cursor.beginEditBlock();
    const auto time = format(mutedText(dark));
    const auto plain = format(normalText(dark));
    const auto failed = format(errorColor(dark));
    bool first = true;
    for (const auto& e : entries) {
        // A cleared document already has one empty block, so the break goes before each entry but
        // the first: 3 entries need 2 breaks, and no blank line is left at either end.
        if (!first) cursor.insertBlock();
        first = false;
        cursor.insertText(consoleTimeText(e), time);
        cursor.insertText(QStringLiteral("  "), plain);
        const auto tag = consoleSourceTag(e.source);
        // An entry whose source has no tag gets neither the brackets nor the space after them.
        if (style.withSource && !tag.empty()) {
            cursor.insertText(QStringLiteral("[") + q(tag) + QStringLiteral("]"),
                              format(sourceColor(e.source, dark), 10, 600));
            cursor.insertText(QStringLiteral(" "), plain);
        }
        // Shorter labels are padded to 5 characters inside the brackets so that messages start in
        // the same column; a 4-character label gets one space. Longer labels are not cut.
        cursor.insertText(QStringLiteral("[") + q(consoleLevelLabel(e.level)).leftJustified(5) + QStringLiteral("]"),
                          format(levelColor(e.level, dark), 12, 600));
        cursor.insertText(QStringLiteral("  "), plain);
        // Line breaks inside a message stay line breaks of the same entry.
        cursor.insertText(QString::fromStdString(e.message), e.level == ConsoleLevel::error ? failed : plain);
    }
    cursor.endEditBlock();
}

ConsoleOutputView::ConsoleOutputView(std::vector<ConsoleEntry> entries, Props props, QWidget* parent)
    : Themed<QWidget>(parent),
      entries_(std::move(entries)),
      title_(std::move(props.title)),
      timers_(props.timers ? props.timers : &TimerFactory::system()) {
    setObjectName(QStringLiteral("consoleOutputView"));
    if (props.maximumHeight) setMaximumHeight(*props.maximumHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    body_ = new QStackedWidget(this);
    body_->setObjectName(QStringLiteral("consoleBody"));
    auto* empty = new EmptyStateView(kConsoleGlyph, QStringLiteral("No console output"),
                                     QStringLiteral("Console messages will appear here"), body_);
    empty->setObjectName(QStringLiteral("consoleEmpty"));
    empty_ = empty;
    body_->addWidget(empty_);

    filteredEmpty_ = new QWidget(body_);
    filteredEmpty_->setObjectName(QStringLiteral("consoleFilteredEmpty"));
    auto* filtered = new QVBoxLayout(filteredEmpty_);
    filtered->addStretch(1);
    filterIcon_ = new GlyphView(kFilterGlyph, 24, filteredEmpty_);
    filtered->addWidget(filterIcon_, 0, Qt::AlignHCenter);
    filteredText_ = new QLabel(filteredEmpty_);
    filteredText_->setObjectName(QStringLiteral("consoleFilteredText"));
    filteredText_->setAlignment(Qt::AlignCenter);
    filtered->addWidget(filteredText_);
    clearFilter_ = new QLabel(filteredEmpty_);
    clearFilter_->setObjectName(QStringLiteral("consoleClearFilter"));
    clearFilter_->setAccessibleName(QStringLiteral("Clear filter"));
    clearFilter_->setAlignment(Qt::AlignCenter);
    clearFilter_->setCursor(Qt::PointingHandCursor);
    // Together with the focus policy this lets the keyboard reach and follow the link as well as
    // the mouse. Its text is set in onThemeChanged, since the link carries the accent colour.
    clearFilter_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    clearFilter_->setFocusPolicy(Qt::StrongFocus);
    connect(clearFilter_, &QLabel::linkActivated, this, [this] { setFilter(std::nullopt); });
    filtered->addWidget(clearFilter_);
    filtered->addStretch(1);
    body_->addWidget(filteredEmpty_);

    text_ = new QPlainTextEdit(body_);
    text_->setObjectName(QStringLiteral("consoleLines"));
    text_->setAccessibleName(QStringLiteral("Console"));
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A bar that is always there keeps the text area's width constant, so wrapped lines do not
    // break anew when the text outgrows the view.
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_->setFrameShape(QFrame::NoFrame);
    text_->document()->setDocumentMargin(8);
    body_->addWidget(text_);
    column->addWidget(body_, 1);
    if (props.wrap) {
        // Set directly and not through setWrap, as the header is brought in step by onThemeChanged
        // below.
        wrap_ = true;
        text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    }
    // Must come last: it styles widgets from both the header and the body and does the first
    // render.
    onThemeChanged();
}

ConsoleOutputView::~ConsoleOutputView() {
    // The animation writes to the text's scroll bar, so it is halted before the child widgets go.
    if (scroll_) scroll_->stop();
}

QWidget* ConsoleOutputView::titleLabel() const {
    return titleText_;
}

QWidget* ConsoleOutputView::buildHeader() {
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("consoleHeader"));
    // The header gets its new width from the layout, apart from the view's own resize event, so
    // its resizes are watched too.
    header_->installEventFilter(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(10, 4, 6, 4);
    row->setSpacing(6);
    icon_ = new GlyphView(kConsoleGlyph, 14, header_);
    row->addWidget(icon_);
    titleText_ = new TextLabel(title_, header_);
    titleText_->setObjectName(QStringLiteral("consoleTitle"));
    titleText_->setAccessibleName(title_);
    titleText_->setMinimumWidth(0);
    // With this policy and no minimum width a long title gives way, rather than keeping the header
    // too wide to reach its narrow form.
    titleText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(titleText_, 1);

    actions_ = new QWidget(header_);
    auto* actions = new QHBoxLayout(actions_);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(4);
    level_ = new QComboBox(actions_);
    FocusRing::attach(level_);
    level_->setObjectName(QStringLiteral("consoleLevelFilter"));
    level_->setAccessibleName(QStringLiteral("Level"));
    for (const auto& choice : filterChoices()) level_->addItem(filterLabel(choice));
    // activated is emitted for the user's choice only, so the setCurrentIndex in renderHeader does
    // not come back here as a new filter.
    connect(level_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) setFilter(filterChoices()[static_cast<std::size_t>(index)]);
    });
    actions->addWidget(level_);
    wrapButton_ = new GlyphButton(kWrapGlyph, 14, 5, actions_);
    wrapButton_->setObjectName(QStringLiteral("consoleWrap"));
    connect(wrapButton_, &QAbstractButton::clicked, this, [this] { setWrap(!wrap_); });
    actions->addWidget(wrapButton_);
    dividers_[0] = divider(actions_);
    actions->addWidget(dividers_[0]);
    copy_ = new GlyphButton(glyph::kCopy, 14, 5, actions_);
    copy_->setObjectName(QStringLiteral("consoleCopy"));
    connect(copy_, &QAbstractButton::clicked, this, [this] { copyLogs(); });
    actions->addWidget(copy_);
    dividers_[1] = divider(actions_);
    actions->addWidget(dividers_[1]);
    clear_ = new GlyphButton(glyph::kDelete, 14, 5, actions_);
    clear_->setObjectName(QStringLiteral("consoleClear"));
    clear_->setAccessibleName(QStringLiteral("Cannot clear (read-only)"));
    clear_->setToolTip(QStringLiteral("Cannot clear (read-only)"));
    clear_->setEnabled(false);
    actions->addWidget(clear_);
    row->addWidget(actions_);

    overflow_ = new QToolButton(header_);
    overflow_->setObjectName(QStringLiteral("consoleOverflow"));
    overflow_->setAccessibleName(QStringLiteral("More actions"));
    overflow_->setAutoRaise(true);
    // A first icon in the light theme's colour; onThemeChanged replaces it before the constructor
    // ends.
    overflow_->setIcon(QIcon(glyphPixmap(glyph::kMore, 14, normalText(false))));
    overflow_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(overflow_);
    menu_->setObjectName(QStringLiteral("consoleOverflowMenu"));
    // Filled at each opening, so the labels and check marks match the filter and wrap of that
    // moment without being kept up to date in between.
    connect(menu_, &QMenu::aboutToShow, this, [this] { fillOverflowMenu(); });
    overflow_->setMenu(menu_);
    row->addWidget(overflow_);
    return header_;
}

void ConsoleOutputView::fillOverflowMenu() {
    // Without this, each opening would add another set of actions below the last.
    menu_->clear();
    QMenu* levels = menu_->addMenu(QStringLiteral("Filter: ") + filterLabel(filter_));
    levels->setObjectName(QStringLiteral("consoleOverflowFilter"));
    for (const auto& choice : filterChoices()) {
        QAction* action = levels->addAction(filterLabel(choice));
        action->setCheckable(true);
        action->setChecked(choice == filter_);
        connect(action, &QAction::triggered, this, [this, choice] { setFilter(choice); });
    }
    menu_->addSeparator();
    connect(menu_->addAction(wrap_ ? QStringLiteral("Disable wrap") : QStringLiteral("Enable wrap")),
            &QAction::triggered, this, [this] { setWrap(!wrap_); });
    connect(menu_->addAction(QStringLiteral("Copy logs")), &QAction::triggered, this, [this] { copyLogs(); });
}

QString ConsoleOutputView::filterLabel(std::optional<ConsoleLevel> level) {
    if (!level) return QStringLiteral("All");
    QString name = q(consoleLevelName(*level));
    // Needs a name of at least one character; "warn" would become "Warn".
    name[0] = name[0].toUpper();
    return name;
}

std::vector<ConsoleEntry> ConsoleOutputView::displayedEntries(const std::vector<ConsoleEntry>& entries,
                                                              std::optional<ConsoleLevel> filter) {
    std::vector<ConsoleEntry> shown;
    // The filter comes before the limit, so an old error stays visible under the error filter
    // however many other lines followed it. Of what passes, the last kMaxShownLines are kept: with
    // a limit of 1000, 1200 matches would lose their first 200.
    for (const auto& e : entries)
        if (!filter || e.level == *filter) shown.push_back(e);
    if (shown.size() > kMaxShownLines)
        shown.erase(shown.begin(), shown.end() - static_cast<std::ptrdiff_t>(kMaxShownLines));
    return shown;
}

std::vector<ConsoleEntry> ConsoleOutputView::displayedEntries() const {
    return displayedEntries(entries_, filter_);
}

void ConsoleOutputView::setEntries(std::vector<ConsoleEntry> entries) {
    // Compared before the move replaces the old list. Going from 10 entries to 12 scrolls down,
    // while an equal or smaller count does not. The filter plays no part, so a new entry that it
    // hides scrolls too.
    const bool grew = entries.size() > entries_.size();
    entries_ = std::move(entries);
    render();
    if (grew) scrollToBottomSoon();
}

void ConsoleOutputView::setFilter(std::optional<ConsoleLevel> level) {
    if (filter_ == level) return;
    filter_ = level;
    render();
}

void ConsoleOutputView::setWrap(bool on) {
    if (wrap_ == on) return;
    wrap_ = on;
    // Wrapping is a matter of layout, so the lines are not written again and only the header is
    // refreshed.
    text_->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    renderHeader();
}

void ConsoleOutputView::copyLogs() {
    // Copies what is displayed, with the filter and the line limit applied, not all entries.
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(consoleCopyText(displayedEntries()));
    copied_ = true;
    renderHeader();
    // Each copy ends the confirmation 1500 ms after itself, also when a later copy renewed it.
    std::erase_if(copyResets_, [](const auto& timer) { return !timer->isActive(); });
    // With copies at 0 ms and 1000 ms, the first timer ends "Copied!" at 1500 ms and the second
    // finds it already off at 2500 ms. Timers that have fired were dropped just above, so the list
    // does not grow with every copy.
    copyResets_.push_back(timers_->startSingleShot(std::chrono::milliseconds(1500), [this] {
        copied_ = false;
        renderHeader();
    }));
}

void ConsoleOutputView::scrollToBottomSoon() {
    // Put off to the next turn of the event loop, so that the new text can be laid out before the
    // scroll bar's maximum is read. With this view as the context, the call is dropped if the view
    // is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Two animations running at once would pull the bar to different values.
        if (scroll_) scroll_->stop();
        QScrollBar* bar = text_->verticalScrollBar();
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(83);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(bar->value());
        animation->setEndValue(bar->maximum());
        connect(animation, &QVariantAnimation::valueChanged, bar,
                [bar](const QVariant& value) { bar->setValue(value.toInt()); });
        // The document may have grown while the animation ran: end on the true bottom.
        connect(animation, &QVariantAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
        scroll_ = animation;
        // The animation deletes itself when it stops, so the null checks on scroll_ rely on that
        // pointer being cleared along with it.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void ConsoleOutputView::render() {
    rendering_ = true;
    const bool dark = isDarkTheme();
    const auto shown = displayedEntries();
    // Tested before the filter's result: with entries present, an empty result means a filter is
    // set, which is what allows *filter_ to be read in the next branch.
    if (entries_.empty()) {
        body_->setCurrentWidget(empty_);
    } else if (shown.empty()) {
        filteredText_->setText(QStringLiteral("No ") + q(consoleLevelName(*filter_)) + QStringLiteral(" logs"));
        body_->setCurrentWidget(filteredEmpty_);
    } else {
        writeConsoleLines(*text_, shown, dark);
        body_->setCurrentWidget(text_);
    }
    renderHeader();
    rendering_ = false;
}

void ConsoleOutputView::renderHeader() {
    const bool dark = isDarkTheme();
    const int width = header_->width() > 0 ? header_->width() : this->width();
    // The title is the first to go: at kTitleWidth or less it is hidden, which leaves the room to
    // the buttons.
    titleText_->setVisible(width > kTitleWidth);
    const bool hasEntries = !entries_.empty();
    const bool wide = width >= kWideHeader;
    // With entries, exactly one of the button row and the overflow button is visible, and a width
    // of exactly kWideHeader counts as wide. Without entries both are hidden.
    actions_->setVisible(hasEntries && wide);
    overflow_->setVisible(hasEntries && !wide);
    // Position of the filter in the shared list: no filter gives 0, warn gives 3. This keeps the
    // combo box right after a change made through the overflow menu or the "Clear filter" link.
    const auto current = std::ranges::find(filterChoices(), filter_) - filterChoices().begin();
    if (level_->currentIndex() != current) level_->setCurrentIndex(static_cast<int>(current));
    // The tip names what a click will do, not the present state.
    const QString wrapTip = wrap_ ? QStringLiteral("Disable wrap") : QStringLiteral("Enable wrap");
    wrapButton_->setToolTip(wrapTip);
    wrapButton_->setAccessibleName(wrapTip);
    wrapButton_->setColor(wrap_ ? theme().accentColor().normal : pick(dark, 0xFFCCCCCC, 0xFF424242));
    const QString copyTip = copied_ ? QStringLiteral("Copied!") : QStringLiteral("Copy logs");
    copy_->setToolTip(copyTip);
    copy_->setAccessibleName(copyTip);
    copy_->setGlyph(copied_ ? glyph::kCheckMark : glyph::kCopy);
    copy_->setColor(copied_ ? successColor(dark) : pick(dark, 0xFFCCCCCC, 0xFF424242));
    clear_->setColor(pick(dark, 0xFF5A5A5A, 0xFFBDBDBD));
}

void ConsoleOutputView::resizeEvent(QResizeEvent* event) {
    Themed<QWidget>::resizeEvent(event);
    renderHeader();
}

bool ConsoleOutputView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header_ && event->type() == QEvent::Resize) renderHeader();
    // The event is only observed; the base class decides whether it goes on to the header.
    return Themed<QWidget>::eventFilter(watched, event);
}

void ConsoleOutputView::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    const bool dark = isDarkTheme();
    const QString textColor = normalText(dark).name();
    const QString border = pick(dark, 0xFF3A3A3A, 0xFFE0E0E0).name();
    // The three colours fill %1 (text), %2 (borders and dividers) and %3 (background) in one call.
    // That call belongs to the literal alone, so a percent sign in the shared controls' CSS is
    // left as it is.
    const QString background = pick(dark, 0xFF1E1E1E, 0xFFFAFAFA).name();
    // The level filter, the menu and the scroll bars in the theme's colours (the platform's are
    // light boxes with arrows); the "more" button is its icon alone, with no menu arrow under it.
    setStyleSheet(themedControlsCss(dark, theme().accentColor().normal.name()) +
                  QStringLiteral("#consoleHeader { border-bottom: 1px solid %2; }"
                                 "#consoleDivider { background: %2; }"
                                 "#consoleLines { background: %3; color: %1; }"
                                 "#consoleFilteredText { color: %1; }"
                                 "QToolButton#consoleOverflow::menu-indicator { image: none; width: 0; }")
                      .arg(textColor, border, background));
    icon_->setColor(mutedText(dark));
    titleText_->setStyle(AppTextStyles::fluentBodyStrong(theme()));
    // Drawn for the screen's pixel ratio, so that the icon stays sharp on scaled displays.
    overflow_->setIcon(QIcon(glyphPixmap(glyph::kMore, 14, normalText(dark), devicePixelRatioF())));
    filterIcon_->setColor(mutedText(dark));
    const QString accent = theme().accentColor().normal.name();
    clearFilter_->setText(QStringLiteral("<a href=\"clear\" style=\"color:%1; text-decoration: underline;\">"
                                         "Clear filter</a>")
                              .arg(accent));
    // The lines carry their colours in their text formats, which the style sheet does not change,
    // so they have to be written again.
    render();
}

}  // namespace tolvo
