/*
 * Sets up a test process through environment variables, which child processes inherit, and a
 * listener that publishes the running test's name.
 */
#include "testing/test_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolvo::testkit {
namespace {

// For test Bar of suite Foo the variable holds "Foo.Bar"; between tests it is unset.
class TestNameInEnvironment : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        setenv("TOLVO_TEST_NAME", name.c_str(), 1);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { unsetenv("TOLVO_TEST_NAME"); }
};

}  // namespace

void keepTestsOffTheGraphicsDriver() {
    // The final 0 keeps a value that is already set.
    setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 0);
    setenv("QT_XCB_GL_INTEGRATION", "none", 0);
}

void prepareTestProgram() {
    // Must come before any output to stdout.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestNameInEnvironment);
}

}  // namespace tolvo::testkit
