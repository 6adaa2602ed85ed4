#pragma once

#include <QPointer>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "core/clock.h"
#include "presentation/mcp/agent_readiness_report_bloc.h"
#include "presentation/widgets/dialogs.h"

class QStackedLayout;

namespace tolvo {

class ReadinessReportDetailView;

// The readiness reports AI agents stored for one collection: the list on the left, newest
// first, the chosen report on the right, and deletion from the list. Renders its own
// holder's states; ages are read from `clock`.
class AgentReadinessReportDialog : public ContentDialog {
public:
    AgentReadinessReportDialog(std::int64_t collectionId, const QString& collectionName,
                               std::shared_ptr<AgentReadinessRepository> repository, const Clock& clock,
                               QWidget* parent);

    using ContentDialog::show;
    // Opens the dialog modally over `context`'s window; returns once it has closed.
    static void show(QWidget* context, std::int64_t collectionId, const QString& collectionName,
                     std::shared_ptr<AgentReadinessRepository> repository, const Clock& clock);

    AgentReadinessReportBloc& bloc() const { return *bloc_; }
    // The tile of a report in the list, or null.
    QWidget* tile(std::int64_t reportId) const;
    ReadinessReportDetailView* detail() const;

private:
    void render();
    void showOnly(QWidget* page);
    void renderMasterDetail(const ReadinessReportState& state);
    void confirmDelete(const db::AgentReadinessReport& report);

    const Clock& clock_;
    AgentReadinessReportBloc* bloc_;
    QWidget* body_;
    QWidget* page_ = nullptr;  // what the body shows now
    QWidget* masterDetail_ = nullptr;
    QWidget* list_ = nullptr;
    QWidget* detailPane_ = nullptr;
    QPointer<ReadinessReportDetailView> detail_;
    // What the shown detail was built from, so a change elsewhere leaves it (and its ring) alone.
    std::optional<
        std::tuple<db::AgentReadinessReport, std::vector<ReadinessTrendPoint>, std::optional<db::AgentReadinessReport>>>
        detailInputs_;
};

}  // namespace tolvo
