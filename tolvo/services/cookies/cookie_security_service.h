#pragma once

#include "core/clock.h"

#include <mutex>
#include <string>
#include <vector>

namespace tolvo {

enum class ComplianceStatus { compliant, partiallyCompliant, nonCompliant, unknown };

// One reviewed cookie action.
struct SecurityAuditLog {
    Clock::TimePoint timestamp;
    std::string cookieName;
    std::string domain;
    std::string action;
    bool violation = false;
    std::string detail;
};

struct SecurityAuditReport {
    Clock::TimePoint timestamp;
    ComplianceStatus status = ComplianceStatus::unknown;
    int entriesReviewed = 0;
    int violations = 0;
    std::vector<std::string> recommendations;
};

// The audit step of cookie maintenance, over the entries of the last 7 days.
class CookieSecurityService {
public:
    explicit CookieSecurityService(const Clock& clock = Clock::system()) : clock_(clock) {}

    void record(SecurityAuditLog entry);
    SecurityAuditReport performSecurityAudit() const;

private:
    const Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<SecurityAuditLog> entries_;
};

}  // namespace tolvo
