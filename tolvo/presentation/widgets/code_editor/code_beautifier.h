#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "presentation/widgets/code_editor/code_language.h"

namespace tolvo {

// Hides variable references behind numbered placeholders ("__LUMO_ENV_0__", ...) so that a
// text holding them can be parsed and rewritten, and puts them back afterwards.
class EnvVarPlaceholder {
public:
    EnvVarPlaceholder() = delete;

    // Placeholder as written (quotes included in quoted mode) to the piece it replaced, in order.
    using Map = std::vector<std::pair<QString, QString>>;
    struct Result {
        QString text;
        Map placeholders;
    };

    // Quoted mode: a reference outside a JSON string becomes a quoted placeholder, and a
    // reference runs to the next "}}" (it may hold "}" and line breaks). Unquoted mode: every
    // match of the variable-reference pattern becomes a bare placeholder.
    static Result replaceWithPlaceholders(const QString& text, bool quoted = true);
    static QString restoreFromPlaceholders(QString text, const Map& placeholders);
};

// Reformats editor text for one language. Never fails: a text it cannot format comes back as
// it was.
class CodeBeautifier {
public:
    CodeBeautifier() = delete;

    static QString beautifyCode(const QString& text, CodeLanguage language);

    static QString formatText(const QString& text);
    static QString formatJavaScript(const QString& text);
    static QString formatJson(const QString& text);
    static QString formatXml(const QString& text);
    static QString formatGraphQL(const QString& text);

private:
    static QString formatJavaScriptBasic(const QString& text);
    static QString attemptJsonFix(const QString& text);
    static QString formatXmlBasic(const QString& text);
};

}  // namespace tolvo
