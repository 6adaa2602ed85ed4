/*
 * Checks the Linux device information against a machine id file in a temporary directory, with the
 * file's path and the build text passed in instead of taken from the system.
 */
#include "core/platform_info.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace tolvo {
namespace {

TEST(PlatformInfoTest, LinuxReadsTheMachineIdAndAddsTheInjectedBuildText) {
    testkit::TempDir dir;
    auto idFile = dir.write("machine-id", "0123456789abcdef0123456789abcdef\n");
    LinuxPlatformInfo info({idFile, "Build 22631"});
    auto device = info.deviceInformation();
    ASSERT_TRUE(device.has_value());
    // The line break at the end of the file is not part of the id.
    EXPECT_EQ(device->deviceId, "0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(device->hostName.empty());
    EXPECT_EQ(device->computerName, device->hostName);
    EXPECT_NE(device->osVersion.find("(Build 22631)"), std::string::npos);
}

TEST(PlatformInfoTest, MissingMachineIdGivesAnEmptyIdAndNoBuildText) {
    testkit::TempDir dir;
    LinuxPlatformInfo info({dir.file("absent"), ""});
    auto device = info.deviceInformation();
    // An unreadable id file is no failure: the call succeeds with an empty id.
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->deviceId, "");
    EXPECT_EQ(device->osVersion.find("Build"), std::string::npos);
    EXPECT_FALSE(info.packageInfo()->version.empty());
}

}  // namespace
}  // namespace tolvo
