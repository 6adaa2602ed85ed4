#pragma once

#include <QScrollArea>

#include <optional>
#include <vector>

#include "core/clock.h"
#include "data/tables/agent_readiness_reports_table.h"
#include "presentation/mcp/readiness_report_data.h"
#include "presentation/theme/themed.h"

namespace tolvo {

// One stored readiness report, top to bottom: the score with its ring, trend, bar, age and
// severity counts; the summary; how it compares with the previous report; a card per
// category with its findings (a finding whose suggestion names a fix offers to copy it); the
// score of every endpoint; and their distribution with the five weakest. The JSON texts are
// read again on every build, and a text that does not read only leaves out its section.
class ReadinessReportDetailView : public Themed<QScrollArea> {
public:
    ReadinessReportDetailView(const db::AgentReadinessReport& report, std::vector<ReadinessTrendPoint> trend,
                              std::optional<db::AgentReadinessReport> previous, const Clock& clock,
                              QWidget* parent = nullptr);

    std::int64_t reportId() const { return reportId_; }

private:
    std::int64_t reportId_;
};

}  // namespace tolvo
