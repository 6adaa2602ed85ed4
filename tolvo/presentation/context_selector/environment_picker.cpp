/*
 * Builds the environment list as a card and turns taps and keys into events for the environment
 * state holder. Each render throws the body away and rebuilds it from the current state, filling
 * rows_ and actions_ in step: index 0 is "No Environment" and environment i sits at index i + 1.
 * The popover itself holds the keyboard focus, and focused_ is just a number that the rows read
 * when they paint. Tap and key both look up actions_ by index and end in choose, which sends the
 * event and then asks to be dismissed. The card never changes the list itself; it redraws when the
 * state holder reports a different state.
 */
#include "presentation/context_selector/environment_picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/required.h"
#include "presentation/context_selector/flyout_parts.h"
#include "presentation/context_selector/picker_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/zoomed_sizes.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Tells render when it may ask for currentEnvironments. In other states, loading among them,
// render works with an empty list.
bool carriesList(const EnvironmentListState& state) {
    return std::holds_alternative<LoadEnvironment>(state) ||
           std::holds_alternative<EnvironmentOperationInProgressState>(state) ||
           std::holds_alternative<EnvironmentOperationErrorState>(state);
}

}  // namespace

// Draws the current state at once, then leaves the load request, the starting index and the
// keyboard focus to the next turn of the event loop, when the caller has had time to show the
// card. The timer is bound to this, so nothing runs if the card is destroyed first.
EnvironmentPickerPopover::EnvironmentPickerPopover(EnvironmentPickerDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)) {
    requireDependency(deps_.environments, "EnvironmentPickerPopover", "the environment list state holder");
    requireDependency(deps_.workspace, "EnvironmentPickerPopover", "the current workspace state holder");
    setObjectName(QStringLiteral("environmentPicker"));
    setAccessibleName(QStringLiteral("Environments"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(zoomedLength(theme(), kWidth));
    setMaximumHeight(kMaxHeight);
    auto* outer = new QVBoxLayout(this);
    // The one pixel on each side keeps the scroll area off the border that paintEvent draws;
    // render adds the two vertical pixels back to the height.
    outer->setContentsMargins(1, 1, 1, 1);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("environmentPickerScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The scroll area must not take the focus, or the arrow keys would scroll it and not reach
    // keyPressEvent.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An unfilled viewport lets the painted card show through behind the rows.
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    connect(deps_.environments, &BlocBase::changed, this, [this] {
        // render stores the state it drew, so a signal that brings an equal state does not rebuild
        // the rows.
        if (lastState_ && *lastState_ == deps_.environments->state()) return;
        render();
    });
    render();
    QTimer::singleShot(0, this, [this] {
        if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state()))
            deps_.environments->add(GetEnvironments{loaded->workspace.id, false});
        initFocusedIndex();
        setFocus(Qt::PopupFocusReason);
    });
}

// Puts the focus on the active environment, or on row 0 when none is active or the state is not
// LoadEnvironment. Environment positions move up by one because row 0 is taken: the second
// environment, i = 1, gives focused_ = 2.
void EnvironmentPickerPopover::initFocusedIndex() {
    focused_ = 0;
    if (const auto* loaded = std::get_if<LoadEnvironment>(&deps_.environments->state());
        loaded && loaded->activeEnvironmentId) {
        for (std::size_t i = 0; i < loaded->environments.size(); ++i)
            if (loaded->environments[i].id == *loaded->activeEnvironmentId) focused_ = static_cast<int>(i) + 1;
    }
    // Shown from the next redraw: the answer to the load, or the first arrow key.
}

// Gives null for an index outside the rows now on the card, so callers must test the result.
QWidget* EnvironmentPickerPopover::rowOf(int index) const {
    return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(index)] : nullptr;
}

bool EnvironmentPickerPopover::isActiveRow(int index) const {
    const auto* loaded = std::get_if<LoadEnvironment>(&deps_.environments->state());
    if (index == 0) return !loaded || !loaded->activeEnvironmentId;
    if (!loaded || !loaded->activeEnvironmentId) return false;
    // Row 0 was dealt with above, so the list position is index - 1. A negative index turns into a
    // huge unsigned value here and fails the bounds test below, which makes the answer false.
    const auto i = static_cast<std::size_t>(index - 1);
    return i < loaded->environments.size() && loaded->environments[i].id == *loaded->activeEnvironmentId;
}

// Rebuilds the whole body. rows_ holds plain pointers into the old body, so it has to be cleared
// with it, and actions_ must be refilled in the same order as the rows or an index would run
// another row's choice.
void EnvironmentPickerPopover::render() {
    const auto& state = deps_.environments->state();
    lastState_ = state;
    // takeWidget gives up the scroll area's ownership of the old body, so it has to be handed on
    // here before setWidget installs the new one.
    retireBody(scroll_->takeWidget(), this);
    rows_.clear();
    actions_.clear();
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("environmentPickerBody"));
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);

    actions_.push_back([this] { choose(std::nullopt); });
    column->addWidget(buildRow(0, QStringLiteral("No Environment"), QStringLiteral("No environment selected"),
                               isActiveRow(0), true, body_));
    auto* divider = new QWidget(body_);
    divider->setObjectName(QStringLiteral("environmentPickerDivider"));
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground, true);
    divider->setStyleSheet(isDarkTheme() ? QStringLiteral("background: rgba(255,255,255,0.08);")
                                         : QStringLiteral("background: rgba(0,0,0,0.08);"));
    column->addSpacing(4);
    column->addWidget(divider);
    column->addSpacing(4);

    const auto list = carriesList(state) ? deps_.environments->currentEnvironments() : std::vector<EnvironmentModel>{};
    // Loading is tested before the empty list because it carries no list either and would
    // otherwise show the "No environments found" block.
    if (std::holds_alternative<LoadingEnvironment>(state)) {
        column->addWidget(buildBlock(true, body_));
    } else if (list.empty()) {
        column->addWidget(buildBlock(false, body_));
    } else {
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The id is copied into the action, since the list is local to this call and the
            // action outlives it.
            const auto id = list[i].id;
            actions_.push_back([this, id] { choose(id); });
            const int index = static_cast<int>(i) + 1;
            column->addWidget(buildRow(index, q(list[i].name), {}, isActiveRow(index), false, body_));
        }
    }
    column->addStretch(1);
    // The body goes into the scroll area only once its layout is filled; from then on the scroll
    // area owns it.
    scroll_->setWidget(body_);
    body_->adjustSize();
    // Adds the outer layout's top and bottom pixel to the body's height. A body of 180 gives a
    // card of 182, while one of 640 wants 642, is held at 500 and scrolls.
    const int wanted = body_->sizeHint().height() + 2;
    setFixedHeight(std::min(kMaxHeight, wanted));
}

// Makes one row and appends it to rows_, so rows must be built in index order. The row gets a
// predicate for its focus state and asks it anew, which is why moving the focus needs a repaint
// but no rebuild.
QWidget* EnvironmentPickerPopover::buildRow(int index, const QString& title, const QString& subtitle, bool active,
                                            bool dimIcon, QWidget* parent) {
    auto* row = new PickerRow(
        active, [this, index] { return focused_ == index; }, parent);
    row->setObjectName(index == 0 ? QStringLiteral("environmentPickerNone")
                                  : QStringLiteral("environmentPickerRow_") + title);
    row->setAccessibleName(title);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 10, 4);
    layout->setSpacing(8);
    auto* slot = new QWidget(row);
    // The slot is there with or without the check mark, so the icons and titles of all rows line
    // up. The 12 pixel mark is centred in it: (20 - 12) / 2 = 4.
    slot->setFixedSize(20, 20);
    if (active) {
        auto* check = new GlyphView(glyph::kCheckMark, 12, slot);
        check->setObjectName(QStringLiteral("environmentPickerCheck"));
        check->setColor(theme().accentColor().normal);
        check->setGeometry(4, 4, 12, 12);
    }
    layout->addWidget(slot);
    auto* icon = new GlyphView(glyph::kGlobe, 16, row);
    icon->setColor(dimIcon && !active ? flyout::secondaryGrey(isDarkTheme()) : theme().accentColor().normal);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new TextLabel(title, row);
    name->setObjectName(QStringLiteral("environmentPickerTitle"));
    name->setAccessibleName(title);
    name->setStyle(AppTextStyles::fluentBody(theme()));
    texts->addWidget(name);
    if (!subtitle.isEmpty()) {
        auto* sub = new TextLabel(subtitle, row);
        sub->setObjectName(QStringLiteral("environmentPickerSubtitle"));
        sub->setAccessibleName(subtitle);
        sub->setStyle(AppTextStyles::fluentCaption(theme()));
        texts->addWidget(sub);
    }
    layout->addLayout(texts, 1);
    // The choice may render the card anew (and clear the actions): it runs from a copy.
    row->onTap = [this, index] {
        // The action is looked up when the tap comes, not when the row is built, so the index is
        // checked against the actions held at that moment.
        if (index >= itemCount()) return;
        const auto action = actions_[static_cast<std::size_t>(index)];
        action();
    };
    rows_.push_back(row);
    return row;
}

// The placeholder shown in place of the environments. It adds neither a row nor an action, so the
// arrow keys find only row 0 while it is up.
QWidget* EnvironmentPickerPopover::buildBlock(bool loading, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(loading ? QStringLiteral("environmentPickerLoading") : QStringLiteral("environmentPickerEmpty"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 16, 12, 16);
    column->setSpacing(6);
    const auto caption = AppTextStyles::fluentCaption(theme());
    if (loading) {
        column->addWidget(new ProgressRing(20, box), 0, Qt::AlignHCenter);
        auto* text = new TextLabel(QStringLiteral("Loading environments..."), box);
        text->setAccessibleName(text->text());
        text->setStyle(caption);
        text->setAlignment(Qt::AlignHCenter);
        column->addWidget(text);
        return box;
    }
    auto* icon = new GlyphView(glyph::kGlobe, 28, box);
    icon->setColor(flyout::secondaryGrey(isDarkTheme()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new TextLabel(QStringLiteral("No environments found"), box);
    title->setObjectName(QStringLiteral("environmentPickerEmptyTitle"));
    title->setAccessibleName(title->text());
    title->setStyle(AppTextStyles::fluentBodyStrong(theme()));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* hint = new TextLabel(QStringLiteral("Create your first environment to get started"), box);
    hint->setAccessibleName(hint->text());
    hint->setStyle(caption);
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    return box;
}

// An empty id asks for no active environment. Without a loaded workspace there is no id to send
// the choice for, so the card just closes.
void EnvironmentPickerPopover::choose(std::optional<std::int64_t> environmentId) {
    if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state()))
        deps_.environments->add(SetActiveEnvironment{loaded->workspace.id, environmentId});
    // Comes last because the callback may take the card down; no member may be used after it.
    if (deps_.onDismiss) deps_.onDismiss();
}

void EnvironmentPickerPopover::moveFocus(int step) {
    const int count = itemCount();
    if (count == 0) return;
    // Wraps at both ends. The remainder of a negative number is negative in C++, hence the added
    // count: with 4 items, Up from 0 gives (-1 % 4 + 4) % 4 = 3, and Down from 3 gives 4 % 4 = 0.
    focused_ = ((focused_ + step) % count + count) % count;
    for (auto* row : rows_) row->update();
    // Only forward: a row above the visible part stays where it is.
    if (auto* row = rowOf(focused_)) {
        // Measured in the body's coordinates, which are also those of the scroll bar's value. A
        // row ending at 540 in a viewport of 498, scrolled to 0, moves the bar to 0 + 540 - 498 =
        // 42.
        const int bottom = row->mapTo(body_, QPoint(0, row->height())).y();
        auto* bar = scroll_->verticalScrollBar();
        const int visibleBottom = bar->value() + scroll_->viewport()->height();
        if (bottom > visibleBottom) bar->setValue(bar->value() + bottom - visibleBottom);
    }
}

void EnvironmentPickerPopover::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Down:
            moveFocus(1);
            break;
        case Qt::Key_Up:
            moveFocus(-1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Space:
            // The keypad's Enter is left to the flyout.
            if (event->key() == Qt::Key_Return && (event->modifiers() & Qt::KeypadModifier))
                return Themed<QWidget>::keyPressEvent(event);
            // focused_ is -1 until the deferred setup has run, and a later render may leave fewer
            // items than it points to, so it is checked before use.
            if (focused_ >= 0 && focused_ < itemCount()) {
                const auto action = actions_[static_cast<std::size_t>(focused_)];
                action();
            }
            break;
        case Qt::Key_Escape:
            if (deps_.onDismiss) deps_.onDismiss();
            break;
        default:
            // Keys not handled here go to the base class, which lets them travel on to the parent.
            return Themed<QWidget>::keyPressEvent(event);
    }
    // The action may have closed the card by now, so only the event is touched here.
    event->accept();
}

void EnvironmentPickerPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    flyout::paintCard(p, rect(), isDarkTheme());
}

// Colours and text styles are fixed into the widgets when they are built, so a new theme needs a
// full rebuild.
void EnvironmentPickerPopover::onThemeChanged() {
    render();
}

}  // namespace tolvo
