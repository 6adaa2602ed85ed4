#include "app/settings_area.h"

#include <QCoreApplication>

#include "core/mcp/mcp_server.h"
#include "core/platform_info.h"
#include "core/required.h"
#include "core/update/auto_update_service.h"
#include "core/update/debug_settings.h"
#include "network/backend/backend_config.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/widgets/settings/ai_integration_page.h"
#include "presentation/widgets/settings/debug_settings_page.h"

namespace tolvo {

namespace {

// Release builds (which define NDEBUG) never list the debug page.
#ifdef NDEBUG
constexpr bool kDeveloperBuild = false;
#else
constexpr bool kDeveloperBuild = true;
#endif

QString versionText() {
    const auto info = buildPackageInfo();
    if (info.version.empty()) return {};
    return QString::fromStdString(info.buildNumber.empty() ? info.version : info.version + "." + info.buildNumber);
}

}  // namespace

SettingsOpener settingsOpener(SettingsAreaParts parts) {
    requireDependency(parts.services, "The settings dialog", "the application's services");
    requireDependency(parts.shortcuts, "The settings dialog", "the shortcut manager");
    requireDependency(parts.updates, "The settings dialog", "the update service");
    requireDependency(parts.timers, "The settings dialog", "a timer factory");
    requireDependency(parts.mcpServer, "The settings dialog", "the MCP server");
    requireDependency(parts.auth, "The settings dialog", "the authentication state holder");
    return [parts](QWidget* context, SettingsCategory category) {
        auto aiIntegrationPage = [parts](QWidget* parent) -> QWidget* {
            auto server = parts.mcpServer;
            return new AiIntegrationSettingsTab(
                {.paths = mcp::AiClientPaths::fromEnvironment(QCoreApplication::applicationDirPath().toStdString()),
                 .serverPort = [server]() -> std::optional<int> {
                     auto* s = server();
                     return s && s->isRunning() ? s->port() : std::nullopt;
                 },
                 .toolCount =
                     [server] {
                         auto* s = server();
                         return s ? static_cast<int>(s->tools().length()) : 0;
                     },
                 .timers = parts.timers},
                parent);
        };
        auto debugPage = [auth = parts.auth](QWidget* parent, std::function<void()> closeDialog) -> QWidget* {
            const auto stored = DebugSettings::current().apiEnvironment();
            return new DebugSettingsTab(
                {.current =
                     stored == DebugSettings::ApiEnvironment::staging ? ApiEnvironment::staging : ApiEnvironment::prod,
                 .baseUrlOf = [](ApiEnvironment e) { return Config::baseUrlOf(e); },
                 .switchEnvironment = [](ApiEnvironment e) { Config::setupEnv(e); },
                 .signOut = [auth] { auth->add(LogoutRequested{}); },
                 .closeSettings = std::move(closeDialog),
                 .runSmokeTests = {}},
                parent);
        };
        SettingsDialog::showModal(context,
                                  {.shortcuts = parts.shortcuts,
                                   .requestSettings = parts.services->requestSettings,
                                   .updates = parts.updates,
                                   .aiIntegrationPage = aiIntegrationPage,
                                   .debugPage = debugPage,
                                   .developerBuild = kDeveloperBuild,
                                   .version = versionText(),
                                   .timers = parts.timers},
                                  category);
    };
}

void addSettingsShortcuts(RootShortcutActionsDependencies& deps, const SettingsOpener& open) {
    deps.showSettings = [open](QWidget* context) { open(context, SettingsCategory::theme); };
    deps.showShortcutHelp = [open](QWidget* context) { open(context, SettingsCategory::shortcuts); };
}

}  // namespace tolvo
