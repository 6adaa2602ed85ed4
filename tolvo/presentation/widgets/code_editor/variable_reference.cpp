/*
 * Finds `{{name}}` references in a text, sorts names into defined, built-in and undefined, and
 * picks the colours for each kind.
 */
#include "presentation/widgets/code_editor/variable_reference.h"

namespace tolvo {

const QRegularExpression& variableReferencePattern() {
    // Compiled on the first call and shared afterwards. The name may be empty or run over a line
    // break, but cannot hold a "}".
    static const QRegularExpression pattern(QStringLiteral("\\{\\{([^}]*)\\}\\}"));
    return pattern;
}

std::vector<VariableReference> findVariableReferences(QStringView text) {
    std::vector<VariableReference> out;
    auto it = variableReferencePattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // The range keeps the inner spaces that the name loses: "x {{ id }}" gives start 2, length
        // 8 and "id".
        out.push_back(
            {static_cast<int>(m.capturedStart(0)), static_cast<int>(m.capturedLength(0)), m.captured(1).trimmed()});
    }
    return out;
}

VariableReferenceKind classifyVariable(const QString& name, const std::optional<QSet<QString>>& resolvedNames) {
    if (name.isEmpty()) return VariableReferenceKind::undefined;
    // Tested before the set, so a built-in needs no entry there; without a set, other names are
    // undefined.
    if (name.startsWith(u'$')) return VariableReferenceKind::builtIn;
    if (resolvedNames && resolvedNames->contains(name)) return VariableReferenceKind::defined;
    return VariableReferenceKind::undefined;
}

VariableReferenceColors variableReferenceColors(VariableReferenceKind kind, bool isDark) {
    // fromRgba keeps the alpha byte, which makes the backgrounds translucent: 0x26 is about 15%,
    // 0x1A about 10%.
    const auto argb = [](quint32 v) { return QColor::fromRgba(v); };
    switch (kind) {
        case VariableReferenceKind::defined:
            return isDark ? VariableReferenceColors{argb(0xFF4CAF50), argb(0x264CAF50)}
                          : VariableReferenceColors{argb(0xFF0B7B3E), argb(0x1A4CAF50)};
        case VariableReferenceKind::builtIn:
            return isDark ? VariableReferenceColors{argb(0xFF4EC9B0), argb(0x264EC9B0)}
                          : VariableReferenceColors{argb(0xFF267F99), argb(0x1A267F99)};
        case VariableReferenceKind::undefined:
            break;
    }
    return isDark ? VariableReferenceColors{argb(0xFFFF6B6B), argb(0x26FF6B6B)}
                  : VariableReferenceColors{argb(0xFFD13438), argb(0x1AD13438)};
}

}  // namespace tolvo
