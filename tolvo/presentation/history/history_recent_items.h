#pragma once

#include "presentation/bloc/history/history_bloc.h"
#include "presentation/common/welcome_screen_widget/welcome_screen_widget.h"

namespace tolvo {

// The welcome screen's recent items over the history state holder: the first entries across the
// day groups of its loaded state, opened as history tabs through it.
class HistoryRecentItems : public RecentHistorySource {
public:
    explicit HistoryRecentItems(HistoryBloc& history) : history_(history) {}

    void load(std::int64_t workspaceId) override;
    std::vector<HistoryItemModel> newest(std::size_t limit) const override;
    [[nodiscard]] Subscription listen(std::function<void()> onChange) override;
    void open(std::int64_t workspaceId, const HistoryItemModel& item) override;

private:
    HistoryBloc& history_;
};

}  // namespace tolvo
