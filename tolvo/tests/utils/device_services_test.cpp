/*
 * Checks how a device gets its lasting id and how it is described, for fixed platform data and for
 * the Linux system running the test. The id tests use a preferences store that counts reads, which
 * tells a cached answer from a stored one. The description tests compare the JSON with exact
 * values and then look at the recorded log calls, because a value that cannot be found is replaced
 * by a fallback and a log entry rather than an error.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "utils/device_id_service.h"
#include "utils/device_info_collector.h"

#include "tests/core/testing_log_sink.h"

namespace tolvo {
namespace {

// Counts reads so the test can see that a cached id is served from memory.
class CountingPreferences : public InMemoryPreferencesStore {
public:
    // Mutable because getString() is const and still has to count.
    mutable int reads = 0;
    std::optional<std::string> getString(const std::string& key) const override {
        ++reads;
        return InMemoryPreferencesStore::getString(key);
    }
};

TEST(DeviceIdServiceTest, CreatesStoresAndCachesTheId) {
    CountingPreferences preferences;
    DeviceIdService service(preferences);
    EXPECT_EQ(service.cachedDeviceId(), std::nullopt);
    std::string id = service.getDeviceId();
    EXPECT_EQ(id.size(), 36u);
    // The qualified name calls the base class directly, so this look into the store is not counted
    // in reads.
    EXPECT_EQ(preferences.InMemoryPreferencesStore::getString("sync_device_id"), id);
    EXPECT_EQ(service.getDeviceId(), id);
    // The one read is from the first getDeviceId(); the second was answered from memory.
    EXPECT_EQ(preferences.reads, 1);
    EXPECT_EQ(service.cachedDeviceId(), id);

    // A later start reads the stored value.
    DeviceIdService restarted(preferences);
    EXPECT_EQ(restarted.getDeviceId(), id);
}

class DeviceInfoCollectorTest : public RecordingSinkTest {};

TEST_F(DeviceInfoCollectorTest, DescribesTheDeviceWithFallbacks) {
    FixedPlatformInfo platform;
    DeviceInformation device;
    device.computerName = "WORKSTATION";
    device.osVersion = "10.0 Build 22631";
    platform.device = device;
    platform.package = PackageInfo{"1.4.2", "57"};
    // Build 22631 is reported as "11", and version and build number are joined as "1.4.2+57".
    // Comparing the dumped text also fixes the order of the fields.
    EXPECT_EQ(DeviceInfoCollector::getDeviceInfo(platform, "dev-1").dump(),
              R"({"deviceId":"dev-1","deviceType":"desktop","os":"Windows","osVersion":"11",)"
              R"("appVersion":"1.4.2+57","deviceName":"WORKSTATION"})");
    struct Case {
        const char* version;
        const char* expected;
    };
    // Build 22000 is the first reported here as 11, while 19045 still gives 10. The text without a
    // build number gives "Unknown" and accounts for the single warning checked below.
    for (const Case& c : {Case{"Build 22000", "11"}, Case{"Build 19045", "10"}, Case{"6.1.0", "Unknown"}}) {
        platform.device->osVersion = c.version;
        EXPECT_EQ(DeviceInfoCollector::getOSVersion(platform), c.expected) << c.version;
    }
    ASSERT_EQ(sink->calls.size(), 1u);
    EXPECT_EQ(
        sink->calls[0].describe(),
        R"(data|Device|getOSVersion|warn|Failed to get OS version|{"error":"no Windows build number in \"6.1.0\""})");

    platform.device = std::unexpected(Error{"io", "no device information"});
    platform.package = std::unexpected(Error{"io", "no package"});
    EXPECT_EQ(DeviceInfoCollector::getDeviceInfo(platform, "dev-1").dump(),
              R"({"deviceId":"dev-1","deviceType":"desktop","os":"Windows","osVersion":"Unknown",)"
              R"("appVersion":"0.0.0","deviceName":"Desktop"})");
    // One entry is left from "6.1.0" above. The description without device or package data adds
    // three, the last for the device name.
    EXPECT_EQ(sink->calls.size(), 4u);
    EXPECT_EQ(sink->calls.back().message, "Failed to get device name");
}

// The distribution's name as /etc/os-release gives it.
std::string prettyNameInOsRelease() {
    std::ifstream in("/etc/os-release");
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("PRETTY_NAME=")) continue;
        // Skips the 12 characters of "PRETTY_NAME=".
        std::string value = line.substr(12);
        // The length check keeps a lone quote from being treated as a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

TEST_F(DeviceInfoCollectorTest, OnLinuxTheDeviceIsDescribedAsThisLinuxSystem) {
    LinuxPlatformInfo platform;
    const auto info = DeviceInfoCollector::getDeviceInfo(platform, "dev-1");
    std::vector<std::string> keys;
    for (const auto& [key, value] : info.items()) {
        keys.push_back(key);
        ASSERT_TRUE(value.is_string() && !value.get<std::string>().empty()) << key << ": " << value.dump();
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"deviceId", "deviceType", "os", "osVersion", "appVersion", "deviceName"}));
    EXPECT_EQ(info["os"], "Linux");
    const std::string distribution = prettyNameInOsRelease();
    ASSERT_FALSE(distribution.empty()) << "this machine's /etc/os-release names no distribution";
    EXPECT_EQ(info["osVersion"], distribution);
    // Zero-filled, with one byte held back from gethostname(), so the text ends in a zero even if
    // a long name is cut off.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(info["deviceName"], std::string(host));
    // The streamed part is evaluated only on failure, when there is a first call to describe.
    EXPECT_TRUE(sink->calls.empty()) << sink->calls.front().describe();

    // What a system that says less about itself is described with.
    FixedPlatformInfo bare;
    bare.os = "Linux";
    struct Case {
        const char* product;
        const char* kernel;
        const char* expected;
    };
    for (const Case& c : {Case{"Fedora Linux 41", "linux 6.11.4", "Fedora Linux 41"},
                          Case{"", "linux 6.11.4", "linux 6.11.4"}, Case{"", "", "Unknown"}}) {
        DeviceInformation device;
        device.productName = c.product;
        device.osVersion = c.kernel;
        bare.device = device;
        EXPECT_EQ(DeviceInfoCollector::getOSVersion(bare), c.expected) << c.product << " / " << c.kernel;
    }
    // Of the three cases, only the one that ends in "Unknown" is logged; falling back to the
    // kernel's version is not.
    ASSERT_EQ(sink->calls.size(), 1u);
    EXPECT_EQ(sink->calls[0].message, "Failed to get OS version");
}

}  // namespace
}  // namespace tolvo
