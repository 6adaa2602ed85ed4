#include "log_shipping/device_identifier.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

namespace tolvo {

namespace {

constexpr const char* kNameSuffix = "-tolvo-log-shipper";

std::string text(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toLower().toStdString();
}

}  // namespace

std::string DeviceIdentifier::getDeviceId(PreferencesStore& preferences, const PlatformInfo& platform) {
    if (auto stored = preferences.getString(kPreferenceKey)) return *stored;
    const std::string id = generate(platform);
    preferences.setString(kPreferenceKey, id);
    return id;
}

std::string DeviceIdentifier::generate(const PlatformInfo& platform) {
    const auto info = platform.deviceInformation();
    if (!info) return text(QUuid::createUuid());
    if (!info->deviceId.empty()) return info->deviceId;
    if (!info->computerName.empty()) {
        const QUuid dns(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
        const std::string name = info->computerName + "-" + info->productName + kNameSuffix;
        return text(QUuid::createUuidV5(dns, QByteArray::fromStdString(name)));
    }
    return text(QUuid::createUuid());
}

}  // namespace tolvo
