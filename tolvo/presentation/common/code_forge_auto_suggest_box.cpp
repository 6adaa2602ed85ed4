/*
 * Offers variable completion in a code editor by reading the line under the caret after each
 * reported edit or caret move. The editor's signal leads to onEditorChanged(), which closes,
 * refilters or opens the dropdown, while keys come in through an event filter on the editor's
 * control. A choice ends in pick(), which rewrites the caret's line, closes the list and then
 * tells the owner. A null dropdown_ is the closed state, and lastModification_ tells an edit from
 * a mere caret move.
 */
#include "presentation/common/code_forge_auto_suggest_box.h"

#include <QKeyEvent>

#include "presentation/common/suggestion_logic.h"

namespace tolvo {

CodeForgeAutoSuggestBox::CodeForgeAutoSuggestBox(SuggestServices services, CodeForgeEditor& editor, Props props)
    : QObject(&editor),
      services_(services),
      editor_(editor),
      control_(editor.control()),
      props_(std::move(props)),
      visibility_(props_.visibility) {
    // Starting from the current count keeps the first caret move from passing for an edit and
    // opening the list.
    lastModification_ = editor_.modificationCount();
    connect(&editor_, &CodeForgeEditor::contentOrCaretChanged, this, [this] { onEditorChanged(); });
    control_->installEventFilter(this);
}

CodeForgeAutoSuggestBox::~CodeForgeAutoSuggestBox() {
    if (control_) control_->removeEventFilter(this);
    // Deleted at once, not with deleteLater(), because the dropdown's callbacks capture this.
    if (dropdown_) delete dropdown_.data();
    if (visibility_) visibility_->set(false);
}

std::optional<QString> CodeForgeAutoSuggestBox::queryAtCaret() const {
    // The query never reaches past a line break, so the caret's line is enough.
    int lineStart = 0;
    // Offsets count from the start of the document, the query from the start of the line: caret 25
    // in a line starting at 20 is column 5.
    const int caret = editor_.caretOffset();
    const QString line = editor_.lineAt(caret, &lineStart);
    return variableQueryAtCaret(line, caret - lineStart);
}

void CodeForgeAutoSuggestBox::itemsChanged() {
    if (!dropdown_) return;
    const auto query = queryAtCaret();
    if (!query) return close();
    dropdown_->filter(*query);
    if (dropdown_->items().empty()) return close();
    dropdown_->rebuild();
    place();
}

void CodeForgeAutoSuggestBox::onEditorChanged() {
    // During an Enter pick the text changes made by pick() must not refilter or close the list
    // that is still handling the key. pick() records the new count itself.
    if (keyboardPick_) return;
    const bool changed = editor_.modificationCount() != lastModification_;
    lastModification_ = editor_.modificationCount();
    const auto query = queryAtCaret();
    if (!query) return close();
    if (dropdown_) {
        dropdown_->filter(*query);
        if (dropdown_->items().empty()) return close();
        dropdown_->rebuild();
        place();
        return;
    }
    // A caret move alone refilters an open list but opens none; with the count going from 7 to 8,
    // a closed list opens.
    if (changed) open();
}

void CodeForgeAutoSuggestBox::open() {
    const auto query = queryAtCaret();
    if (!query) return;
    if (!dropdown_)
        dropdown_ = new SuggestDropdown(
            props_.source, services_, [this](int item) { pick(item); }, [this] { close(); }, editor_.window());
    dropdown_->filter(*query);
    // The dropdown has to exist before it can filter, so an empty result discards it again through
    // close().
    if (dropdown_->items().empty()) return close();
    dropdown_->rebuild();
    place();
    dropdown_->show();
    dropdown_->raise();
    if (visibility_) visibility_->set(true);
}

void CodeForgeAutoSuggestBox::close() {
    if (dropdown_) {
        dropdown_->hide();
        // close() can be called from the dropdown's own callbacks, so deletion waits for the event
        // loop. The pointer is cleared here because a QPointer would stay set until then and
        // isOpen() would still say yes.
        dropdown_->deleteLater();
        dropdown_ = nullptr;
    }
    if (visibility_) visibility_->set(false);
}

void CodeForgeAutoSuggestBox::place() {
    if (!dropdown_) return;
    QWidget* window = editor_.window();
    const QRect editor(editor_.mapTo(window, QPoint(0, 0)), editor_.size());
    // The caret rectangle is moved into window coordinates: an editor at (40, 100) with its caret
    // at (12, 30) gives (52, 130).
    const QRect caret = editor_.caretRect().translated(editor.topLeft());
    dropdown_->setGeometry(placeCaretDropdown(editor, caret, window->size(),
                                              static_cast<int>(dropdown_->items().size()), dropdown_->rowHeight())
                               .geometry);
}

void CodeForgeAutoSuggestBox::pick(int item) {
    // Marking the dropdown makes a second pick from the same list return here.
    if (!dropdown_ || dropdown_->isSelecting()) return;
    dropdown_->markSelecting();
    int lineStart = 0;
    const int caret = editor_.caretOffset();
    const QString line = editor_.lineAt(caret, &lineStart);
    const auto inserted = insertVariableInCode(line, caret - lineStart, props_.nameOf(item));
    if (inserted) {
        // The whole line is exchanged, so the returned caret is relative to it: a line of 8
        // characters starting at 20 replaces 20 to 28, and a caret of 6 lands at 26.
        editor_.replaceRange(lineStart, lineStart + static_cast<int>(line.size()), inserted->text);
        editor_.setCaretOffset(lineStart + inserted->caret);
        lastModification_ = editor_.modificationCount();
    }
    close();
    if (props_.onSelected) props_.onSelected(item);
}

bool CodeForgeAutoSuggestBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != control_.data() || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool repeat = key->isAutoRepeat();
    // Tested before the check for an open list, since this key has to work on a closed one. It is
    // consumed even when nothing opens, so no space gets into the text.
    if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier)) {
        if (!repeat && queryAtCaret()) open();
        return true;
    }
    if (!dropdown_) return false;
    switch (key->key()) {
        case Qt::Key_Down:
            // The result of step() decides whether the editor also sees the arrow key.
            return dropdown_->step(1, repeat);
        case Qt::Key_Up:
            return dropdown_->step(-1, repeat);
        case Qt::Key_Return:
            if (repeat) return false;
            if (!dropdown_->items().empty()) {
                keyboardPick_ = true;
                dropdown_->pickHighlighted();
                keyboardPick_ = false;
            }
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
