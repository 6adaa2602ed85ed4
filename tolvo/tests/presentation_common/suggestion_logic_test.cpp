/*
 * Tests the plain functions behind variable suggestions, with no widgets: finding the name being
 * typed, replacing a reference with the picked name, and placing the dropdown and the hover card.
 * The text cases write the caret as a mark inside the string, and withCaret turns that into text
 * and offset for both input and expected output. The placement cases spell out their sums, so a
 * changed margin or row height shows up as a number.
 */
#include "presentation/common/suggestion_logic.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// A "|" in the text marks the caret.
std::pair<QString, int> withCaret(const char* marked) {
    QString text = q(marked);
    // Takes the first "|", so a marked text needs one and cannot use that character otherwise. The
    // caret counts UTF-16 units: "é{{ü😀|" gives 6.
    const int caret = static_cast<int>(text.indexOf(u'|'));
    text.remove(caret, 1);
    return {text, caret};
}

TEST(SuggestionLogicTest, TheQueryIsTheNameTypedAfterTwoBraces) {
    struct Row {
        const char* marked;
        std::optional<const char*> query;
    };
    // An empty query differs from none: "x {{|" yields "" because a reference has just begun,
    // while a blank, a brace or a line break after the braces yields nullopt. In "{{x}} {{y|z"
    // only "y" counts, as the query ends at the caret.
    for (const Row& r : {Row{"{{ba|", "ba"}, Row{"x {{|", ""}, Row{"{{ba |", std::nullopt}, Row{"{{b{a|", std::nullopt},
                         Row{"{{a}|", std::nullopt}, Row{"{ba|", std::nullopt}, Row{"{{a\nb|", std::nullopt},
                         Row{"é{{ü😀|", "ü😀"}, Row{"{{x}} {{y|z", "y"}}) {
        const auto [text, caret] = withCaret(r.marked);
        const auto query = variableQueryAtCaret(text, caret);
        if (r.query) {
            ASSERT_TRUE(query) << r.marked;
            EXPECT_EQ(*query, q(*r.query)) << r.marked;
        } else {
            EXPECT_FALSE(query) << r.marked;
        }
    }
    // A caret beyond the end of the text gives no query.
    EXPECT_FALSE(variableQueryAtCaret(q("{{a"), 9));
}

TEST(SuggestionLogicTest, PickingReplacesTheReferenceAroundTheCaret) {
    struct Row {
        const char* marked;
        const char* line;  // single-line inputs
        const char* code;  // the code editor
    };
    for (const Row& r : {
             // Text up to the closing braces is replaced, and a lone "}" is absorbed. A line break
             // stops the search, so "}}" on the next line stays. With three opening braces the
             // single-line version drops the extra one and the code version keeps it.
             Row{"{{ho|st}}", "{{host}}|", "{{host}}|"},
             Row{"{{ho| and more}} text", "{{host}}| text", "{{host}}| text"},
             Row{"{{ho|}", "{{host}}|", "{{host}}|"},
             Row{"{{{to|", "{{host}}|", "{{{host}}|"},
             Row{"a {{ho|\nb}}", "a {{host}}|\nb}}", "a {{host}}|\nb}}"},
             Row{"é {{h|}} ü", "é {{host}}| ü", "é {{host}}| ü"},
         }) {
        const auto [text, caret] = withCaret(r.marked);
        const auto line = insertVariableInLine(text, caret, q("host"));
        const auto code = insertVariableInCode(text, caret, q("host"));
        ASSERT_TRUE(line && code) << r.marked;
        const auto [lineText, lineCaret] = withCaret(r.line);
        const auto [codeText, codeCaret] = withCaret(r.code);
        EXPECT_EQ(line->text, lineText) << r.marked;
        EXPECT_EQ(line->caret, lineCaret) << r.marked;
        EXPECT_EQ(code->text, codeText) << r.marked;
        EXPECT_EQ(code->caret, codeCaret) << r.marked;
    }
    // Without two opening braces before the caret there is nothing to replace, so no edit is
    // returned.
    EXPECT_FALSE(insertVariableInLine(q("abc"), 2, q("x")));
    EXPECT_FALSE(insertVariableInCode(q("{abc"), 2, q("x")));
}

TEST(SuggestionLogicTest, DropdownsOpenWhereThereIsRoom) {
    const QSize window(1000, 700);
    const auto below = placeLineDropdown(QRect(100, 100, 300, 30), window, 3);
    EXPECT_FALSE(below.upwards);
    // The top is 100 + 30 + a gap of 4 = 134.
    EXPECT_EQ(below.geometry, QRect(100, 134, 250, 3 * 48 + 8));
    const auto above = placeLineDropdown(QRect(100, 640, 300, 30), window, 10);
    EXPECT_TRUE(above.upwards);
    // Ten options are capped at six visible rows, 296 high. Below the input only 26 of the
    // window's 700 would remain, so the list opens upwards.
    EXPECT_EQ(above.geometry.height(), 6 * 48 + 8);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to get the edge.
    EXPECT_EQ(above.geometry.bottom() + 1, 640 - 4);

    const QRect editor(50, 100, 800, 500);
    const auto downwards = placeCaretDropdown(editor, QRect(300, 140, 2, 20), window, 2);
    EXPECT_EQ(downwards.geometry, QRect(300, 164, 280, 2 * 48 + 8));
    const auto upwards = placeCaretDropdown(editor, QRect(300, 600, 2, 20), window, 8);
    EXPECT_TRUE(upwards.upwards);
    EXPECT_EQ(upwards.geometry.top(), 600 - 296 - 4);
    // A list longer than the room below ends 8 inside the window rather than beyond its edge.
    const auto shortened = placeCaretDropdown(QRect(16, 16, 728, 408), QRect(140, 150, 2, 20), QSize(760, 440), 15);
    EXPECT_FALSE(shortened.upwards);
    // The top is 174 and the lower limit 432, which leaves 258 instead of the full 296. Above the
    // caret there are just 150, so opening upwards would not help.
    EXPECT_EQ(shortened.geometry.top(), 150 + 20 + 4);
    EXPECT_EQ(shortened.geometry.bottom() + 1, 440 - 8);
    // A caret far to the right stops 320 short of the editor's right edge; never left of 40.
    EXPECT_EQ(placeCaretDropdown(editor, QRect(845, 140, 2, 20), window, 1).geometry.left(), 50 + 800 - 320);
    EXPECT_EQ(placeCaretDropdown(editor, QRect(55, 140, 2, 20), window, 1).geometry.left(), 50 + 40);
}

TEST(SuggestionLogicTest, TheHoverCardStaysInsideTheWindow) {
    const QSize window(800, 600);
    // The card normally sits 20 below the point. Near the right edge it moves left to keep a
    // margin of 8, and near the bottom it goes 160 above the point instead.
    EXPECT_EQ(placeHoverCard(QPoint(100, 100), window), QPoint(100, 120));
    EXPECT_EQ(placeHoverCard(QPoint(790, 100), window), QPoint(800 - 280 - 8, 120));
    EXPECT_EQ(placeHoverCard(QPoint(100, 590), window), QPoint(100, 590 - 160));
    EXPECT_EQ(placeHoverCard(QPoint(2, 2), window), QPoint(8, 22));
}

}  // namespace
}  // namespace tolvo
