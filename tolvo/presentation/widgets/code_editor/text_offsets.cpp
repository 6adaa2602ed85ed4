/*
 * Converts between UTF-16 indices and UTF-8 byte counts: by walking a string, through a table of
 * line starts for a fixed text, or through the control's own line index. A walk costs time in
 * proportion to the offset, so the table and the control's index first find the line and then
 * count only inside it. Offsets out of range are clamped before they are converted. The control's
 * index is allocated on construction and released on destruction, so the control has to outlive
 * the object that holds it.
 */
#include "presentation/widgets/code_editor/text_offsets.h"

#include <Qsci/qsciscintillabase.h>

#include <algorithm>

namespace tolvo {
namespace text_offsets {

namespace {

// Also reports in `consumed` how many UTF-16 units the character spans, so that a caller steps
// over a whole pair: U+00E9 is 2 bytes for 1 unit, U+1F600 is 4 bytes for 2.
int utf8BytesOfUnit(QStringView text, int i, int* consumed) {
    const char16_t c = text[i].unicode();
    *consumed = 1;
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    // The bound is tested before the next unit is read; a high surrogate that ends the text falls
    // through to the three-byte case.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        *consumed = 2;
        return 4;
    }
    return 3;  // BMP, and a lone surrogate (encoded as U+FFFD, three bytes)
}

}  // namespace

int utf8Length(QStringView text) {
    return utf8OffsetOf(text, static_cast<int>(text.size()));
}

// For "a" followed by U+1F600, index 3 gives 1 + 4 = 5, while index 2 stops after the "a" and
// gives 1.
int utf8OffsetOf(QStringView text, int utf16) {
    const int end = std::clamp(utf16, 0, static_cast<int>(text.size()));
    int bytes = 0;
    for (int i = 0; i < end;) {
        int consumed = 1;
        const int b = utf8BytesOfUnit(text, i, &consumed);
        if (i + consumed > end) break;  // the index splits a surrogate pair
        bytes += b;
        i += consumed;
    }
    return bytes;
}

int utf16OffsetOf(QByteArrayView bytes, int utf8) {
    const int end = std::clamp(utf8, 0, static_cast<int>(bytes.size()));
    int units = 0;
    for (int i = 0; i < end;) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        int length = 1;
        // The lead byte alone gives the length and the bytes after it are not examined, so the
        // count holds for well-formed UTF-8 that begins at a character boundary.
        if (b >= 0xF0) {
            length = 4;
        } else if (b >= 0xE0) {
            length = 3;
        } else if (b >= 0xC0) {
            length = 2;
        }
        if (i + length > end) break;  // the offset lies inside this sequence
        // Four-byte sequences encode the code points above U+FFFF, which take a surrogate pair in
        // UTF-16.
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

}  // namespace text_offsets

TextLineTable::TextLineTable(QStringView text) {
    utf16Starts_.push_back(0);
    utf8Starts_.push_back(0);
    long long bytes = 0;
    int lineStart = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n') continue;
        bytes += text_offsets::utf8Length(text.mid(lineStart, i + 1 - lineStart));
        lineStart = i + 1;
        utf16Starts_.push_back(lineStart);
        utf8Starts_.push_back(bytes);
    }
}

int TextLineTable::lineOfUtf16(int utf16) const {
    const auto it = std::upper_bound(utf16Starts_.begin(), utf16Starts_.end(), utf16);
    return std::max(0, static_cast<int>(it - utf16Starts_.begin()) - 1);
}

long long TextLineTable::utf8Offset(QStringView text, int utf16) const {
    const int line = lineOfUtf16(utf16);
    const int start = utf16Starts_[line];
    return utf8Starts_[line] + text_offsets::utf8OffsetOf(text.mid(start), utf16 - start);
}

EditorPositions::EditorPositions(QsciScintillaBase& control) : control_(control) {
    documentReplaced();
}

void EditorPositions::documentReplaced() {
    // The line lookups below are answered from this index, so it must be allocated for a new
    // document before any offset is converted.
    control_.SendScintilla(QsciScintillaBase::SCI_ALLOCATELINECHARACTERINDEX,
                           QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
}

EditorPositions::~EditorPositions() {
    control_.SendScintilla(QsciScintillaBase::SCI_RELEASELINECHARACTERINDEX,
                           QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
}

long EditorPositions::bytePosition(int utf16) const {
    const int offset = std::clamp(utf16, 0, utf16Length());
    const long line =
        control_.SendScintilla(QsciScintillaBase::SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(offset),
                               static_cast<long>(QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16));
    const long lineStart =
        control_.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long lineIndex =
        control_.SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                               static_cast<long>(QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16));
    return control_.SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVECODEUNITS,
                                  static_cast<unsigned long>(lineStart), offset - lineIndex);
}

int EditorPositions::utf16Offset(long position) const {
    const long length = control_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const long pos = std::clamp(position, 0L, length);
    const long line = control_.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
    const long lineStart =
        control_.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long lineIndex =
        control_.SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                               static_cast<long>(QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16));
    return static_cast<int>(lineIndex + control_.SendScintilla(QsciScintillaBase::SCI_COUNTCODEUNITS,
                                                               static_cast<unsigned long>(lineStart), pos));
}

int EditorPositions::utf16Length() const {
    // The index's start of the line after the last: counting the last line's units instead cost
    // a pass over a minified body of megabytes at every offset converted.
    const long lines = control_.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    return static_cast<int>(control_.SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE,
                                                   static_cast<unsigned long>(lines),
                                                   static_cast<long>(QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16)));
}

}  // namespace tolvo
