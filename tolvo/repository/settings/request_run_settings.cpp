#include "repository/settings/request_run_settings.h"

#include <algorithm>

#include "core/clock.h"

namespace tolvo {

RequestRunSettings RequestRunSettings::of(const RequestSettingsModel& settings) {
    constexpr std::int64_t kDay = 86400;
    const auto& http = settings.httpConfiguration;
    std::int64_t limit = 0;
    for (const std::int64_t s : {http.requestTimeout, http.totalTimeout})
        if (s > 0) limit = limit ? std::min(limit, s) : s;
    RequestRunSettings out;
    out.timeoutSeconds = static_cast<double>(limit > 0 ? std::min(limit, kDay) : kDay);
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
