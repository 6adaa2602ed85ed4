/*
 * Keeps the reports of one collection together with the selected one, and turns load, retry,
 * select and delete events into new states. Handlers copy the current state, change the copy and
 * emit it, so observers get whole states. Repository calls go through work(), whose callbacks emit
 * the outcome. The state's own queries depend on the list being ordered newest first.
 */
#include "presentation/mcp/agent_readiness_report_bloc.h"

#include <algorithm>
#include <stdexcept>

namespace tolvo {

// The pointer refers into reports, so it holds only until that vector changes. Null means no
// selection, or an id that is not in the list.
const db::AgentReadinessReport* ReadinessReportState::selected() const {
    if (!selectedId) return nullptr;
    const auto it = std::ranges::find(reports, *selectedId, &db::AgentReadinessReport::id);
    return it == reports.end() ? nullptr : &*it;
}

std::optional<db::AgentReadinessReport> ReadinessReportState::previousOfSelected() const {
    if (!selectedId) return std::nullopt;
    const auto it = std::ranges::find(reports, *selectedId, &db::AgentReadinessReport::id);
    // With ids 9, 7, 4 and 7 selected the result is report 4; with 4 selected nothing older
    // exists.
    if (it == reports.end() || std::next(it) == reports.end()) return std::nullopt;
    return *std::next(it);
}

std::vector<ReadinessTrendPoint> ReadinessReportState::trendPoints() const {
    std::vector<ReadinessTrendPoint> points;
    for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
        points.push_back({.reportId = it->id,
                          .score = static_cast<double>(it->overallScore),
                          .maxScore = static_cast<double>(it->maxScore)});
    }
    return points;
}

AgentReadinessReportBloc::AgentReadinessReportBloc(std::shared_ptr<AgentReadinessRepository> repository,
                                                   QObject* parent)
    : Bloc(ReadinessReportState{}, parent), repository_(std::move(repository)) {
    // Tests the member, because the parameter has already been moved from.
    if (!repository_) throw std::invalid_argument("AgentReadinessReportBloc needs the readiness repository");
}

void AgentReadinessReportBloc::on(const LoadReadinessReports& event) {
    collectionId_ = event.collectionId;
    load();
}

void AgentReadinessReportBloc::on(const RetryReadinessReports&) {
    // load() dereferences collectionId_, so a retry before the first load is ignored.
    if (collectionId_) load();
}

void AgentReadinessReportBloc::load() {
    auto next = state();
    next.loading = true;
    next.error.reset();
    emitState(std::move(next));
    auto repository = repository_;
    const auto collection = *collectionId_;
    work([repository, collection] { return repository->getAllForCollection(collection); },
         [this](std::vector<db::AgentReadinessReport> reports) {
             auto loaded = state();
             loaded.loading = false;
             // Must come before the move below, which takes the contents of reports. A finished
             // load selects the newest report, whatever was selected before.
             loaded.selectedId = reports.empty() ? std::nullopt : std::optional<std::int64_t>(reports.front().id);
             loaded.reports = std::move(reports);
             emitState(std::move(loaded));
         },
         [this](std::exception_ptr failure) {
             auto failed = state();
             failed.loading = false;
             failed.error = errorDetail(failure);
             emitState(std::move(failed));
         });
}

void AgentReadinessReportBloc::on(const SelectReadinessReport& event) {
    if (state().loading) return;
    if (std::ranges::find(state().reports, event.reportId, &db::AgentReadinessReport::id) == state().reports.end())
        return;
    auto next = state();
    next.selectedId = event.reportId;
    emitState(std::move(next));
}

void AgentReadinessReportBloc::on(const DeleteReadinessReport& event) {
    auto repository = repository_;
    const auto id = event.reportId;
    // Deletions are not queued behind each other: each takes only its own report off the list.
    work([repository, id] { return repository->deleteById(id); },
         [this, id](std::int64_t) {
             // Read on completion rather than at the request, so that changes made in the meantime
             // are kept.
             auto next = state();
             std::erase_if(next.reports, [id](const auto& r) { return r.id == id; });
             // With ids 9, 7, 4 and 7 selected, deleting 7 selects 9, while deleting 4 keeps 7.
             if (next.selectedId == id)
                 next.selectedId =
                     next.reports.empty() ? std::nullopt : std::optional<std::int64_t>(next.reports.front().id);
             emitState(std::move(next));
         },
         // A failed deletion leaves the list as it was.
         [](std::exception_ptr) {});
}

}  // namespace tolvo
