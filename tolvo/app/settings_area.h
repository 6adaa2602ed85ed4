#pragma once

#include "app/app_services.h"
#include "core/shortcuts/app_shortcut_manager.h"
#include "presentation/shortcuts/root_shortcut_actions.h"

namespace tolvo {

// The shortcuts that open the settings dialog: "Settings" on its first page, "Open Shortcut
// Help" on the keyboard shortcuts page.
void addSettingsShortcuts(RootShortcutActionsDependencies& deps, AppServices& services, AppShortcutManager& shortcuts);

}  // namespace tolvo
