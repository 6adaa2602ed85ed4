#include "services/cookies/cookie_statistics_service.h"

#include "core/cookies/cookie_log.h"

namespace tolvo {

QuickStats CookieStatisticsService::getQuickStats(std::int64_t workspaceId) const {
    try {
        QuickStats stats;
        const CookieTime now = cookieNow();
        for (const auto& c : repository_->getAllCookies()) {
            if (c.workspaceId != workspaceId) continue;
            ++stats.total;
            if (c.isExpiredAt(now)) ++stats.expired;
            if (c.secure) ++stats.secure;
            if (!c.enabled) ++stats.disabled;
        }
        return stats;
    } catch (const std::exception& e) {
        cookie_log::statisticsError(e.what());
        return {};
    }
}

}  // namespace tolvo
