/*
 * Makes the openers for the four export dialogs: collection, environment, workspace and cURL. The
 * first three gather their services through one helper at the time of the click and stay closed
 * when no workspace database can be had. The workspace export first passes a sign-in step in local
 * mode. The cURL export takes another path: it gets a loader that reads the workspace state on the
 * calling thread and then resolves variables, cookies and settings on a worker. The openers hold
 * references, so services, process objects and state holders must outlive them.
 */
#include "app/export_wiring.h"

#include <QPointer>

#include "app/application.h"
#include "app/debug_features.h"
#include "app/process_objects.h"
#include "app/sign_in_area.h"
#include "core/logging/app_logger.h"
#include "presentation/auth/auth_gate_sheet.h"
#include "presentation/export_dialogs/curl_export_dialog.h"
#include "presentation/export_dialogs/export_dialog.h"
#include "repository/settings/request_settings_repository.h"
#include "services/export/curl_request_context.h"

namespace tolvo {
namespace {

const AppLogger& exportLog() {
    static const AppLogger logger = AppLogger().scoped("export", "ExportDialog");
    return logger;
}

// The dialogs' services over the open workspace; none (and a log line) when none is open.
std::optional<ExportDialogServices> dialogServices(AppServices& services, ProcessObjects& process) {
    // A closed workspace shows itself as an exception from `workspaceDatabase()`. It is caught
    // here so that callers need only test the optional, and a click ends in a log line instead of
    // an exception passing through the event loop.
    try {
        return ExportDialogServices{.database = services.workspaceDatabase(),
                                    .cli = process.cli.get(),
                                    .saveDialog = nullptr,
                                    .timers = &process.timers,
                                    .yamlDirectory = kDebugFeatures,
                                    .chooseFolder = {},
                                    .reveal = {},
                                    .clock = &process.clock};
    } catch (const std::exception& e) {
        exportLog().warning("No workspace database for the export",
                            {.function = "dialogServices", .error = LogError(e)});
        return std::nullopt;
    }
}

// What a request's command takes from the loaded workspace, read on a worker: the variables of
// its hierarchy, the auth its folders or collection give it, and the jar's cookies for the URL
// the send makes of it. None without a loaded workspace or script services.
std::function<Future<std::optional<CurlHierarchyVariables>>(std::int64_t, const RequestData&)> hierarchyVariables(
    AppServices& services, CurrentWorkspaceBloc& workspace) {
    return [&services, &workspace](std::int64_t nodeId,
                                   const RequestData& request) -> Future<std::optional<CurlHierarchyVariables>> {
        // The workspace state is read before the work moves to another thread; the worker gets
        // just the id, so a switch made meanwhile does not mix two workspaces in one command.
        const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&workspace.state());
        if (!loaded || !services.scripts) return makeReadyFuture(std::optional<CurlHierarchyVariables>());
        // A plain pointer into the script services: they have to live until the background work is
        // done.
        const NodeScriptsService* scripts = &services.scripts->nodeScriptsService();
        // The request and the node id are captured by value, because the caller's request may be
        // gone by the time the worker runs. The database getter is captured too, and is called on
        // the worker.
        return runInBackground([scripts, database = services.scripts->databaseGetter(), nodeId, request,
                                runtime = services.scripts->runtimeVariables(), collections = services.collections,
                                jar = services.cookieInterceptor, settings = services.requestSettings,
                                workspaceId = loaded->workspace.id]() -> std::optional<CurlHierarchyVariables> {
            const auto hierarchy = scripts->loadScriptsHierarchy(*database(), nodeId, workspaceId);
            CurlHierarchyVariables out;
            // The stored values go in first, so that the session's values written after them win:
            // with `token` stored as "a" and set by a script to "b", the command gets "b".
            for (const auto& [name, value] : hierarchy.resolvedVariables()) out.values[name] = value;
            // What scripts set for the session, over the stored values, as the next send reads them:
            // those kept for the environment the values above were read from.
            if (runtime)
                for (const auto& [name, value] : runtime->forEnvironment(workspaceId, hierarchy.activeEnvironmentId))
                    out.values[name] = value;
            out.environmentActive = hierarchy.activeEnvironmentId.has_value();
            // Needs `out.values` complete, session values included, since the URL and with it the
            // matching cookies depend on them.
            if (collections)
                out.context = curlRequestContext(request, nodeId, workspaceId, out.values, *collections, jar.get());
            // Must come after the context is built: that step assigns `out.context` as a whole and
            // would wipe settings stored in it earlier. Without a settings repository the fields
            // keep their defaults.
            if (settings) {
                const auto effective =
                    settings->getEffectiveSettings({.requestId = nodeId, .workspaceId = workspaceId});
                out.followRedirects = effective.httpConfiguration.followRedirects;
                out.verifySsl = effective.securityConfiguration.sslVerification;
                out.compression = effective.performanceConfiguration.compressionEnabled;
                out.context.settings = effective;
            }
            return out;
        });
    };
}

}  // namespace

AppServices::ExportOpeners exportOpeners(AppServices& services, ProcessObjects& process, AppStateHolders& holders,
                                         std::function<WindowsOsApp*()> window) {
    AppServices::ExportOpeners openers;
    openers.collection = [&services, &process](QWidget* context, std::int64_t collectionId, const QString& name,
                                               std::int64_t workspaceId) {
        // Services are gathered anew on each click, so the dialog works on the database of the
        // workspace open now.
        if (auto s = dialogServices(services, process))
            showCollectionExportDialog(context, collectionId, name, workspaceId, std::move(*s));
    };
    openers.environment = [&services, &process](QWidget* context, std::int64_t environmentId, const std::string& name,
                                                std::int64_t workspaceId) {
        if (auto s = dialogServices(services, process))
            showEnvironmentExportDialog(context, environmentId, QString::fromStdString(name), workspaceId,
                                        std::move(*s));
    };
    openers.workspace = [&services, &process, &holders, window](QWidget* context, std::int64_t workspaceId,
                                                                const QString& name) {
        // The sign-in sheet can stay up for a while, and the widget that asked may be destroyed
        // under it. The guarded pointer then turns null, where `context` would dangle.
        const QPointer<QWidget> caller(context);
        if (std::holds_alternative<LocalModeActive>(holders.auth->state())) {
            AuthGateSheet::show(context, signInScreenDependencies(holders, window, process.timers),
                                AuthGateFeature::workspaceExport);
            if (!caller) return;
            // The state is read again after the sheet, as signing in changes it. Closing the sheet
            // without signing in leaves local mode in place and ends the export here; a sign-in
            // still initializing is enough to go on.
            const auto& now = holders.auth->state();
            if (!std::holds_alternative<Authenticated>(now) && !std::holds_alternative<AuthenticatedInitializing>(now))
                return;
        }
        if (!caller) return;
        if (auto s = dialogServices(services, process))
            showWorkspaceExportDialog(caller, workspaceId, name, std::move(*s));
    };
    openers.curl = [&services, &process, &holders](QWidget* context, const RequestData& request, std::int64_t nodeId,
                                                   const QString& title) {
        // No workspace database is asked for, so this dialog opens even with no workspace loaded;
        // its loader then answers with none.
        auto s = platformCurlExportServices(&process.clock, &process.timers);
        s.loadVariables = hierarchyVariables(services, *holders.currentWorkspace);
        showCurlExportDialog(context, request, nodeId, title, std::move(s));
    };
    return openers;
}

}  // namespace tolvo
