#pragma once

#include <QObject>
#include <memory>

#include "core/broadcast_channel.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/common/welcome_screen_widget/welcome_screen_widget.h"
#include "repository/history/response_history_repository.h"

namespace tolvo {

// The welcome screen's recent items read straight from the stored response history, until the
// history panel's state holder is in the composition root. An entry opens as a history tab of
// its row.
class StoredRecentHistory : public RecentHistorySource {
public:
    // `context` outlives this object's reads: their results are dropped once it is gone.
    StoredRecentHistory(std::shared_ptr<ResponseHistoryRepository> history, TabsBloc& tabs, QObject& context);

    void load(std::int64_t workspaceId) override;
    std::vector<HistoryItemModel> newest(std::size_t limit) const override;
    [[nodiscard]] Subscription listen(std::function<void()> onChange) override;
    void open(std::int64_t workspaceId, const HistoryItemModel& item) override;

private:
    std::shared_ptr<ResponseHistoryRepository> history_;
    TabsBloc& tabs_;
    QObject& context_;
    std::uint64_t reads_ = 0;  // a read that another one overtook is not shown
    std::vector<HistoryItemModel> items_{};
    BroadcastChannel<bool> changed_{};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
