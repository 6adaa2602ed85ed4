#include "repository/settings/request_run_settings.h"

#include <algorithm>

#include "core/clock.h"

namespace tolvo {

RequestRunSettings RequestRunSettings::of(const RequestSettingsModel& settings) {
    constexpr std::int64_t kDay = 86400;
    const auto& http = settings.httpConfiguration;
    RequestRunSettings out;
    out.timeoutSeconds = static_cast<double>(http.totalTimeout > 0 ? std::min(http.totalTimeout, kDay) : kDay);
    out.receiveTimeoutSeconds = static_cast<double>(http.requestTimeout > 0 ? std::min(http.requestTimeout, kDay) : 0);
    out.followRedirects = http.followRedirects;
    out.verifySsl = settings.securityConfiguration.sslVerification;
    return out;
}

RequestRunSettingsReader::RequestRunSettingsReader(WorkspaceDatabase& db)
    : settings_(fixedWorkspaceDatabase(std::shared_ptr<WorkspaceDatabase>(&db, [](WorkspaceDatabase*) {})), nullptr,
                &Clock::system()) {}

RequestRunSettings RequestRunSettingsReader::forRequest(std::int64_t requestId,
                                                        std::optional<std::int64_t> workspaceId) {
    return RequestRunSettings::of(settings_.getEffectiveSettings({.requestId = requestId, .workspaceId = workspaceId}));
}

}  // namespace tolvo
