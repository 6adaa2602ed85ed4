// Entry of Qt-based test programs: one QApplication on the offscreen
// platform for the whole run, so widgets and event loops work without a display.
#include <gmock/gmock.h>
#include <QApplication>
#include <QThreadPool>
#include <cstdlib>

#include "common/jsc/process_options.h"
#include "testing/test_program.h"

int main(int argc, char** argv) {
    // As the programs do, before any thread: a script worker that set them later wrote the
    // environment while the window's thread read it (a crash in getenv while painting).
    if (!std::getenv("TOLVO_TEST_LEAVE_ENGINE_OPTIONS")) tolvo::jsc::setProcessOptions();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tolvo::testkit::keepTestsOffTheGraphicsDriver();
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    tolvo::testkit::prepareTestProgram();
    const int result = RUN_ALL_TESTS();
    // Work a test left on the pool ends before the application and the process-wide objects it
    // may still reach are destroyed. What it posts back is not delivered: the tests' objects that
    // it may name are gone.
    QThreadPool::globalInstance()->waitForDone(30000);
    return result;
}
