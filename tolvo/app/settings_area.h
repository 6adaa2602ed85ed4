#pragma once

#include <functional>

#include "app/app_services.h"
#include "core/shortcuts/app_shortcut_manager.h"
#include "core/timer.h"
#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/shortcuts/root_shortcut_actions.h"

namespace tolvo {

class AuthBloc;
class AutoUpdateService;
namespace mcp {
class McpServer;
}

// What the settings dialog is opened with, from the composition root.
struct SettingsAreaParts {
    AppServices* services = nullptr;          // required
    AppShortcutManager* shortcuts = nullptr;  // required
    AutoUpdateService* updates = nullptr;     // required
    TimerFactory* timers = nullptr;           // required
    AuthBloc* auth = nullptr;                 // required: the debug page's sign-out
    // The MCP server while the application has one (it is built after the shortcuts).
    std::function<mcp::McpServer*()> mcpServer{};
};

// Opens the settings dialog over `context` on `category`.
using SettingsOpener = std::function<void(QWidget* context, SettingsCategory category)>;
SettingsOpener settingsOpener(SettingsAreaParts parts);

// The shortcuts that open the settings dialog: "Settings" on its first page, "Open Shortcut
// Help" on the keyboard shortcuts page.
void addSettingsShortcuts(RootShortcutActionsDependencies& deps, const SettingsOpener& open);

}  // namespace tolvo
