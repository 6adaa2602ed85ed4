/*
 * Wraps a line edit and drops a filtered list below or above the flow of typing, leaving the
 * meaning of a pick to its owner. Text and cursor signals both run onTextChanged(), which reports
 * new text and then closes, refilters or opens the list. Keys pass through an event filter first,
 * so the list can be worked while the input keeps the focus. The open(), close() and place()
 * methods share dropdown_, whose null value means closed, and keep the owner's visibility flag in
 * step.
 */
#include "presentation/common/custom_auto_suggest_box.h"

#include <QHBoxLayout>
#include <QKeyEvent>

#include "core/event_loop.h"
#include "presentation/common/suggestion_logic.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

CustomAutoSuggestBox::CustomAutoSuggestBox(SuggestServices services, Props props, QWidget* parent)
    : Themed<QWidget>(parent), services_(services), props_(std::move(props)), input_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("customAutoSuggestBox"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    input_->setObjectName(QStringLiteral("suggestInput"));
    input_->setPlaceholderText(props_.placeholder);
    input_->setAccessibleName(props_.placeholder);
    input_->setTextMargins(10 - 2, 5 - 1, 6, 6 - 1);
    input_->setFrame(false);
    takeTextOfAnySize(*input_);
    if (props_.obscure) input_->setEchoMode(QLineEdit::Password);
    row->addWidget(input_, 1);
    if (props_.suffix) {
        // Reparenting makes this widget the owner of the suffix, which is then destroyed along
        // with it.
        props_.suffix->setParent(this);
        row->addWidget(props_.suffix);
    }
    // Set before the signals are connected, so that onTextChanged() has a text to compare with.
    lastText_ = input_->text();
    input_->installEventFilter(this);
    connect(input_, &QLineEdit::textChanged, this, [this] { onTextChanged(); });
    // One keystroke usually raises both signals. Whichever comes second finds lastText_ already
    // equal, so onChanged hears of the text once.
    connect(input_, &QLineEdit::cursorPositionChanged, this, [this] { onTextChanged(); });
}

CustomAutoSuggestBox::~CustomAutoSuggestBox() {
    *alive_ = false;
    // The input is a child and outlives this destructor body, so it must stop sending its events
    // here first.
    input_->removeEventFilter(this);
    if (dropdown_) delete dropdown_.data();
    // The flag is held as a plain pointer, so its owner must keep it alive until this box is gone.
    if (props_.visibility) props_.visibility->set(false);
}

void CustomAutoSuggestBox::itemsChanged() {
    if (!dropdown_) return;
    const auto query = variableQueryAtCaret(input_->text(), input_->cursorPosition());
    if (!query) return close();
    dropdown_->filter(*query);
    if (dropdown_->items().empty()) return close();
    dropdown_->rebuild();
    place();
}

void CustomAutoSuggestBox::onTextChanged() {
    const QString text = input_->text();
    const bool changed = text != lastText_;
    // Stored before the callback runs, so a signal raised from inside it is compared with the new
    // text.
    lastText_ = text;
    if (changed && props_.onChanged) props_.onChanged(text);
    // The caret is the end of the selection.
    const int caret = input_->hasSelectedText() ? input_->selectionEnd() : input_->cursorPosition();
    const auto query = variableQueryAtCaret(text, caret);
    if (!query) return close();
    // An open list follows the query whether or not the input has the focus; focus matters just
    // for opening.
    if (dropdown_) {
        dropdown_->filter(*query);
        if (dropdown_->items().empty()) return close();
        dropdown_->rebuild();
        place();
        return;
    }
    // Text set from outside (a row filled from the URL) opens no list: only the one typing sees it.
    if (changed && input_->hasFocus()) open();
}

void CustomAutoSuggestBox::open() {
    const auto query = variableQueryAtCaret(input_->text(), input_->cursorPosition());
    if (!query) return;
    if (!dropdown_) {
        dropdown_ = new SuggestDropdown(
            props_.source, services_, [this](int item) { pick(item); }, [this] { close(); }, window());
    }
    dropdown_->filter(*query);
    // Nothing matches, so the dropdown created above is dropped without having been shown.
    if (dropdown_->items().empty()) return close();
    dropdown_->rebuild();
    place();
    dropdown_->show();
    dropdown_->raise();
    if (props_.visibility) props_.visibility->set(true);
}

void CustomAutoSuggestBox::close() {
    if (dropdown_) {
        dropdown_->hide();
        // The dropdown may be the caller, through the close callback or a pick, so it is destroyed
        // later from the event loop. Clearing the pointer now lets the next open() build a fresh
        // one.
        dropdown_->deleteLater();
        dropdown_ = nullptr;
    }
    if (props_.visibility) props_.visibility->set(false);
}

void CustomAutoSuggestBox::place() {
    if (!dropdown_) return;
    QWidget* win = window();
    // The rectangle is that of the whole box, suffix included, so the list lines up with the full
    // width and not just the input.
    const QRect input(mapTo(win, QPoint(0, 0)), size());
    const auto placement =
        placeLineDropdown(input, win->size(), static_cast<int>(dropdown_->items().size()), dropdown_->rowHeight());
    dropdown_->setGeometry(placement.geometry);
}

void CustomAutoSuggestBox::pick(int item) {
    if (!dropdown_ || dropdown_->isSelecting()) return;
    dropdown_->markSelecting();
    // Closed before the owner is told: when onSelected changes the text, onTextChanged() finds no
    // old list to refilter, and the visibility flag is already off.
    close();
    if (props_.onSelected) props_.onSelected(item);
}

void CustomAutoSuggestBox::triggerManually() {
    if (variableQueryAtCaret(input_->text(), input_->cursorPosition())) open();
}

void CustomAutoSuggestBox::resizeEvent(QResizeEvent* event) {
    Themed<QWidget>::resizeEvent(event);
    // The list is placed in window coordinates and does not follow the box by itself; with no list
    // open this does nothing.
    place();
}

bool CustomAutoSuggestBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != input_) return Themed<QWidget>::eventFilter(watched, event);
    // With a list open, losing the focus changes neither the list nor the flag.
    if (event->type() == QEvent::FocusOut && !dropdown_ && props_.visibility) props_.visibility->set(false);
    if (event->type() != QEvent::KeyPress) return Themed<QWidget>::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool repeat = key->isAutoRepeat();
    if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier)) {
        if (!repeat) triggerManually();
        return true;
    }
    // Tab is handled here whether or not a list is open, so the list is gone before the focus
    // moves on.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !repeat) {
        close();
        // Qt normally reports Shift+Tab as Key_Backtab, but Tab with the Shift modifier counts
        // too. Either one gives backwards = true and so focusNextPrevChild(false).
        const bool backwards = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        focusNextPrevChild(!backwards);
        return true;
    }
    // With the list closed, the remaining keys go to the line edit untouched.
    if (!dropdown_) return false;
    switch (key->key()) {
        case Qt::Key_Down:
            return dropdown_->step(1, repeat);
        case Qt::Key_Up:
            return dropdown_->step(-1, repeat);
        case Qt::Key_Return:
            if (repeat) return false;
            dropdown_->pickHighlighted();
            return true;
        case Qt::Key_Escape:
            if (repeat) return false;
            close();
            return true;
        default:
            return false;
    }
}

}  // namespace tolvo
