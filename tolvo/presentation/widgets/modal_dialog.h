#pragma once

#include <QDialog>
#include <QPointer>
#include <utility>

#include "presentation/widgets/dialogs.h"

namespace tolvo {

// A modal dialog made on the heap under `parent`, for the code that opens it and reads its answer
// once it closes. Its parent may go while it is open (the tab of an environment that sync or an
// agent removes, the window of a workspace that is switched): the dialog then goes with it and
// this holds nothing, so the caller reads no answer and touches nothing of the parent. Otherwise
// the dialog goes with this. A dialog on the stack would be deleted by its parent too, and then
// once more as the stack unwinds. ModalDialogs::exec answers Rejected for a dialog that went.
template <class D>
class ModalDialog {
public:
    template <class... Args>
    explicit ModalDialog(Args&&... args) : dialog_(new D(std::forward<Args>(args)...)) {}
    ~ModalDialog() { delete dialog_.data(); }
    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;

    // Runs the dialog modally: its result, or Rejected when it went while it was open.
    int exec() { return dialog_ ? ModalDialogs::exec(*dialog_) : QDialog::Rejected; }
    // False once the dialog went with its parent.
    explicit operator bool() const { return !dialog_.isNull(); }
    D* get() const { return dialog_.data(); }
    D* operator->() const { return dialog_.data(); }
    D& operator*() const { return *dialog_; }

private:
    QPointer<D> dialog_;
};

}  // namespace tolvo
