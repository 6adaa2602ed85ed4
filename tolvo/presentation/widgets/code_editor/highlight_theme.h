#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tolvo {

// The colours of the code editor's grammar scopes in the dark or the light appearance.
struct ScopeStyle {
    QString scope;
    QColor color;
    bool italic = false;
};

struct HighlightTheme {
    QColor text;        // "root"
    QColor background;  // "root"
    std::vector<ScopeStyle> scopes;

    static HighlightTheme forAppearance(bool isDark);
    // The style of a token: its innermost scope that the theme knows; none for plain text.
    std::optional<int> styleIndexOf(const QStringList& scopes) const;
};

// Gutter, selection and search colours around the text.
struct EditorChrome {
    QColor gutterBackground;
    QColor lineNumber;
    QColor currentLineNumber;
    QColor errorMark;
    QColor warningMark;
    QColor otherMatch;

    static EditorChrome forAppearance(bool isDark);
};

// The code-editor control sizes its fonts in points; the theme's sizes are pixels, as the rest
// of the application draws them. A font of `family` as tall as `pixels` on this screen.
QFont codeFont(const QString& family, double pixels);

}  // namespace tolvo
