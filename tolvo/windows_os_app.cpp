#include "windows_os_app.h"

namespace tolvo {

WindowsOsApp::WindowsOsApp(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tolvo"));
    setMinimumSize(800, 600);
}

}  // namespace tolvo
