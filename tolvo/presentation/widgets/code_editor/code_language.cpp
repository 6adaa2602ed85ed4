/*
 * Looks languages up by name and names by language in one small table, with text as the fallback
 * in both directions.
 */
#include "presentation/widgets/code_editor/code_language.h"

namespace tolvo {

CodeLanguage CodeLanguageConfig::getLanguageFromString(const QString& displayName) {
    for (const auto& e : kDisplayNames)
        if (displayName == QLatin1String(e.displayName)) return e.language;
    // Reached only when no name matched exactly; this pass lets "json" find JSON.
    for (const auto& e : kDisplayNames)
        if (displayName.compare(QLatin1String(e.displayName), Qt::CaseInsensitive) == 0) return e.language;
    return CodeLanguage::text;
}

QString CodeLanguageConfig::displayName(CodeLanguage language) {
    for (const auto& e : kDisplayNames)
        if (e.language == language) return QString::fromLatin1(e.displayName);
    return QStringLiteral("Text");
}

}  // namespace tolvo
