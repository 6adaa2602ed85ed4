#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>
#include <vector>

#include "presentation/widgets/code_editor/variable_reference.h"

namespace tolvo {

// One piece of a highlighted single-line text: plain, or a whole reference (braces included).
struct HighlightPiece {
    int start = 0;
    int length = 0;
    std::optional<VariableReferenceKind> kind;  // none: plain text
    bool operator==(const HighlightPiece&) const = default;
};

// Colours the variable references of a single-line input: known names green, unknown ones red,
// built-in functions ("$" names) in their own colour, each on a faint tint and in semibold.
// While no set of known names is given the input shows plain text. The text itself stays in
// the input.
class VariableHighlightTextEditingController : public QObject {
    Q_OBJECT
public:
    explicit VariableHighlightTextEditingController(QLineEdit& input);

    QLineEdit& input() const { return *input_; }
    const std::optional<QSet<QString>>& resolvedVariableNames() const { return names_; }
    // Stored (and the input repainted) only when it differs from the stored set.
    void setResolvedVariableNames(std::optional<QSet<QString>> names);
    bool isDark() const { return dark_; }
    void setIsDark(bool dark);
    // Paints the input again after something the colours depend on changed without its text
    // changing (the input went from hidden to shown characters).
    void refresh() { apply(); }

    // The pieces of `text`, left to right; without a set of names, one plain piece.
    static std::vector<HighlightPiece> buildTextSpan(const QString& text, const std::optional<QSet<QString>>& names);
    std::vector<HighlightPiece> pieces() const { return buildTextSpan(input_->text(), names_); }

signals:
    void changed();

private:
    void apply();

    QPointer<QLineEdit> input_;
    std::optional<QSet<QString>> names_;
    bool dark_ = false;
};

}  // namespace tolvo
