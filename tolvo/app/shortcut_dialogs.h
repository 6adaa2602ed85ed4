#pragma once

#include "app/app_services.h"
#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/shortcuts/root_shortcut_actions.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

// The "Create New..." and "Global Find" dialogs of the shortcuts. The new-item dialog creates
// requests (unsaved, in a tab), collections and folders through the tree's state holder and
// environments through the environment list's; a folder goes into the node under the tree's
// keyboard cursor, else the tree's selected node. The global find searches the tree and the
// environments as stored when it opens (read in the background, searched again when they arrive).
void addDialogShortcuts(RootShortcutActionsDependencies& deps, AppServices& services, TabsBloc& tabs,
                        CurrentWorkspaceBloc& workspace, CollectionBloc& collections, EnvironmentBloc& environments);

}  // namespace tolvo
