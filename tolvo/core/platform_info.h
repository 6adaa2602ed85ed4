#pragma once

#include <filesystem>
#include <string>

#include "core/error.h"

namespace tolvo {

// What the platform reports about this machine.
struct DeviceInformation {
    std::string deviceId;      // the per-machine identifier; empty when unknown
    std::string computerName;  // the name the user gave the computer
    std::string productName;   // the operating system's product name (on Linux the distribution's)
    std::string osVersion;     // the version text; on Windows it holds "Build N"
    std::string hostName;

    bool operator==(const DeviceInformation&) const = default;
};

// The application's own package information.
struct PackageInfo {
    std::string version;      // "0.8.1"
    std::string buildNumber;  // "57"

    bool operator==(const PackageInfo&) const = default;
};

// The seam to the platform's device and package information.
class PlatformInfo {
public:
    virtual ~PlatformInfo() = default;
    // The operating system this program runs on: "Windows", "Linux".
    virtual std::string osName() const = 0;
    virtual Result<DeviceInformation> deviceInformation() const = 0;
    virtual Result<PackageInfo> packageInfo() const = 0;
};

// Linux: /etc/machine-id, the host name (as computer and host name), the
// distribution's product name, and a version text of the kernel version
// followed by an injectable "Build N" text (empty by default, so no Windows
// build is assumed). Package information comes from the build settings.
class LinuxPlatformInfo : public PlatformInfo {
public:
    struct Options {
        std::filesystem::path machineIdPath = "/etc/machine-id";
        std::string buildText;
    };

    LinuxPlatformInfo();
    explicit LinuxPlatformInfo(Options options);

    std::string osName() const override { return "Linux"; }
    Result<DeviceInformation> deviceInformation() const override;
    Result<PackageInfo> packageInfo() const override;

    // The process-wide instance.
    static LinuxPlatformInfo& shared();
    // The composition root installs the one it built at start-up; `shared()` returns it from then on.
    static void install(LinuxPlatformInfo* object);

private:
    Options options_;
};

// Fixed answers, for tests.
class FixedPlatformInfo : public PlatformInfo {
public:
    std::string os = "Windows";
    Result<DeviceInformation> device;
    Result<PackageInfo> package = PackageInfo{"1.0.0", "1"};

    std::string osName() const override { return os; }
    Result<DeviceInformation> deviceInformation() const override { return device; }
    Result<PackageInfo> packageInfo() const override { return package; }
};

// The version and build number this build was made with.
PackageInfo buildPackageInfo();

}  // namespace tolvo
