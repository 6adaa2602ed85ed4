#include "presentation/widgets/code_editor/background_document.h"

#include <Qsci/qsciscintillabase.h>

#include <cstddef>
#include <new>

// The control's loader interface, as the control's library declares it (its own name, in the
// global namespace): the library ships no header for it. The object behind it is the library's
// document, which derives from this interface; a type of ours in its place would be a different
// class at the same address, and calls through it undefined. Only the control creates and frees
// the object.
class ILoader {
public:
    virtual int Release() = 0;
    virtual int AddData(const char* data, std::ptrdiff_t length) = 0;  // 0 or a status code
    virtual void* ConvertToDocument() = 0;

protected:
    ~ILoader() = default;
};

namespace tolvo {

BackgroundDocument::BackgroundDocument(QsciScintillaBase& control, const std::function<void()>& prepare) {
    using Sci = QsciScintillaBase;
    // No room is made in advance: doing so here would touch the whole buffer on the UI loop.
    loader_ = reinterpret_cast<ILoader*>(
        control.SendScintilla(Sci::SCI_CREATELOADER, 0UL, static_cast<long>(Sci::SC_DOCUMENTOPTION_DEFAULT)));
    if (!loader_) throw std::bad_alloc();
    // The loader's document stays the loader's: it is shown with a reference of the control's own.
    void* shown = control.SendScintillaPtrResult(Sci::SCI_GETDOCPOINTER);
    control.SendScintilla(Sci::SCI_ADDREFDOCUMENT, 0UL, shown);
    control.SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, loader_->ConvertToDocument());
    prepare();
    control.SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, shown);
    control.SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, shown);
}

BackgroundDocument::~BackgroundDocument() {
    if (loader_) loader_->Release();
}

bool BackgroundDocument::append(QByteArrayView utf8) {
    if (!loader_) return false;
    return utf8.isEmpty() || loader_->AddData(utf8.data(), utf8.size()) == 0;
}

void BackgroundDocument::showIn(QsciScintillaBase& control) {
    if (!loader_) return;
    void* document = loader_->ConvertToDocument();
    loader_ = nullptr;
    control.SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, document);
    // The control took its own reference; the one the loader held is given up.
    control.SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, document);
}

}  // namespace tolvo
