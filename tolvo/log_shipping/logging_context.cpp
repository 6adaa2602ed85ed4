#include "log_shipping/logging_context.h"

#include <memory>
#include <stdexcept>

#include "core/this_platform.h"

namespace tolvo {

namespace {

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<LoggingContext>& registry() {
    static std::unique_ptr<LoggingContext> context;
    return context;
}

struct SystemDescription {
    std::string osVersion;
    std::string hostName;
};

const PlatformInfo*& platformSlot() {
    static const PlatformInfo* platform = nullptr;
    return platform;
}

std::mutex& descriptionMutex() {
    static std::mutex m;
    return m;
}
std::optional<SystemDescription>& descriptionSlot() {
    static std::optional<SystemDescription> d;
    return d;
}

SystemDescription systemDescription() {
    std::lock_guard lock(descriptionMutex());
    auto& slot = descriptionSlot();
    if (!slot) {
        const PlatformInfo* platform = platformSlot() ? platformSlot() : &LinuxPlatformInfo::shared();
        SystemDescription d;
        if (auto info = platform->deviceInformation()) {
            d.osVersion = info->osVersion;
            d.hostName = info->hostName;
        }
        slot = d;
    }
    return *slot;
}

std::string orNull(const std::optional<std::string>& v) {
    return v ? *v : "null";
}

}  // namespace

LoggingContext::LoggingContext(std::string deviceId, std::string appVersion, std::string buildNumber)
    : deviceId_(std::move(deviceId)), appVersion_(std::move(appVersion)), buildNumber_(std::move(buildNumber)) {}

void LoggingContext::initialize(std::string appVersion, std::string buildNumber, std::string deviceId) {
    std::lock_guard lock(registryMutex());
    registry() = std::make_unique<LoggingContext>(std::move(deviceId), std::move(appVersion), std::move(buildNumber));
}

LoggingContext& LoggingContext::instance() {
    std::lock_guard lock(registryMutex());
    if (!registry()) throw std::logic_error("LoggingContext not initialized. Call LoggingContext.initialize() first.");
    return *registry();
}

bool LoggingContext::exists() {
    std::lock_guard lock(registryMutex());
    return registry() != nullptr;
}

void LoggingContext::clear() {
    {
        std::lock_guard lock(registryMutex());
        registry().reset();
    }
    std::lock_guard lock(descriptionMutex());
    platformSlot() = nullptr;
    descriptionSlot().reset();
}

void LoggingContext::setPlatformInfo(const PlatformInfo* platform) {
    std::lock_guard lock(descriptionMutex());
    platformSlot() = platform;
    descriptionSlot().reset();
}

void LoggingContext::setUser(const std::string& userId) {
    std::lock_guard lock(mutex_);
    userId_ = userId;
    workspaceId_ = std::string();
    orgId_.reset();
    contextType_ = "personal";
}

void LoggingContext::clearUser() {
    std::lock_guard lock(mutex_);
    userId_.reset();
    workspaceId_.reset();
    orgId_.reset();
    contextType_ = "personal";
}

LogMetadata LoggingContext::toMetadata() const {
    std::lock_guard lock(mutex_);
    LogMetadata m = LogMetadata::object();
    m["device_id"] = deviceId_;
    if (userId_) m["user_id"] = *userId_;
    if (workspaceId_) m["workspace_id"] = *workspaceId_;
    m["app_version"] = appVersion_;
    m["build_number"] = buildNumber_;
    m["platform"] = std::string(thisPlatformName());
    m["context_type"] = contextType_;
    return m;
}

TextMap LoggingContext::toStructuredMetadata() const {
    const SystemDescription system = systemDescription();
    std::lock_guard lock(mutex_);
    TextMap m;
    m["device_id"] = deviceId_;
    if (userId_) m["user_id"] = *userId_;
    if (workspaceId_) m["workspace_id"] = *workspaceId_;
    m["os_version"] = system.osVersion;
    m["device_model"] = system.hostName;
    m["host_name"] = system.hostName;
    return m;
}

std::string LoggingContext::toString() const {
    std::lock_guard lock(mutex_);
    return "LoggingContext(deviceId: " + deviceId_ + ", userId: " + orNull(userId_) +
           ", workspaceId: " + orNull(workspaceId_) + ", orgId: " + orNull(orgId_) + ", contextType: " + contextType_ +
           ")";
}

std::string LoggingContext::deviceId() const {
    std::lock_guard lock(mutex_);
    return deviceId_;
}
std::optional<std::string> LoggingContext::userId() const {
    std::lock_guard lock(mutex_);
    return userId_;
}
std::optional<std::string> LoggingContext::workspaceId() const {
    std::lock_guard lock(mutex_);
    return workspaceId_;
}

}  // namespace tolvo
