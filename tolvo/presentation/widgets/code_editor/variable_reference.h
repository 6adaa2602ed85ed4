#pragma once

#include <QColor>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace tolvo {

// A variable reference is a name between "{{" and "}}": `\{\{([^}]*)\}\}`.
const QRegularExpression& variableReferencePattern();

enum class VariableReferenceKind { defined, undefined, builtIn };

struct VariableReference {
    int start = 0;   // UTF-16 index of the first "{"
    int length = 0;  // braces included
    QString name;    // the part between the braces, without surrounding white space
    bool operator==(const VariableReference&) const = default;
};

// Every reference of `text`, left to right, not overlapping.
std::vector<VariableReference> findVariableReferences(QStringView text);

// A name beginning with "$" is a built-in function; an empty name never resolves.
VariableReferenceKind classifyVariable(const QString& name, const std::optional<QSet<QString>>& resolvedNames);
inline bool isResolvedVariable(const QString& name, const std::optional<QSet<QString>>& resolvedNames) {
    return classifyVariable(name, resolvedNames) != VariableReferenceKind::undefined;
}

// The text and tint of a reference (ARGB): defined ones green, undefined ones red, built-in
// functions in the built-in colour of the code theme.
struct VariableReferenceColors {
    QColor text;
    QColor background;
};
VariableReferenceColors variableReferenceColors(VariableReferenceKind kind, bool isDark);

}  // namespace tolvo
