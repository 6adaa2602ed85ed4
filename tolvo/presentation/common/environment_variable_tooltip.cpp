/*
 * Shows a card for the variable reference under the pointer and takes it away again. The
 * controller finds the reference at the hovered offset, waits, looks its name up in the current
 * options and builds a card as a child of the host's window. An event filter on the card and a
 * flag for the reference together decide whether a delayed dismissal goes through, so the pointer
 * can travel from the text onto the card. The card creates its widgets once and refills them when
 * an eye is clicked or the theme changes. New options replace or hide a shown card.
 */
#include "presentation/common/environment_variable_tooltip.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "presentation/common/suggestion_logic.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/code_editor/variable_reference.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

constexpr int kCardWidth = 280;
// The mask has a fixed length of eight, so a masked secret does not give away how long it is.
const QString kBullets = QString(8, QChar(0x2022));

}  // namespace

EnvironmentVariableTooltipContent::EnvironmentVariableTooltipContent(RequestUrlOptionModel option, bool resolved,
                                                                     QWidget* parent)
    : Themed<QWidget>(parent), option_(std::move(option)), resolved_(resolved) {
    setObjectName(QStringLiteral("variableHoverCard"));
    setAccessibleName(option_.name);
    setFixedWidth(kCardWidth);
    auto* column = new QVBoxLayout(this);
    // The extra 3 at the top leaves room for the coloured bar, which paintEvent draws 3 pixels
    // high across the card's upper edge.
    column->setContentsMargins(12, 3 + 10, 12, 10);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    icon_ = new GlyphView(option_.isSecret ? glyph::kLock : glyph::kBracesVariable, 14, this);
    name_ = new TextLabel(option_.name, this);
    scope_ = new TextLabel(option_.scope, this);
    scope_->setObjectName(QStringLiteral("hoverCardScope"));
    header->addWidget(icon_);
    header->addWidget(name_, 1);
    header->addWidget(scope_);
    column->addLayout(header);

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(8);
    rows->setVerticalSpacing(4);
    valueLabel_ = new TextLabel(valueLabel(), this);
    value_ = new TextLabel({}, this);
    value_->setObjectName(QStringLiteral("hoverCardValue"));
    rows->addWidget(valueLabel_, 0, 0);
    rows->addWidget(value_, 0, 1);
    // An eye is made when there is something to unmask. A missing or empty secret reads "Not set"
    // in plain sight, so it gets no button and valueEye_ stays null, which render checks.
    const bool hasValue = option_.value && !option_.value->isEmpty();
    if (option_.isSecret && hasValue) {
        valueEye_ = new GlyphButton(glyph::kHide, 14, 3, this);
        valueEye_->setObjectName(QStringLiteral("hoverCardValueEye"));
        valueEye_->setAccessibleName(QStringLiteral("Show value"));
        rows->addWidget(valueEye_, 0, 2);
        connect(valueEye_, &QAbstractButton::clicked, this, [this] {
            valueRevealed_ = !valueRevealed_;
            render();
        });
    }
    // The second row exists for environment variables alone. For other scopes initialLabel_,
    // initial_ and initialEye_ stay null, and the rest of the class tests them before use.
    if (isEnvironmentScope(option_.scope)) {
        initialLabel_ = new TextLabel(QStringLiteral("Initial"), this);
        initial_ = new TextLabel({}, this);
        initial_->setObjectName(QStringLiteral("hoverCardInitial"));
        rows->addWidget(initialLabel_, 1, 0);
        rows->addWidget(initial_, 1, 1);
        if (option_.isSecret && option_.initialValue && !option_.initialValue->isEmpty()) {
            initialEye_ = new GlyphButton(glyph::kHide, 14, 3, this);
            initialEye_->setObjectName(QStringLiteral("hoverCardInitialEye"));
            initialEye_->setAccessibleName(QStringLiteral("Show initial value"));
            rows->addWidget(initialEye_, 1, 2);
            connect(initialEye_, &QAbstractButton::clicked, this, [this] {
                initialRevealed_ = !initialRevealed_;
                render();
            });
        }
    }
    // The value column takes the spare width, which keeps the labels narrow on the left and the
    // eyes at the right edge.
    rows->setColumnStretch(1, 1);
    column->addLayout(rows);
    if (option_.hiddenEnvironmentValue) {
        // Send uses this scope's value: say so, and what the selected environment holds instead.
        const QString value =
            option_.hiddenEnvironmentValue->isEmpty() ? QStringLiteral("(empty)") : *option_.hiddenEnvironmentValue;
        hidden_ = new QLabel(QStringLiteral("The %1 value is used; the environment's value (%2) is hidden.")
                                 .arg(option_.scope.toLower(), value),
                             this);
        hidden_->setObjectName(QStringLiteral("hoverCardHidden"));
        hidden_->setAccessibleName(hidden_->text());
        hidden_->setWordWrap(true);
        column->addWidget(hidden_);
    }
    // The value labels were created empty, so this first call gives them their text as well as
    // their styles. It has to come after all the optional widgets are in place.
    render();
}

bool EnvironmentVariableTooltipContent::isEnvironmentScope(const QString& scope) {
    const QString lower = scope.toLower();
    return lower == QLatin1String("environment") || lower == QLatin1String("env");
}

QColor EnvironmentVariableTooltipContent::barColor() const {
    return variableReferenceColors(resolved_ ? VariableReferenceKind::defined : VariableReferenceKind::undefined,
                                   isDarkTheme())
        .text;
}

QString EnvironmentVariableTooltipContent::valueLabel() const {
    return isEnvironmentScope(option_.scope) ? QStringLiteral("Current") : QStringLiteral("Value");
}

// Emptiness is tested before secrecy: a secret with no value gives "Not set", not bullets. A
// secret "abc" gives eight bullets until revealed is true, then "abc".
QString EnvironmentVariableTooltipContent::shown(const std::optional<QString>& value, bool secret, bool revealed) {
    if (!value || value->isEmpty()) return QStringLiteral("Not set");
    return secret && !revealed ? kBullets : *value;
}

QString EnvironmentVariableTooltipContent::valueText() const {
    return shown(option_.value, option_.isSecret, valueRevealed_);
}

// No value at all means the card has no such row, which differs from "Not set", the text of a row
// whose value is missing or empty.
std::optional<QString> EnvironmentVariableTooltipContent::initialText() const {
    if (!initial_) return std::nullopt;
    return shown(option_.initialValue, option_.isSecret, initialRevealed_);
}

// Brings every widget in line with the current theme and the two reveal flags. It changes existing
// widgets and creates none, so it can be called any number of times.
void EnvironmentVariableTooltipContent::render() {
    const bool dark = isDarkTheme();
    const QColor text = pick(dark, 0xFFFFFFFF, 0xFF1A1A1A);
    const QColor grey = pick(dark, 0xFF9D9D9D, 0xFF5C5C5C);
    icon_->setColor(theme().accentColor().normal);
    name_->setStyle(AppTextStyles::fluentBody(theme(), text).withWeight(600));
    scope_->setStyle(AppTextStyles::fluentMicro(theme(), grey));
    valueLabel_->setStyle(AppTextStyles::fluentCaption(theme(), grey));
    if (hidden_) {
        hidden_->setFont(AppTextStyles::fluentCaption(theme(), grey).font());
        hidden_->setStyleSheet(QStringLiteral("color: %1;").arg(grey.name()));
    }
    // An unset value is told apart from a real one by grey italic text, so a variable whose value
    // happens to be the words "Not set" still looks different. The italic flag goes on after
    // setStyle, on the font the label has by then.
    const auto styleValue = [&](TextLabel* label, const std::optional<QString>& value, const QString& shownText) {
        const bool unset = !value || value->isEmpty();
        TextStyle style = AppTextStyles::fluentBody(theme(), unset ? grey : text);
        QFont f = style.font();
        label->setStyle(style);
        QFont italic = label->font();
        italic.setItalic(unset);
        label->setFont(italic);
        label->setText(shownText);
        label->setAccessibleName(shownText);
    };
    styleValue(value_, option_.value, valueText());
    if (valueEye_) {
        valueEye_->setGlyph(valueRevealed_ ? glyph::kView : glyph::kHide);
        valueEye_->setColor(grey);
    }
    if (initial_) {
        initialLabel_->setStyle(AppTextStyles::fluentCaption(theme(), grey));
        styleValue(initial_, option_.initialValue, *initialText());
    }
    if (initialEye_) {
        initialEye_->setGlyph(initialRevealed_ ? glyph::kView : glyph::kHide);
        initialEye_->setColor(grey);
    }
    // The width is fixed, but fonts and texts may have changed the height the layout asks for.
    adjustSize();
    update();
}

void EnvironmentVariableTooltipContent::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    // Moving the edges in by half a pixel centres the 1 pixel border on whole pixels, so it stays
    // sharp and inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(pick(dark, 0xFF3C3C3C, 0xFFD6D6D6), 1));
    p.setBrush(pick(dark, 0xFF2B2B2B, 0xFFFFFFFF));
    p.drawRoundedRect(r, 8, 8);
    // The bar is the whole rounded card drawn again in the bar colour and clipped to its top 3
    // pixels, so that its ends follow the rounded corners. Save and restore keep the clip away
    // from the badge below.
    p.save();
    p.setClipRect(QRectF(r.left(), r.top(), r.width(), 3));
    p.setPen(Qt::NoPen);
    p.setBrush(barColor());
    p.drawRoundedRect(r, 8, 8);
    p.restore();
    // The scope badge.
    const QRect badge = scope_->geometry().adjusted(-5, -2, 5, 2);
    // The badge is painted by the card, not by the label: a parent paints before its children, so
    // the scope text lands on top of it.
    p.setPen(Qt::NoPen);
    p.setBrush(pick(dark, 0x1FFFFFFF, 0x14000000));
    p.drawRoundedRect(badge, 4, 4);
}

EnvironmentVariableTooltipController::EnvironmentVariableTooltipController(QWidget* host, TimerFactory& timers,
                                                                           std::optional<QSet<QString>> resolvedNames,
                                                                           ChangeFlag* suppress,
                                                                           VariableOptions options)
    : QObject(host),
      host_(host),
      timers_(timers),
      resolved_(std::move(resolvedNames)),
      suppress_(suppress),
      options_(std::move(options)) {
    // Turning the flag on removes a card already on show, while onHover reads the same flag to
    // keep new ones from being scheduled.
    if (suppress_) {
        connect(suppress_, &ChangeFlag::changed, this, [this](bool on) {
            if (on) hideTooltip();
        });
    }
}

// The card belongs to the host's window, not to this object, so it would outlive the controller if
// it were not deleted here. If the window has already destroyed it, the QPointer is null and the
// block is skipped. Callbacks hold their own reference to the alive_ flag and can read it after
// this object is gone.
EnvironmentVariableTooltipController::~EnvironmentVariableTooltipController() {
    *alive_ = false;
    showTimer_.reset();
    dismissTimer_.reset();
    if (card_) {
        card_->removeEventFilter(this);
        delete card_.data();
    }
}

// The new data is stored even when no card is up, since a pending show looks its name up when the
// timer fires. A shown card is hidden if its name has no option any more, left alone if nothing it
// displays changed, and otherwise rebuilt where it stands. Leaving an equal card alone also keeps
// a revealed secret revealed.
void EnvironmentVariableTooltipController::updateState(std::optional<QSet<QString>> resolvedNames,
                                                       VariableOptions options) {
    resolved_ = std::move(resolvedNames);
    options_ = std::move(options);
    if (!card_ || !shownName_) return;
    const auto option = std::find_if(options_.begin(), options_.end(),
                                     [&](const RequestUrlOptionModel& o) { return o.name == *shownName_; });
    if (option == options_.end()) return hideTooltip();
    // A shown card says what a send uses now: a new value (or scope) of its name renews it in place.
    const bool resolved = isResolvedVariable(*shownName_, resolved_);
    if (*option == card_->option() && resolved == card_->isResolved()) return;
    const QPoint at = card_->pos();
    const bool overCard = overCard_;
    // The filter goes before the hide, so a Leave caused by hiding the old card cannot start a
    // dismissal of the new one.
    card_->removeEventFilter(this);
    card_->hide();
    card_->deleteLater();
    placeCard(*option, resolved, at);
    // The pointer did not move for this swap, so the flag from before it is put back over anything
    // that placing the card may have set.
    overCard_ = overCard;
}

// The end is exclusive: a reference with start 4 and length 6 covers offsets 4 to 9, and 10 is
// already outside. A reference with an empty name is passed over.
std::optional<QString> EnvironmentVariableTooltipController::variableAt(const QString& text, int offset) {
    for (const VariableReference& ref : findVariableReferences(text)) {
        if (offset >= ref.start && offset < ref.start + ref.length && !ref.name.isEmpty()) return ref.name;
    }
    return std::nullopt;
}

void EnvironmentVariableTooltipController::onHover(const QString& text, int offset, const QPoint& globalPosition) {
    if (suppress_ && suppress_->value()) return hideTooltip();
    const auto name = variableAt(text, offset);
    if (!name) {
        if (!overCard_) hideTooltip();
        return;
    }
    if (card_ && shownName_ == name) return;
    overVariable_ = true;
    dismissTimer_.reset();
    // The name and position are copied into the callback because the caller's arguments are gone
    // by the time it runs. Storing the new timer drops the one before it.
    showTimer_ = timers_.startSingleShot(300ms, [this, alive = alive_, n = *name, globalPosition] {
        if (*alive) show(n, globalPosition);
    });
}

// The wait before hiding gives the pointer time to reach the card, whose Enter event then calls
// the dismissal off.
void EnvironmentVariableTooltipController::onHoverEnd() {
    overVariable_ = false;
    showTimer_.reset();
    startDismissTimer();
}

void EnvironmentVariableTooltipController::hideTooltip() {
    if (card_) {
        // Watched no more: it is deleted later, and an object being destroyed is a card no longer.
        card_->removeEventFilter(this);
        card_->hide();
        card_->deleteLater();
        card_ = nullptr;
    }
    shownName_.reset();
    showTimer_.reset();
}

// The option is looked up now, not when the hover began, so an update during the wait is honoured.
// A name without an option shows nothing and leaves a present card as it is.
void EnvironmentVariableTooltipController::show(const QString& name, const QPoint& globalPosition) {
    const auto option =
        std::find_if(options_.begin(), options_.end(), [&](const RequestUrlOptionModel& o) { return o.name == name; });
    if (option == options_.end() || !host_) return;
    // This clears shownName_ too, so the new name has to be stored after it.
    hideTooltip();
    shownName_ = name;
    QWidget* window = host_->window();
    placeCard(*option, isResolvedVariable(name, resolved_),
              placeHoverCard(window->mapFromGlobal(globalPosition), window->size()));
}

// Parenting to the window lets the card reach beyond the host's own area, and makes `at` a window
// position. The filter is installed before the card is shown so that its first Enter is seen.
void EnvironmentVariableTooltipController::placeCard(const RequestUrlOptionModel& option, bool resolved, QPoint at) {
    card_ = new EnvironmentVariableTooltipContent(option, resolved, host_->window());
    card_->setAttribute(Qt::WA_Hover);
    card_->installEventFilter(this);
    card_->adjustSize();
    card_->move(at);
    card_->show();
    card_->raise();
}

// Both flags are read when the time is up, not when the timer starts, so a pointer that reached
// the card or a reference in between keeps the card.
void EnvironmentVariableTooltipController::startDismissTimer() {
    dismissTimer_ = timers_.startSingleShot(100ms, [this, alive = alive_] {
        if (!*alive) return;
        if (!overCard_ && !overVariable_) hideTooltip();
    });
}

// The filter watches and does not consume: the events still reach the card, so its buttons keep
// working.
bool EnvironmentVariableTooltipController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == card_) {
        if (event->type() == QEvent::Enter) {
            overCard_ = true;
            dismissTimer_.reset();
        } else if (event->type() == QEvent::Leave) {
            overCard_ = false;
            startDismissTimer();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tolvo
