#include "services/cookies/cookie_security_service.h"

namespace tolvo {

void CookieSecurityService::record(SecurityAuditLog entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

SecurityAuditReport CookieSecurityService::performSecurityAudit() const {
    SecurityAuditReport report;
    report.timestamp = clock_.now();
    const auto since = report.timestamp - std::chrono::seconds(604800);
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_) {
            if (e.timestamp < since) continue;
            ++report.entriesReviewed;
            if (e.violation) ++report.violations;
        }
    }
    if (report.entriesReviewed == 0) {
        report.status = ComplianceStatus::unknown;
        report.recommendations.push_back("No cookie activity was recorded in the last 7 days");
        return report;
    }
    const double clean = double(report.entriesReviewed - report.violations) / report.entriesReviewed;
    report.status = clean >= 0.95   ? ComplianceStatus::compliant
                    : clean >= 0.85 ? ComplianceStatus::partiallyCompliant
                                    : ComplianceStatus::nonCompliant;
    if (report.violations > 0)
        report.recommendations.push_back("Review the " + std::to_string(report.violations) +
                                         " cookie actions that broke the security rules");
    return report;
}

}  // namespace tolvo
