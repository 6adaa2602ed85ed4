/*
 * Keeps the variable references of a line edit coloured by sending it input-method events that
 * carry only text formats. Text changes, a new set of names and a theme switch all end in apply(),
 * which splits the current text through pieces() and sends the formats again. The stored text is
 * never edited.
 */
#include "presentation/common/variable_highlight_text_editing_controller.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTextCharFormat>

namespace tolvo {

VariableHighlightTextEditingController::VariableHighlightTextEditingController(QLineEdit& input)
    : QObject(&input), input_(&input) {
    connect(input_, &QLineEdit::textChanged, this, [this] { apply(); });
}

void VariableHighlightTextEditingController::setResolvedVariableNames(std::optional<QSet<QString>> names) {
    if (names_ == names) return;
    names_ = std::move(names);
    apply();
    emit changed();
}

void VariableHighlightTextEditingController::setIsDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    apply();
    emit changed();
}

std::vector<HighlightPiece> VariableHighlightTextEditingController::buildTextSpan(
    const QString& text, const std::optional<QSet<QString>>& names) {
    // Pieces join without gaps or overlaps: for ten characters with a reference at 3 of length 5,
    // they are 0-2 plain, 3-7 reference and 8-9 plain. Empty text still yields one piece, of
    // length 0.
    if (!names || text.isEmpty()) return {{0, static_cast<int>(text.size()), std::nullopt}};
    std::vector<HighlightPiece> pieces;
    int last = 0;
    for (const VariableReference& ref : findVariableReferences(text)) {
        if (ref.start > last) pieces.push_back({last, ref.start - last, std::nullopt});
        pieces.push_back({ref.start, ref.length, classifyVariable(ref.name, names)});
        last = ref.start + ref.length;
    }
    if (last < text.size()) pieces.push_back({last, static_cast<int>(text.size()) - last, std::nullopt});
    return pieces;
}

void VariableHighlightTextEditingController::apply() {
    if (!input_) return;
    // The input draws extra formats given to it as input-method attributes; their starts are
    // relative to the caret.
    QList<QInputMethodEvent::Attribute> attributes;
    if (input_->echoMode() == QLineEdit::Normal) {
        const int caret = input_->cursorPosition();
        for (const HighlightPiece& piece : pieces()) {
            if (!piece.kind) continue;
            const VariableReferenceColors colors = variableReferenceColors(*piece.kind, dark_);
            QTextCharFormat format;
            format.setForeground(colors.text);
            format.setBackground(colors.background);
            format.setFontWeight(QFont::DemiBold);
            // With the caret at 5, a piece starting at 3 is sent as -2.
            attributes.append({QInputMethodEvent::TextFormat, piece.start - caret, piece.length, format});
        }
    }
    // Sent even without attributes, since that clears formats set earlier, for instance when the
    // names are withdrawn or the echo mode hides the characters.
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(input_, &event);
}

}  // namespace tolvo
