#include <QApplication>

#include "windows_os_app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvo"));
    QApplication::setOrganizationName(QStringLiteral("Tolvo"));

    tolvo::WindowsOsApp window;
    window.showMaximized();
    return QApplication::exec();
}
