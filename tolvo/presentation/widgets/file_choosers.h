#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tolvo {

// The toolkit's file choosers (the same dialog its static functions show), run through
// `ModalDialogs` so that a test's driver gets them like any other dialog. Each chooser carries
// `name` as its object name and `caption` as its title and accessible name. An empty answer
// means the user cancelled.
class FileChoosers {
public:
    static QString openFile(QWidget* parent, const QString& name, const QString& caption,
                            const QString& filter = QString());
    static QStringList openFiles(QWidget* parent, const QString& name, const QString& caption,
                                 const QString& filter = QString());
    // `suggested` is a file name or a path; it is proposed in the chooser.
    static QString saveFile(QWidget* parent, const QString& name, const QString& caption, const QString& suggested,
                            const QString& filter = QString());
    static QString folder(QWidget* parent, const QString& name, const QString& caption);
};

}  // namespace tolvo
