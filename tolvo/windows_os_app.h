#pragma once

#include <QMainWindow>

namespace tolvo {

// The root window of the application.
class WindowsOsApp : public QMainWindow {
    Q_OBJECT

public:
    explicit WindowsOsApp(QWidget* parent = nullptr);
};

}  // namespace tolvo
