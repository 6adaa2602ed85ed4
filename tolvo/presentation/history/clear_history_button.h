#pragma once

#include <vector>

#include "core/broadcast_channel.h"
#include "presentation/bloc/history/history_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/common_views.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

// The history section's "Clear all history" button: enabled while the history holds at least
// one entry; after a confirmation it deletes every entry of the current workspace.
class ClearAllHistoryButton : public Themed<GlyphButton> {
public:
    ClearAllHistoryButton(HistoryBloc* history, CurrentWorkspaceBloc* workspace, QWidget* parent = nullptr);

protected:
    void onThemeChanged() override { render(); }

private:
    void render();
    void confirmAndClear();

    HistoryBloc* history_;
    CurrentWorkspaceBloc* workspace_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace tolvo
