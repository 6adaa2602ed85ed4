/*
 * Maps the dark or light flag to the colours of the editor's text, scopes and surroundings, and
 * turns a pixel height into a font. Scope colours are copied row by row from a fixed table, so
 * both appearances list the same scopes in the same order, and an index from styleIndexOf means
 * the same scope in either. That index is a position in the theme's scopes vector.
 */
#include "presentation/widgets/code_editor/highlight_theme.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace tolvo {
namespace {

QColor rgb(quint32 v) {
    return QColor::fromRgb(v);
}

}  // namespace

HighlightTheme HighlightTheme::forAppearance(bool isDark) {
    struct Row {
        const char* scope;
        quint32 dark;
        quint32 light;
        bool italic;
    };
    static constexpr Row kRows[] = {
        {"keyword", 0x569CD6, 0x0000FF, false},
        {"operator", 0xD4D4D4, 0x1E1E1E, false},
        {"function", 0xDCDCAA, 0x795E26, false},
        {"title", 0xDCDCAA, 0x795E26, false},
        {"comment", 0x6A9955, 0x008000, true},
        {"string", 0xCE9178, 0xA31515, false},
        {"number", 0xB5CEA8, 0x098658, false},
        {"literal", 0x569CD6, 0x0000FF, false},
        {"built_in", 0x4EC9B0, 0x267F99, false},
        {"variable", 0x9CDCFE, 0x001080, false},
        {"attr", 0x9CDCFE, 0x001080, false},
        {"attribute", 0x9CDCFE, 0x001080, false},
        {"type", 0x4EC9B0, 0x267F99, false},
        {"name", 0x9CDCFE, 0x001080, false},
        {"property", 0x9CDCFE, 0x001080, false},
        {"params", 0x9CDCFE, 0x001080, false},
        {"punctuation", 0xD4D4D4, 0x1E1E1E, false},
        {"meta", 0x9CDCFE, 0x001080, false},
        {"tag", 0x569CD6, 0x800000, false},
        {"selector-tag", 0x569CD6, 0x800000, false},
        {"selector-class", 0xD7BA7D, 0x800000, false},
        {"regexp", 0xD16969, 0x811F3F, false},
        {"symbol", 0xDCDCAA, 0x795E26, false},
    };
    HighlightTheme theme;
    theme.text = isDark ? rgb(0xD4D4D4) : rgb(0x1E1E1E);
    theme.background = isDark ? rgb(0x1E1E1E) : rgb(0xFFFFFF);
    for (const Row& r : kRows)
        theme.scopes.push_back({QString::fromLatin1(r.scope), rgb(isDark ? r.dark : r.light), r.italic});
    return theme;
}

// Reads the list from the back, because Highlighter puts the innermost scope last, and compares
// whole names. For {"comment", "doctag"} no row fits doctag, so the search falls back to comment
// and gives 4.
std::optional<int> HighlightTheme::styleIndexOf(const QStringList& tokenScopes) const {
    for (auto it = tokenScopes.crbegin(); it != tokenScopes.crend(); ++it)
        for (int i = 0; i < static_cast<int>(scopes.size()); ++i)
            if (scopes[i].scope == *it) return i;
    return std::nullopt;
}

EditorChrome EditorChrome::forAppearance(bool isDark) {
    if (isDark) return {rgb(0x1E1E1E), rgb(0x6E6E6E), rgb(0xFFFFFF), rgb(0xE53935), rgb(0xFFA726), rgb(0x264F78)};
    return {rgb(0xFFFFFF), rgb(0x6A737D), rgb(0x1A1A1A), rgb(0xE53935), rgb(0xFFA726), rgb(0xADD6FF)};
}

QFont codeFont(const QString& family, double pixels) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    QFont font(family);
    font.setStyleHint(QFont::Monospace);
    // A point is 1/72 inch, so 16 pixels at 96 dpi give 16 * 72 / 96 = 12 points. The floor of one
    // pixel keeps the size above zero, as setPointSizeF requires.
    font.setPointSizeF(std::max(1.0, pixels) * 72.0 / dpi);
    return font;
}

}  // namespace tolvo
