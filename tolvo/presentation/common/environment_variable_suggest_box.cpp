/*
 * Builds a variable-aware input from a suggestion box, an options feed, an optional highlighter
 * and a hover card created on demand. The feed is the single source of options: its change signal
 * runs optionsChanged(), which recolours the text, updates the card and refilters an open list. A
 * pick travels from the inner box to insert(), which writes the name into the line. Mouse moves
 * are watched by an event filter and lead to hoverRested() once the pointer has been still. The
 * shared visible_ flag links the list with the card and with the revealed secrets.
 */
#include "presentation/common/environment_variable_suggest_box.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include "presentation/common/suggestion_logic.h"
#include "presentation/common/variable_option_row.h"

namespace tolvo {

using namespace std::chrono_literals;

EnvironmentVariableSuggestBox::EnvironmentVariableSuggestBox(VariableInputServices services, Props props,
                                                             QWidget* parent)
    : Themed<QWidget>(parent), services_(services), props_(std::move(props)) {
    setObjectName(QStringLiteral("environmentVariableSuggestBox"));
    // Created first, because the callbacks below and optionsChanged() read the options straight
    // from it.
    feed_ = new VariableOptionsFeed(this, services_, VariableOptionsFeed::Kind::line);
    SuggestListSource source{
        .count = [this] { return static_cast<int>(feed_->options().size()); },
        .accepts =
            [this](int item, const QString& query) {
                // A match may start anywhere and case is ignored, so "KEN" finds "authToken".
                return feed_->options()[item].name.toLower().contains(query.toLower());
            },
        .buildRow = [this](int item, bool highlighted, QWidget* parent) -> QWidget* {
            const RequestUrlOptionModel option = feed_->options()[item];
            return new VariableOptionRow(
                option, highlighted, revealed_.value(option.name), VariableOptionRow::Look::line,
                [this, name = option.name] {
                    // Keyed by name, so a revealed value stays with its variable when the options
                    // are reordered; an unknown name counts as hidden.
                    revealed_[name] = !revealed_.value(name);
                    if (box_->dropdown()) box_->dropdown()->rebuild();
                },
                parent);
        },
    };
    box_ = new CustomAutoSuggestBox({services_.theme, services_.timers, services_.clock},
                                    {.source = std::move(source),
                                     .onSelected = [this](int item) { insert(item); },
                                     .placeholder = props_.placeholder,
                                     .obscure = props_.obscure,
                                     .onChanged =
                                         [this](const QString& text) {
                                             // The inner box reports each text change, including
                                             // those made by setText(). The flag filters these
                                             // out, so the parent does not get its own value back.
                                             if (!settingText_ && props_.onChanged) props_.onChanged(text);
                                         },
                                     .visibility = &visible_,
                                     .suffix = props_.suffix},
                                    this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box_);
    // Goes through setText() so that the initial text is not reported as an edit.
    if (!props_.text.isEmpty()) setText(props_.text);
    if (props_.highlight) highlighter_ = new VariableHighlightTextEditingController(*box_->lineEdit());
    // Without tracking, Qt sends mouse moves just while a button is held, and resting the pointer
    // would never be noticed.
    lineEdit()->setMouseTracking(true);
    // Installed after the inner box's own filter, so it runs before that one; it lets the events
    // through.
    lineEdit()->installEventFilter(this);
    connect(&visible_, &ChangeFlag::changed, this, [this](bool shown) {
        if (!shown) revealed_.clear();  // secrets are masked again the next time the list opens
    });
    // Any change of the text or the caret hides the hover card.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (tooltip_) tooltip_->hideTooltip();
    });
    connect(lineEdit(), &QLineEdit::cursorPositionChanged, this, [this] {
        if (tooltip_) tooltip_->hideTooltip();
    });
    connect(feed_, &VariableOptionsFeed::changed, this, [this] { optionsChanged(); });
    // Brings the highlighter up to date with options the feed had before the connection was made.
    optionsChanged();
}

EnvironmentVariableSuggestBox::~EnvironmentVariableSuggestBox() {
    *alive_ = false;
    // The input reports its list closed to `visible_` as it goes: it goes before the members do,
    // and this box watches it no more while it goes.
    lineEdit()->removeEventFilter(this);
    delete box_;
    box_ = nullptr;
    // Dropped before the card, so that no pending rest can create or use one during teardown.
    restTimer_.reset();
    delete tooltip_;
    tooltip_ = nullptr;
}

void EnvironmentVariableSuggestBox::setText(const QString& text) {
    // Setting an equal text would still move the caret to the end, which would disturb typing when
    // the parent hands back the same value.
    if (lineEdit()->text() == text) return;
    settingText_ = true;
    lineEdit()->setText(text);
    settingText_ = false;
}

void EnvironmentVariableSuggestBox::optionsChanged() {
    if (highlighter_) {
        highlighter_->setResolvedVariableNames(feed_->resolvedNames());
        highlighter_->setIsDark(services_.theme->isDark());
    }
    if (tooltip_) tooltip_->updateState(feed_->resolvedNames(), feed_->options());
    // Item indices refer to the feed's current options, so an open list must be filtered again or
    // its rows would stand for other variables.
    box_->itemsChanged();
}

void EnvironmentVariableSuggestBox::onThemeChanged() {
    if (highlighter_) highlighter_->setIsDark(services_.theme->isDark());
    Themed<QWidget>::onThemeChanged();
}

void EnvironmentVariableSuggestBox::insert(int item) {
    // With three options the valid items are 0 to 2; an index from a list built before the options
    // shrank is ignored.
    if (item < 0 || item >= static_cast<int>(feed_->options().size())) return;
    QLineEdit* input = lineEdit();
    // With text selected from 3 to 7 the caret counts as 7, whichever way the selection was made.
    const int caret = input->hasSelectedText() ? input->selectionEnd() : input->cursorPosition();
    const auto result = insertVariableInLine(input->text(), caret, feed_->options()[item].name);
    if (!result) return;
    input->setText(result->text);
    // QLineEdit::setText() leaves the caret at the end of the line, so it is put back to the place
    // the insertion gives.
    input->setCursorPosition(result->caret);
    if (props_.onChanged) props_.onChanged(result->text);
}

void EnvironmentVariableSuggestBox::hoverRested(QPoint local) {
    QLineEdit* input = lineEdit();
    const QString text = input->text();
    // No card without highlighting, nor for an input that masks its text.
    if (text.isEmpty() || !highlighter_ || input->echoMode() != QLineEdit::Normal) return;
    const QMargins margins = input->textMargins();
    if (local.x() < margins.left() || local.y() < 0) return;
    const int offset = input->cursorPositionAt(local);
    // cursorPositionAt() gives the nearest position even for a point past the text, so the width
    // is checked as well. With a left margin of 8 and text 60 pixels wide the limit is 70, and a
    // pointer at x = 71 shows nothing.
    const int textEnd = input->fontMetrics().horizontalAdvance(text) + margins.left() + 2;
    if (offset >= text.size() || local.x() > textEnd) return;
    if (!tooltip_)
        tooltip_ = new EnvironmentVariableTooltipController(this, *services_.timers, feed_->resolvedNames(), &visible_,
                                                            feed_->options());
    tooltip_->onHover(text, offset, input->mapToGlobal(local));
}

bool EnvironmentVariableSuggestBox::eventFilter(QObject* watched, QEvent* event) {
    if (box_ && watched == box_->lineEdit()) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint local = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Every move replaces the timer, so moves at 0, 100 and 250 ms lead to one call at
            // about 550 ms. The callback holds its own share of the alive flag and can test it
            // even after this object is gone.
            restTimer_ = services_.timers->startSingleShot(300ms, [this, alive = alive_, local] {
                if (*alive) hoverRested(local);
            });
        } else if (event->type() == QEvent::Leave) {
            // Leaving drops a rest that is still pending, so no card appears for a pointer that
            // has gone.
            restTimer_.reset();
            if (tooltip_) tooltip_->onHoverEnd();
        }
    }
    return Themed<QWidget>::eventFilter(watched, event);
}

}  // namespace tolvo
