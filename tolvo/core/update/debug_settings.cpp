/*
 * Holds two pieces of process-wide state in function-local statics: the debug settings and the
 * cached Windows build number. The build number is parsed out of a version text on first use and
 * then served from the cache, under a mutex.
 */
#include "core/update/debug_settings.h"

#include <QRegularExpression>
#include <QString>
#include <mutex>

#include "core/platform_info.h"

namespace tolvo {

namespace {

DebugSettings& settingsSlot() {
    static DebugSettings settings;
    return settings;
}

struct BuildCache {
    std::mutex mutex;
    std::optional<int> build;
    std::optional<std::string> injectedText;
};

BuildCache& buildCache() {
    static BuildCache cache;
    return cache;
}

}  // namespace

const DebugSettings& DebugSettings::initialize(PreferencesStore& preferences) {
    preferences.remove(kEnvironmentKey);
    settingsSlot() = DebugSettings();
    return settingsSlot();
}

const DebugSettings& DebugSettings::current() {
    return settingsSlot();
}

int WindowsVersionHelper::parseBuildNumber(const std::string& versionText) {
    // The first match counts: "Version 23H2 (Build 22631)" gives 22631. Digits too large for an
    // int make toInt() report failure, which gives 0 like a text without a build.
    static const QRegularExpression build(QStringLiteral("Build\\s+(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    const auto match = build.match(QString::fromStdString(versionText));
    if (!match.hasMatch()) return 0;
    bool ok = false;
    const int n = match.captured(1).toInt(&ok);
    return ok ? n : 0;
}

int WindowsVersionHelper::buildNumber() {
    auto& cache = buildCache();
    std::lock_guard lock(cache.mutex);
    // The optional tells "not read yet" from a result of 0, so a text without a build is not
    // parsed again.
    if (!cache.build) {
        std::string text;
        if (cache.injectedText) {
            text = *cache.injectedText;
        } else if (auto info = LinuxPlatformInfo::shared().deviceInformation()) {
            text = info->osVersion;
        }
        cache.build = parseBuildNumber(text);
    }
    return *cache.build;
}

void WindowsVersionHelper::resetForTesting(std::optional<std::string> versionText) {
    auto& cache = buildCache();
    std::lock_guard lock(cache.mutex);
    cache.build.reset();
    cache.injectedText = std::move(versionText);
}

}  // namespace tolvo
