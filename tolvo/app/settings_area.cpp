/*
 * Wires the settings dialog to the rest of the application. Construction checks the supplied
 * parts, then builds a chain for the command-line helper: small platform services feed an
 * installation service, which in turn feeds a bloc. Opening the dialog wraps those objects and the
 * supplied parts in page factories and callbacks, then hands them over together with the starting
 * category. Status observers and the helper page share the one bloc, so they see the same state.
 * Most links are raw pointers, so the settings area has to outlive the dialogs, listeners and
 * shortcuts that use it.
 */
#include "app/settings_area.h"

#include "app/process_objects.h"

#include <QCoreApplication>
#include <QDir>

#include "app/debug_features.h"
#include "core/cli/cli_child.h"
#include "core/cli/cli_installation.h"
#include "core/cli/profile_user_path.h"
#include "core/cli/tolvo_cli.h"
#include "core/mcp/mcp_server.h"
#include "core/platform/code_signature.h"
#include "core/platform/security_settings.h"
#include "core/platform_info.h"
#include "core/required.h"
#include "core/update/auto_update_service.h"
#include "core/update/debug_settings.h"
#include "network/backend/backend_config.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/bloc/cli_helper/cli_helper_bloc.h"
#include "presentation/widgets/settings/ai_integration_page.h"
#include "presentation/widgets/settings/cli_helper_page.h"
#include "presentation/widgets/settings/cli_smoke_test_dialog.h"
#include "presentation/widgets/settings/cli_whitelist_instructions_dialog.h"
#include "presentation/widgets/settings/debug_settings_page.h"
#include "presentation/widgets/settings/script_settings_page.h"

namespace tolvo {

QString applicationVersionText() {
    const auto info = buildPackageInfo();
    if (info.version.empty()) return {};
    return QString::fromStdString(info.buildNumber.empty() ? info.version : info.version + "." + info.buildNumber);
}

// Build order matters: the installation service receives raw pointers to the path, security and
// probe objects, and the bloc receives one to the installation service. Those objects must exist
// first and must stay alive as long as their users do.
SettingsArea::SettingsArea(SettingsAreaParts parts) : parts_(std::move(parts)) {
    requireDependency(parts_.services, "The settings dialog", "the application's services");
    requireDependency(parts_.shortcuts, "The settings dialog", "the shortcut manager");
    requireDependency(parts_.updates, "The settings dialog", "the update service");
    requireDependency(parts_.timers, "The settings dialog", "a timer factory");
    requireDependency(parts_.clock, "The settings dialog", "a clock");
    requireDependency(parts_.auth, "The settings dialog", "the authentication state holder");
    requireDependency(parts_.cli, "The settings dialog", "the command-line tool");
    requireDependency(parts_.mcpServer, "The settings dialog", "the MCP server");
    // A local copy of the pointer lets the callbacks below capture the tool itself instead of this
    // object.
    auto* cli = parts_.cli;
    const std::filesystem::path home = QDir::homePath().toStdString();
    userPath_ = std::make_unique<ProfileUserPath>(home / ".profile");
    securitySettings_ = std::make_unique<NoSecuritySettingsLauncher>();
    signatures_ = std::make_unique<UnsignedFileSignatureReader>();
    identityProbes_ = std::make_unique<detail::CliChildren>();
    // Binary path, PATH and version are passed as callables, so they are looked up when the
    // service asks and can reflect changes made after construction. The install directory is
    // worked out once, here.
    cliInstallation_ = std::make_unique<CliHelperInstallationService>(CliHelperInstallationOptions{
        .bundledBinary = [cli] { return cli->binaryPath(); },
        .installDirectory = defaultCliInstallDirectory(home),
        .pathVariable = [] { return qEnvironmentVariable("PATH").toStdString(); },
        .version = [cli] { return cli->version(std::chrono::seconds(3)); },
        .userPath = userPath_.get(),
        .securitySettings = securitySettings_.get(),
        .identify =
            [timers = parts_.timers, probes = identityProbes_.get()](const std::filesystem::path& program) {
                // The proxy environment is read anew for every identification, while the
                // child-process holder is shared between them.
                return answersAsTolvoCli(program, WindowsProxyResolver::processEnvironment(), *timers, *probes);
            }});
    cliHelper_ = std::make_unique<CliHelperBloc>(
        CliHelperBlocDependencies{.service = cliInstallation_.get(), .clock = parts_.clock});
}

// Defined here, where the types owned through the unique pointers are complete.
SettingsArea::~SettingsArea() = default;

// Exposes only the status part of the bloc's state. Both callables hold the bloc's raw pointer, so
// they must not be called once this object is gone.
CliStatusSource SettingsArea::cliStatus() {
    auto* bloc = cliHelper_.get();
    return {.current = [bloc] { return bloc->state().status; },
            .listen =
                [bloc](std::function<void(CliHelperStatus)> onStatus) {
                    // The bloc's own subscription result goes back to the caller. No comparison
                    // with the previous status is made, so a state that differs only in other
                    // fields can report the same status again.
                    return bloc->listen([onStatus](const CliHelperState& s) { onStatus(s.status); });
                }};
}

void SettingsArea::open(QWidget* context, SettingsCategory category) {
    // The factories capture this copy or single pointers from it, not this object.
    const auto parts = parts_;
    auto aiIntegrationPage = [parts](QWidget* parent) -> QWidget* {
        auto server = parts.mcpServer;
        return new AiIntegrationSettingsTab(
            {.paths = mcp::AiClientPaths::fromEnvironment(QCoreApplication::applicationDirPath().toStdString()),
             .serverPort = [server]() -> std::optional<int> {
                 // The server is fetched on each query because it may be absent or stopped; either
                 // case gives no port.
                 auto* s = server();
                 return s && s->isRunning() ? s->port() : std::nullopt;
             },
             .toolCount =
                 [server] {
                     // Unlike the port, the count does not depend on the server running: a stopped
                     // server still reports its tools, and only an absent one gives 0.
                     auto* s = server();
                     return s ? static_cast<int>(s->tools().length()) : 0;
                 },
             .timers = parts.timers},
            parent);
    };
    // Whether security settings can be opened is asked once per call to open, so the answer stays
    // fixed for that dialog.
    auto showWhitelist = [timers = parts.timers, reader = signatures_.get(), bloc = cliHelper_.get(),
                          canOpen = cliInstallation_->canOpenSecuritySettings()](QWidget* context,
                                                                                 const CliHelperState& state) {
        // An empty callback tells the dialog that security settings cannot be opened. Otherwise
        // the request goes through the bloc as an event, not straight to the installation service.
        CliWhitelistInstructionsDialog::show(
            context, state,
            {.reader = reader,
             .timers = timers,
             .copy = {},
             .openSecuritySettings =
                 canOpen ? std::function<void()>([bloc] { bloc->add(CliOpenSecuritySettingsRequested{}); }) : nullptr});
    };
    auto cliHelperPage = [parts, bloc = cliHelper_.get(), showWhitelist](QWidget* parent) -> QWidget* {
        return new CliHelperSettingsTab(
            {.bloc = bloc, .clock = parts.clock, .timers = parts.timers, .showWhitelist = showWhitelist}, parent);
    };
    auto debugPage = [auth = parts.auth, cli = parts.cli](QWidget* parent,
                                                          std::function<void()> closeDialog) -> QWidget* {
        // Read when the page is built. Two separate enums are involved, and any stored value other
        // than staging is shown as prod.
        const auto stored = DebugSettings::current().apiEnvironment();
        return new DebugSettingsTab(
            {.current =
                 stored == DebugSettings::ApiEnvironment::staging ? ApiEnvironment::staging : ApiEnvironment::prod,
             .baseUrlOf = [](ApiEnvironment e) { return Config::baseUrlOf(e); },
             .switchEnvironment = [](ApiEnvironment e) { Config::setupEnv(e); },
             .signOut = [auth] { auth->add(LogoutRequested{}); },
             .closeSettings = std::move(closeDialog),
             .runSmokeTests =
                 [cli](QWidget* context) {
                     if (cli)
                         TolvoCliSmokeTestDialog::show(context,
                                                       {.cli = cli, .newExportFolder = newSmokeTestExportFolder});
                 }},
            parent);
    };
    // The debug page factory is passed whatever the build; the developer flag travels beside it.
    // The scripts page works on a reference to the process-wide script settings, which must
    // therefore outlive it.
    SettingsDialog::showModal(
        context,
        {.shortcuts = parts.shortcuts,
         .requestSettings = parts.services->requestSettings,
         .updates = parts.updates,
         .scriptsPage = [settings = parts.services->process->scriptSettings.get()](
                            QWidget* parent) { return new ScriptSettingsView(*settings, parent); },
         .aiIntegrationPage = aiIntegrationPage,
         .cliHelperPage = cliHelperPage,
         .debugPage = debugPage,
         .developerBuild = kDebugFeatures,
         .version = applicationVersionText(),
         .timers = parts.timers},
        category);
}

// Both shortcuts open the same dialog and differ only in the starting category. The callbacks keep
// a reference to the settings area, so it must live as long as they can fire.
void addSettingsShortcuts(RootShortcutActionsDependencies& deps, SettingsArea& settings) {
    deps.showSettings = [&settings](QWidget* context) { settings.open(context, SettingsCategory::theme); };
    deps.showShortcutHelp = [&settings](QWidget* context) { settings.open(context, SettingsCategory::shortcuts); };
}

}  // namespace tolvo
