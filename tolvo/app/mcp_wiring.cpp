/*
 * Owns the MCP server with its lifecycle, audit, confirmation and run store objects, and connects
 * them to the application's services and state holders. The constructor builds them and installs
 * the shared ones globally, but starts nothing; the two workspace notifications do that through
 * one common start. The inputs handed to the lifecycle are mostly functions, so workspace,
 * environment and role are looked up when asked for. The services, holders and preferences are
 * held by reference or address and must outlive this object.
 */
#include "app/mcp_wiring.h"

#include "app/app_services.h"
#include "app/application.h"
#include "features/scripts/presentation/script_execution_factory.h"
#include "presentation/bloc/environments/environment_sync_bloc.h"
#include "repository/settings/request_settings_repository.h"
#include "services/context/workspace_context_manager.h"
#include "services/mcp/mcp_confirmation.h"
#include "services/mcp/mcp_settings.h"
#include "services/mcp_tools/app_tools.h"
#include "services/sync_coordinator/sync_coordinator.h"

namespace tolvo {

// Members are initialised in the order the header declares them, and the lifecycle takes a
// reference to the server. The server must therefore stay declared first, which also means that it
// is destroyed after the lifecycle.
McpWiring::McpWiring(AppServices& services, AppStateHolders& holders, PreferencesStore& preferences,
                     std::function<QWidget*()> window, mcp::McpPortRange ports)
    : services_(services),
      holders_(holders),
      server_(
          std::make_unique<mcp::McpServer>(mcp::McpServerOptions{.firstPort = ports.first, .lastPort = ports.last})),
      lifecycle_(std::make_unique<mcp::McpLifecycle>(*server_, &Clock::system())),
      audit_(std::make_shared<McpAuditRepository>(services.workspaceDatabase, &Clock::system())),
      presenter_(std::make_unique<WindowConfirmationPresenter>(window, TimerFactory::system())),
      ui_(std::make_shared<WindowWorkspaceUi>(
          window, [&holders]() -> CollectionBloc* { return holders.collections.get(); },
          [&holders]() -> EnvironmentBloc* { return holders.environments.get(); }, TimerFactory::system(),
          WindowWorkspaceUi::ImportFollowUps{
              .startSync =
                  [&services](std::int64_t ws) {
                      // The coordinator is checked at each call, not at construction, and the sync
                      // is started without waiting for its result.
                      if (services.syncCoordinator)
                          services.syncCoordinator->syncNow(ws, {.force = true, .bypassCircuitBreaker = true});
                  },
              .syncEnvironments =
                  [&services, &holders](std::int64_t ws) {
                      // Local mode has no cloud copy of its environments.
                      if (!holders.environmentSync || !services.contextManager ||
                          services.contextManager->isLocalMode())
                          return;
                      holders.environmentSync->add(SyncEnvironmentsEvent{.workspaceId = ws, .forceRefresh = true});
                  },
              .forgetResolvedSettings =
                  [&services] {
                      if (services.requestSettings) services.requestSettings->invalidateCache();
                  }})),
      runs_(std::make_shared<mcp::RunnerMcpRunStore>()) {
    // The handler holds its own share of the run store, so it does not depend on this object's
    // members. Stored runs are cleared when the server stops and do not carry over to its next
    // start.
    lifecycle_->setOnStopped([runs = runs_] { runs->clear(); });
    // What is installed here are plain pointers to objects owned elsewhere, so each needs its
    // counterpart in the destructor.
    mcp::McpSettings::installStore(&preferences);
    mcp::McpServer::install(server_.get());
    mcp::McpLifecycle::install(lifecycle_.get());
    mcp::McpConfirmation::installPresenter(presenter_.get());
}

McpWiring::~McpWiring() {
    // Stopping comes first, while the tools' dependencies still exist. The globals are then
    // cleared in the reverse order of their installation, before the members they point to are
    // destroyed.
    stop("app_dispose");
    mcp::McpConfirmation::installPresenter(nullptr);
    mcp::McpLifecycle::install(nullptr);
    mcp::McpServer::install(nullptr);
    mcp::McpSettings::installStore(nullptr);
}

void McpWiring::workspaceLoaded() {
    start(false);
}

void McpWiring::workspaceUnavailable() {
    start(true);
}

void McpWiring::start(bool withoutWorkspace) {
    auto* workspace = holders_.currentWorkspace.get();
    auto* environments = holders_.environments.get();
    // The result points into the holder's current state, so it is fetched anew for each question
    // and used at once; kept longer, it could dangle after a state change.
    auto loaded = [workspace]() -> const CurrentWorkspaceLoaded* {
        return workspace ? std::get_if<CurrentWorkspaceLoaded>(&workspace->state()) : nullptr;
    };
    lifecycle_->startIfReady(mcp::McpLifecycleInputs{
        .audit = audit_,
        .collections = services_.collections,
        .environments = services_.environments,
        .history = services_.history,
        .workspaceId = [loaded]() -> std::optional<std::int64_t> {
            const auto* l = loaded();
            return l ? std::optional<std::int64_t>(l->workspace.id) : std::nullopt;
        },
        .activeEnvironmentId = [environments]() -> std::optional<std::int64_t> {
            // Without a holder, or while the environments are in another state than loaded, no
            // environment is reported as active.
            if (!environments) return std::nullopt;
            const auto* state = std::get_if<LoadEnvironment>(&environments->state());
            return state ? state->activeEnvironmentId : std::nullopt;
        },
        .role = [loaded, context = services_.contextManager]() -> std::optional<WorkspaceRole> {
            const auto* l = loaded();
            if (!l) return std::nullopt;
            // The workspace's own role wins over local mode. A workspace without a role gives
            // owner in local mode and no role at all otherwise, so a missing role is not turned
            // into rights in a shared workspace.
            if (l->workspace.myRole) return workspaceRoleFromString(*l->workspace.myRole);
            // A workspace of local mode has no members: its one user owns it.
            if (context && context->isLocalMode()) return WorkspaceRole::owner;
            return std::nullopt;
        },
        .capabilities =
            [this](const mcp::McpLifecycleInputs& in) {
                // The dependencies are put together when the lifecycle calls this, from the
                // services as they are then. The function captures this object, which is one more
                // reason why the destructor stops the server before anything else.
                auto deps = mcp::McpToolDependencies{
                    .collections = in.collections,
                    .environments = in.environments,
                    .requests = services_.requests,
                    .resolver = nullptr,
                    .workspaceId = in.workspaceId,
                    .ui = ui_,
                    .history = in.history,
                    .activeEnvironmentId = in.activeEnvironmentId,
                    .cli = nullptr,
                    .runs = runs_,
                    .runQueue = nullptr,
                    .clock = nullptr,
                    .cookies = services_.cookies,
                    .sessionVariables = services_.scripts ? services_.scripts->runtimeVariables() : nullptr,
                    .runScriptVariables = services_.runScriptVariables.get()};
                return mcp::buildMcpAppCapabilities(std::move(deps));
            },
        .withoutWorkspace = withoutWorkspace});
}

void McpWiring::stop(const std::string& reason) {
    lifecycle_->stop(reason);
}

}  // namespace tolvo
