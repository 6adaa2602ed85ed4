#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <vector>

class QsciScintillaBase;

namespace tolvo {

// Texts on the Qt side are counted in UTF-16 code units (QString indices); the code-editor
// control stores UTF-8 and counts bytes. Every conversion between the two goes through here.
namespace text_offsets {

// The number of UTF-8 bytes that `text` encodes to.
int utf8Length(QStringView text);
// The UTF-8 byte offset of UTF-16 index `utf16` of `text` (clamped to the text). An index
// between the two halves of a surrogate pair counts as the start of the pair.
int utf8OffsetOf(QStringView text, int utf16);
// The UTF-16 index of UTF-8 byte offset `utf8` of `bytes` (clamped). An offset inside a
// multi-byte sequence counts as the start of that sequence.
int utf16OffsetOf(QByteArrayView bytes, int utf8);

}  // namespace text_offsets

// A line table of one text: the UTF-16 index and the UTF-8 byte offset at which every line
// starts. Built once for a text that does not change (a formatted response body), it converts
// in O(log lines + line length).
class TextLineTable {
public:
    TextLineTable() = default;
    explicit TextLineTable(QStringView text);

    int lineCount() const { return static_cast<int>(utf16Starts_.size()); }
    int lineOfUtf16(int utf16) const;
    int utf16StartOfLine(int line) const { return utf16Starts_.at(line); }
    long long utf8StartOfLine(int line) const { return utf8Starts_.at(line); }
    // The UTF-8 byte offset of UTF-16 index `utf16` of the text the table was built from.
    long long utf8Offset(QStringView text, int utf16) const;

private:
    std::vector<int> utf16Starts_;
    std::vector<long long> utf8Starts_;
};

// Converts between UTF-16 offsets and byte positions of the document a code-editor control
// holds, through the control's own UTF-16 line index (kept up to date by the control on every
// change). The control must be in UTF-8 mode.
class EditorPositions {
public:
    explicit EditorPositions(QsciScintillaBase& control);
    ~EditorPositions();
    // The control shows another document: the index is made for that one (the one it had went
    // with the old document).
    void documentReplaced();
    EditorPositions(const EditorPositions&) = delete;
    EditorPositions& operator=(const EditorPositions&) = delete;

    // The byte position of UTF-16 offset `utf16` of the whole document (clamped).
    long bytePosition(int utf16) const;
    // The UTF-16 offset of byte position `position` of the whole document (clamped).
    int utf16Offset(long position) const;
    // The UTF-16 length of the whole document.
    int utf16Length() const;

private:
    QsciScintillaBase& control_;
};

}  // namespace tolvo
