#pragma once

#include <QByteArrayView>
#include <functional>

class ILoader;
class QsciScintillaBase;

namespace tolvo {

// A document of the code-editor control that is filled away from the UI loop: the control's own
// loader takes text on any one thread at a time while no control shows the document, so a body
// of many megabytes costs the UI loop only the moment it is put on show. What belongs to a
// document rather than to the control (code page, undo collection, the UTF-16 line index, the
// lexer, read-only) starts at the control's defaults there; set it while the document is empty,
// so that the worker's additions keep it up to date, and make it read-only once it is shown.
class BackgroundDocument {
public:
    // On the UI loop, while `control` shows an empty document: a new, empty document made by
    // `control`, which collects no undo history. `prepare` runs while `control` shows the new
    // document for a moment, to set what belongs to it; the empty one is shown again after.
    BackgroundDocument(QsciScintillaBase& control, const std::function<void()>& prepare);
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

private:
    ILoader* loader_;
};

}  // namespace tolvo
