#pragma once

#include <QString>

#include "presentation/widgets/code_editor/code_language.h"

namespace tolvo {

struct CodeStats {
    int lines = 0;
    int characters = 0;  // UTF-16 code units
    int words = 0;
    bool operator==(const CodeStats&) const = default;
};

// The validators and counts of the editor toolbar. Validators never fail: anything that goes
// wrong inside them reads as invalid. Variable references are hidden first, so they never
// count as syntax errors.
class CodeEditorUtils {
public:
    CodeEditorUtils() = delete;

    static bool isValidCode(const QString& text, CodeLanguage language);
    static bool isValidJson(const QString& text);
    static bool isValidXml(const QString& text);
    static bool isValidHtml(const QString& text);
    static bool isValidJavaScript(const QString& text);
    static CodeStats getCodeStats(const QString& text);
    static int getWordCount(const QString& text);
    // 999, 1.0K, 2.3M.
    static QString formatCount(long long count);
};

}  // namespace tolvo
