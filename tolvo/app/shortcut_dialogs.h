#pragma once

#include "presentation/tree/bloccollection/collection_bloc.h"

#include "app/app_services.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/shortcuts/root_shortcut_actions.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

// The "Create New..." and "Global Find" dialogs of the shortcuts: both open what they choose as a
// tab. Until the collection tree and the environment list have their state holders here, the
// new-item dialog creates requests and collections (a collection straight in the repository),
// and the global find searches the tree and the environments as stored when it opens (read in the
// background, searched again when they arrive).
void addDialogShortcuts(RootShortcutActionsDependencies& deps, AppServices& services, TabsBloc& tabs,
                        CurrentWorkspaceBloc& workspace, CollectionBloc& collections);

}  // namespace tolvo
