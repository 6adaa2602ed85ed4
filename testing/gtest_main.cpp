// Entry of the test programs without a window.
#include <gmock/gmock.h>

#include "testing/test_program.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    tolvo::testkit::prepareTestProgram();
    return RUN_ALL_TESTS();
}
