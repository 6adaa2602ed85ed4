/*
 * Checks the conversion between Qt's UTF-16 offsets and the UTF-8 byte positions that the editor
 * control uses. The samples mix characters of one to four bytes, since in plain ASCII the two
 * counts would be equal and a mix-up would go unseen.
 */
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include "presentation/widgets/code_editor/text_offsets.h"

namespace tolvo {
namespace {

// "a", "é" (2 bytes), "😀" (4 bytes, two UTF-16 units), "中" (3 bytes), "\n", "b".
const QString kText = QString::fromUtf8("aé😀中\nb");

TEST(TextOffsetsTest, ConvertsBetweenUtf16AndUtf8WithinAText) {
    struct Row {
        int utf16;
        int utf8;
    };
    // After "aé" the UTF-16 offset is 2 but the byte offset 1 + 2 = 3. Offset 3 is left out, as it
    // splits the emoji and rounds down below.
    for (const Row r : {Row{0, 0}, Row{1, 1}, Row{2, 3}, Row{4, 7}, Row{5, 10}, Row{6, 11}, Row{7, 12}}) {
        EXPECT_EQ(text_offsets::utf8OffsetOf(kText, r.utf16), r.utf8) << r.utf16;
        EXPECT_EQ(text_offsets::utf16OffsetOf(kText.toUtf8(), r.utf8), r.utf16) << r.utf8;
    }
    EXPECT_EQ(text_offsets::utf8OffsetOf(kText, 3), 3);            // inside the surrogate pair
    EXPECT_EQ(text_offsets::utf16OffsetOf(kText.toUtf8(), 5), 2);  // inside the emoji's bytes
    EXPECT_EQ(text_offsets::utf8Length(kText), kText.toUtf8().size());
    // An offset beyond the end is clamped to the text's length, here 12 bytes.
    EXPECT_EQ(text_offsets::utf8OffsetOf(kText, 99), kText.toUtf8().size());
}

TEST(TextOffsetsTest, TheLineTableFindsLinesAndBytes) {
    const QString text = QString::fromUtf8("é\n😀x\n\nz");
    TextLineTable table(text);
    ASSERT_EQ(table.lineCount(), 4);
    EXPECT_EQ(table.lineOfUtf16(0), 0);
    EXPECT_EQ(table.lineOfUtf16(2), 1);
    EXPECT_EQ(table.lineOfUtf16(6), 2);
    EXPECT_EQ(table.lineOfUtf16(7), 3);
    EXPECT_EQ(table.utf8StartOfLine(1), 3);
    EXPECT_EQ(table.utf8Offset(text, 5), 3 + 4 + 1);  // the line break after "😀x"
    EXPECT_EQ(table.utf8Offset(text, 8), text.toUtf8().size());
}

TEST(TextOffsetsTest, TheControlsBytePositionsMapBackToUtf16) {
    QsciScintilla control;
    // Set before the text goes in, so that the control stores it as UTF-8.
    control.setUtf8(true);
    control.setText(kText + QString::fromUtf8("\nñ🎉"));
    EditorPositions positions(control);
    const QString all = control.text();
    EXPECT_EQ(positions.utf16Length(), all.size());
    for (int i = 0; i <= all.size(); ++i) {
        // A low surrogate has no byte position of its own, so offsets 3 and 10 cannot make the
        // round trip.
        if (i < all.size() && all[i].isLowSurrogate()) continue;
        const long byte = positions.bytePosition(i);
        EXPECT_EQ(byte, text_offsets::utf8OffsetOf(all, i)) << i;
        EXPECT_EQ(positions.utf16Offset(byte), i) << i;
    }
}

}  // namespace
}  // namespace tolvo
