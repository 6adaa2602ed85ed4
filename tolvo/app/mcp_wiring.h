#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "core/mcp/mcp_server.h"
#include "presentation/mcp/mcp_confirm_dialog.h"
#include "presentation/mcp/mcp_workspace_ui.h"
#include "services/mcp/mcp_lifecycle.h"
#include "services/mcp_tools/runner_run_store.h"

namespace tolvo {

struct AppServices;
struct AppStateHolders;
class PreferencesStore;

// The MCP server of the application over the services and holders of the composition root:
// it runs while a workspace is loaded (and MCP is enabled), and the confirmation dialog shows
// over the root window.
class McpWiring {
public:
    McpWiring(AppServices& services, AppStateHolders& holders, PreferencesStore& preferences,
              std::function<QWidget*()> window, mcp::McpPortRange ports);
    ~McpWiring();

    void workspaceLoaded();
    // No workspace could be opened: the server runs anyway, so that clients learn why.
    void workspaceUnavailable();
    void stop(const std::string& reason);

    mcp::McpServer& server() { return *server_; }
    mcp::McpLifecycle& lifecycle() { return *lifecycle_; }
    const std::shared_ptr<McpAuditRepository>& auditRepository() const { return audit_; }

private:
    void start(bool withoutWorkspace);

    AppServices& services_;
    AppStateHolders& holders_;
    std::unique_ptr<mcp::McpServer> server_;
    std::unique_ptr<mcp::McpLifecycle> lifecycle_;
    std::shared_ptr<McpAuditRepository> audit_;
    std::unique_ptr<WindowConfirmationPresenter> presenter_;
    std::shared_ptr<WindowWorkspaceUi> ui_;
    std::shared_ptr<mcp::RunnerMcpRunStore> runs_;
};

}  // namespace tolvo
