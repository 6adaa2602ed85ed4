/*
 * Answers what this machine and this build are on Linux, from the machine id file, Qt's system
 * information and the build macros. Callers go through shared(), which prefers the object handed
 * to install() and otherwise builds a default one on first use.
 */
#include "core/platform_info.h"

#include <QString>
#include <QSysInfo>
#include <fstream>

#include "core/installed_instance.h"

namespace tolvo {

namespace {

std::string readMachineId(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string id;
    // A file that cannot be opened leaves the id empty, so deviceInformation() still succeeds,
    // with an unknown device.
    if (in) std::getline(in, id);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
    return id;
}

}  // namespace

LinuxPlatformInfo::LinuxPlatformInfo() : LinuxPlatformInfo(Options{}) {}

LinuxPlatformInfo::LinuxPlatformInfo(Options options) : options_(std::move(options)) {}

Result<DeviceInformation> LinuxPlatformInfo::deviceInformation() const {
    DeviceInformation info;
    info.deviceId = readMachineId(options_.machineIdPath);
    info.hostName = QSysInfo::machineHostName().toStdString();
    info.computerName = info.hostName;
    info.productName = QSysInfo::prettyProductName().toStdString();
    info.osVersion = QSysInfo::kernelType().toStdString() + " " + QSysInfo::kernelVersion().toStdString();
    // With a build text of "Build 5" the version reads like "linux 6.1.0 (Build 5)".
    if (!options_.buildText.empty()) info.osVersion += " (" + options_.buildText + ")";
    return info;
}

Result<PackageInfo> LinuxPlatformInfo::packageInfo() const {
    return buildPackageInfo();
}

LinuxPlatformInfo& LinuxPlatformInfo::shared() {
    if (auto* installed = InstalledInstance<LinuxPlatformInfo>::installed()) return *installed;
    static LinuxPlatformInfo info;
    return info;
}

void LinuxPlatformInfo::install(LinuxPlatformInfo* object) {
    InstalledInstance<LinuxPlatformInfo>::install(object);
}

PackageInfo buildPackageInfo() {
    return PackageInfo{TOLVO_APP_VERSION, TOLVO_BUILD_NUMBER};
}

}  // namespace tolvo
