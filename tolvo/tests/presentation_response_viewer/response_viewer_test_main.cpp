// Entry of the response viewer tests: the offscreen platform, and what the embedded web view
// needs before the application exists.
#include <gmock/gmock.h>

#include <QApplication>
#include <cstdlib>

#include "presentation/common/response_viewer/html_preview.h"
#include "testing/test_program.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tolvo::testkit::keepTestsOffTheGraphicsDriver();
    // The test machine runs as root, where the web engine's sandbox cannot start.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    tolvo::registerHtmlPreviewScheme();
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
