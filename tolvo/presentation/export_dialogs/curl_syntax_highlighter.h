#pragma once

#include <QColor>
#include <QString>
#include <QTextEdit>
#include <vector>

#include "presentation/theme/themed.h"

namespace tolvo {

enum class CurlTokenType { command, flag, url, header, data, string, value };

// One coloured piece of a curl command. `comment` and `plain` (white space, line breaks) are not
// tokens; a plain span and a value token share the plain text colour.
struct CurlSpan {
    enum class Kind { token, plain, comment };
    QString text{};
    Kind kind = Kind::plain;
    CurlTokenType type = CurlTokenType::value;

    bool operator==(const CurlSpan&) const = default;
};

// Colours a curl command line by line. Display only: the spans, read in order, are the input.
class CurlSyntaxHighlighter {
public:
    static std::vector<CurlSpan> highlightCurl(const QString& text);
    static QColor colorOf(const CurlSpan& span, bool dark);
    static int weightOf(const CurlSpan& span);
};

// A curl command, highlighted for the theme, selectable, with the platform's context menu.
class CurlSyntaxText : public Themed<QTextEdit> {
    Q_OBJECT

public:
    explicit CurlSyntaxText(QWidget* parent = nullptr);
    void setCommand(const QString& command);
    QString command() const { return command_; }

protected:
    void onThemeChanged() override;

private:
    void render();
    QString command_;
};

}  // namespace tolvo
