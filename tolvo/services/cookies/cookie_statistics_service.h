#pragma once

#include "core/cookies/i_cookie_repository.h"

#include <memory>

namespace tolvo {

// Four counts of one workspace's cookies; all 0 when they could not be read.
struct QuickStats {
    int total = 0;
    int expired = 0;
    int secure = 0;
    int disabled = 0;
    bool operator==(const QuickStats&) const = default;
};

class CookieStatisticsService {
public:
    explicit CookieStatisticsService(std::shared_ptr<ICookieRepository> repository)
        : repository_(std::move(repository)) {}

    // Never throws.
    QuickStats getQuickStats(std::int64_t workspaceId) const;

private:
    std::shared_ptr<ICookieRepository> repository_;
};

}  // namespace tolvo
