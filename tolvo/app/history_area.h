#pragma once

#include <memory>

#include "app/app_services.h"
#include "core/events/event_buses.h"
#include "presentation/bloc/history/history_bloc.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/history/history_view.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

class CollectionBloc;
struct HomePageParts;

std::unique_ptr<HistoryBloc> buildHistoryBloc(AppServices& services, TabsBloc& tabs, HistoryEventBus& events);

// The sidebar's history section and its search (trimmed; an empty box shows all again).
// `pickCollection` answers "Save Request" with the place and name chosen.
void addHistoryParts(HomePageParts& parts, HistoryBloc& history, TabsBloc& tabs, CurrentWorkspaceBloc& workspace,
                     std::shared_ptr<CollectionRepository> collections, CollectionBloc& tree,
                     decltype(HistoryViewDependencies::pickCollection) pickCollection = {});

}  // namespace tolvo
