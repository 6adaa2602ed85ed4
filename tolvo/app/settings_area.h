#pragma once

#include <functional>
#include <memory>

#include "app/app_services.h"
#include "core/shortcuts/app_shortcut_manager.h"
#include "core/timer.h"
#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/shell_status/shell_status.h"
#include "presentation/shortcuts/root_shortcut_actions.h"

namespace tolvo {

class AuthBloc;
class AutoUpdateService;
class CliHelperBloc;
class CliHelperInstallationService;
class CodeSignatureReader;
class SecuritySettingsLauncher;
class UserPathSettings;
class TolvoCli;
namespace detail {
class CliChildren;
}
namespace mcp {
class McpServer;
}

// What the settings dialog is opened with, from the composition root.
struct SettingsAreaParts {
    AppServices* services = nullptr;          // required
    AppShortcutManager* shortcuts = nullptr;  // required
    AutoUpdateService* updates = nullptr;     // required
    TimerFactory* timers = nullptr;           // required
    const Clock* clock = nullptr;             // required
    AuthBloc* auth = nullptr;                 // required: the debug page's sign-out
    TolvoCli* cli = nullptr;                  // required: the CLI helper's probes and copies
    // The MCP server while the application has one (it is built after the shortcuts).
    std::function<mcp::McpServer*()> mcpServer{};
};

// The settings dialog and the application-wide CLI helper state holder it shows.
class SettingsArea {
public:
    explicit SettingsArea(SettingsAreaParts parts);
    ~SettingsArea();

    // Opens the settings dialog over `context` on `category`.
    void open(QWidget* context, SettingsCategory category);
    CliHelperBloc& cliHelper() { return *cliHelper_; }
    // The CLI health banner's view of the state holder.
    CliStatusSource cliStatus();

private:
    SettingsAreaParts parts_;
    // Linux: the login profile's PATH, no security settings page, unsigned executables.
    std::unique_ptr<UserPathSettings> userPath_;
    std::unique_ptr<SecuritySettingsLauncher> securitySettings_;
    std::unique_ptr<CodeSignatureReader> signatures_;
    // The identity probes of a "tolvo-cli" found on PATH: killed and reaped when this goes.
    std::unique_ptr<detail::CliChildren> identityProbes_;
    std::unique_ptr<CliHelperInstallationService> cliInstallation_;
    std::unique_ptr<CliHelperBloc> cliHelper_;
};

// The shortcuts that open the settings dialog: "Settings" on its first page, "Open Shortcut
// Help" on the keyboard shortcuts page.
void addSettingsShortcuts(RootShortcutActionsDependencies& deps, SettingsArea& settings);

// The version the About page shows: the version and build this program was made with.
QString applicationVersionText();

}  // namespace tolvo
