#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

enum class SyntaxTokenClass {
    base,
    keyword,
    builtin,
    function,
    property,
    string,
    number,
    comment,
    operatorToken,
    punctuation,
    bracket,
    regex,
    interpolation
};

// How one token class is drawn: "Consolas" 12 with line height 1.5 for all of them.
struct SyntaxStyle {
    std::uint32_t rgb = 0;  // 0xRRGGBB
    int weight = 400;
    bool italic = false;
    bool operator==(const SyntaxStyle&) const = default;
};

struct SyntaxRun {
    std::u16string text;
    SyntaxTokenClass tokenClass = SyntaxTokenClass::base;
    bool operator==(const SyntaxRun&) const = default;
};

// A one-pass tokenizer of JavaScript for read-only display. Every character of the input is in
// exactly one run, in input order; positions count UTF-16 code units.
class JavaScriptSyntaxHighlighter {
public:
    // An empty text gives one empty base run.
    static std::vector<SyntaxRun> highlight(std::u16string_view code);
    static SyntaxStyle style(SyntaxTokenClass tokenClass, bool dark);

private:
    static void tokenize(std::u16string_view text, std::vector<SyntaxRun>& out);
};

}  // namespace tolvo
