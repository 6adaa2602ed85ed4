#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "presentation/bloc/bloc.h"
#include "presentation/mcp/readiness_report_data.h"
#include "repository/agent_readiness/agent_readiness_repository.h"

namespace tolvo {

// Events: the collection whose reports to show (and again, for "Retry"); the report to show;
// a report the user confirmed to delete.
struct LoadReadinessReports {
    std::int64_t collectionId = 0;
    bool operator==(const LoadReadinessReports&) const = default;
};
struct RetryReadinessReports {
    bool operator==(const RetryReadinessReports&) const = default;
};
struct SelectReadinessReport {
    std::int64_t reportId = 0;
    bool operator==(const SelectReadinessReport&) const = default;
};
struct DeleteReadinessReport {
    std::int64_t reportId = 0;
    bool operator==(const DeleteReadinessReport&) const = default;
};
using ReadinessReportEvent =
    std::variant<LoadReadinessReports, RetryReadinessReports, SelectReadinessReport, DeleteReadinessReport>;

struct ReadinessReportState {
    bool loading = true;
    std::vector<db::AgentReadinessReport> reports;  // newest first
    std::optional<std::string> error;
    std::optional<std::int64_t> selectedId;
    bool operator==(const ReadinessReportState&) const = default;

    const db::AgentReadinessReport* selected() const;
    // The report just older than the selected one, if any.
    std::optional<db::AgentReadinessReport> previousOfSelected() const;
    // Every loaded report, oldest first.
    std::vector<ReadinessTrendPoint> trendPoints() const;
};

// The stored readiness reports of one collection (the 50 newest), the one shown, and their
// deletion. Reads and deletes only through the repository.
class AgentReadinessReportBloc : public Bloc<AgentReadinessReportBloc, ReadinessReportEvent, ReadinessReportState> {
public:
    explicit AgentReadinessReportBloc(std::shared_ptr<AgentReadinessRepository> repository, QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const LoadReadinessReports& event);
    void on(const RetryReadinessReports& event);
    void on(const SelectReadinessReport& event);
    void on(const DeleteReadinessReport& event);
    void load();

    std::shared_ptr<AgentReadinessRepository> repository_;
    std::optional<std::int64_t> collectionId_;
};

}  // namespace tolvo
