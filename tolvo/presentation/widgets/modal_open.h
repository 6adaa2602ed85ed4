#pragma once

#include <QDialog>

namespace tolvo {

// Dialogs shown modal to their window without a nested event loop: the call returns at once and
// the answer comes by the dialog's `finished` signal, so dialogs opened while others are open
// stack and each closes on its own. Under a test's driver (ModalDialogs::setDriver) the dialog is
// shown and handed to the driver; one it leaves open is closed without an answer, unless the
// driver called `leaveOpenAfterDriver`.
void openModalDialog(QDialog& dialog);
// For a driver: the dialog that `openModalDialog` handed it stays open after the driver returns.
void leaveOpenAfterDriver(QDialog& dialog);

}  // namespace tolvo
