#include "windows_os_app.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

TEST(WindowsOsApp, IsTitledTolvoWithItsMinimumSize) {
    WindowsOsApp window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tolvo"));
    EXPECT_EQ(window.minimumSize(), QSize(800, 600));
}

}  // namespace
}  // namespace tolvo
