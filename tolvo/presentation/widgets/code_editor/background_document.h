#pragma once

#include <QByteArrayView>
#include <memory>

class QsciScintillaBase;

namespace tolvo {

// A document of the code-editor control that is filled away from the UI loop: the control's own
// loader takes text on any one thread at a time while no control shows the document, so a body
// of many megabytes costs the UI loop only the moment it is put on show. Settings that belong to
// the document rather than the control (code page, read-only, undo collection, the UTF-16 line
// index, the lexer) start at the control's defaults there and have to be set again once shown.
class BackgroundDocument {
public:
    // On the UI loop: an empty document made by `control`, which collects no undo history.
    explicit BackgroundDocument(QsciScintillaBase& control);
    // Frees the document unless a control shows it (any thread).
    ~BackgroundDocument();
    BackgroundDocument(const BackgroundDocument&) = delete;
    BackgroundDocument& operator=(const BackgroundDocument&) = delete;

    // Appends UTF-8 text, on any thread; false when the control could not take it (out of memory).
    bool append(QByteArrayView utf8);
    // On the UI loop: `control` shows this document in place of the one it had, which it frees
    // unless something else holds it. Done once; the control owns the document from then on.
    void showIn(QsciScintillaBase& control);
    bool shown() const { return loader_ == nullptr; }

    class Loader;

private:
    Loader* loader_;
};

}  // namespace tolvo
