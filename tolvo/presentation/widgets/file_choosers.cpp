/*
 * Runs the toolkit's file dialog modally and turns an accepted selection into local paths. The
 * public methods pass their modes, start and filter to `chosen`, which does all the work. Those
 * that answer one path take the first with `value(0)`, which gives an empty string for an empty
 * list, so a cancel needs no branch there.
 */
#include "presentation/widgets/file_choosers.h"

#include <QFileDialog>

#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/modal_dialog.h"

namespace tolvo {
namespace {

QStringList chosen(QWidget* parent, const QString& name, const QString& caption, const QString& start,
                   const QString& filter, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept) {
    ModalDialog<QFileDialog> dialog(parent, caption, start, filter);
    dialog->setObjectName(name);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(accept);
    if (mode == QFileDialog::Directory) dialog->setOption(QFileDialog::ShowDirsOnly);
    // Without a caption the toolkit titles the chooser by its mode ("Open", "Save As").
    dialog->setAccessibleName(dialog->windowTitle());
    // `exec` runs an event loop in which the parent, and the dialog with it, may be deleted: the
    // dialog is tested again before its selection is read.
    if (dialog.exec() != QDialog::Accepted || !dialog) return {};
    QStringList paths;
    // A URL without a local path is left out: of two picks, one local and one remote, only the
    // local one is returned.
    for (const QUrl& url : dialog->selectedUrls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << url.toLocalFile();
    return paths;
}

}  // namespace

QString FileChoosers::openFile(QWidget* parent, const QString& name, const QString& caption, const QString& filter) {
    return chosen(parent, name, caption, {}, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen).value(0);
}

QStringList FileChoosers::openFiles(QWidget* parent, const QString& name, const QString& caption,
                                    const QString& filter) {
    return chosen(parent, name, caption, {}, filter, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
}

QString FileChoosers::saveFile(QWidget* parent, const QString& name, const QString& caption, const QString& suggested,
                               const QString& filter) {
    return chosen(parent, name, caption, suggested, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave).value(0);
}

QString FileChoosers::folder(QWidget* parent, const QString& name, const QString& caption) {
    return chosen(parent, name, caption, {}, {}, QFileDialog::Directory, QFileDialog::AcceptOpen).value(0);
}

}  // namespace tolvo
