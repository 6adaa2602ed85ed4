// Entry of the test programs without a window.
#include <gmock/gmock.h>

#include <cstdlib>

#include "common/jsc/process_options.h"
#include "testing/test_program.h"

int main(int argc, char** argv) {
    // As the programs do, before any thread: a script worker that set them later wrote the
    // environment while the window's thread read it (a crash in getenv while painting).
    if (!std::getenv("TOLVO_TEST_LEAVE_ENGINE_OPTIONS")) tolvo::jsc::setProcessOptions();
    tolvo::testkit::keepTestsOffTheGraphicsDriver();  // for the programs it starts
    ::testing::InitGoogleMock(&argc, argv);
    tolvo::testkit::prepareTestProgram();
    return RUN_ALL_TESTS();
}
