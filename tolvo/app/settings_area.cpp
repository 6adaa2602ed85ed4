#include "app/settings_area.h"

#include <QCoreApplication>

#include "core/mcp/mcp_server.h"
#include "core/platform_info.h"
#include "core/update/auto_update_service.h"
#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/widgets/settings/ai_integration_page.h"

namespace tolvo {

namespace {

QString versionText() {
    const auto info = buildPackageInfo();
    if (info.version.empty()) return {};
    return QString::fromStdString(info.buildNumber.empty() ? info.version : info.version + "." + info.buildNumber);
}

QWidget* aiIntegrationPage(QWidget* parent) {
    return new AiIntegrationSettingsTab(
        {.paths = mcp::AiClientPaths::fromEnvironment(QCoreApplication::applicationDirPath().toStdString()),
         .serverPort =
             [] { return mcp::McpServer::instance().isRunning() ? mcp::McpServer::instance().port() : std::nullopt; },
         .toolCount = [] { return static_cast<int>(mcp::McpServer::instance().tools().length()); }},
        parent);
}

}  // namespace

void addSettingsShortcuts(RootShortcutActionsDependencies& deps, AppServices& services, AppShortcutManager& shortcuts) {
    auto open = [&services, &shortcuts](QWidget* context, SettingsCategory category) {
        SettingsDialog::showModal(context,
                                  {.shortcuts = &shortcuts,
                                   .requestSettings = services.requestSettings,
                                   .updates = &AutoUpdateService::instance(),
                                   .aiIntegrationPage = aiIntegrationPage,
                                   .version = versionText()},
                                  category);
    };
    deps.showSettings = [open](QWidget* context) { open(context, SettingsCategory::theme); };
    deps.showShortcutHelp = [open](QWidget* context) { open(context, SettingsCategory::shortcuts); };
}

}  // namespace tolvo
