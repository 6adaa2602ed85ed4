/*
 * Reads and writes the MCP preferences on behalf of a settings page and registers the MCP server
 * with the AI clients. Preference changes make a round trip: a handler only stores the value, the
 * store announces the change, and the subscription made in the constructor queues a reload that
 * emits the new state. Registrations run through work and report back into the section of their
 * own client.
 */
#include "presentation/bloc/ai_integration/ai_integration_bloc.h"

#include "services/mcp/mcp_settings.h"

namespace tolvo {

AiIntegrationBloc::AiIntegrationBloc(mcp::AiClientPaths paths, mcp::ProgramRunner run, QObject* parent)
    : Bloc(AiIntegrationState{}, parent), paths_(std::move(paths)), run_(std::move(run)) {
    // Every stored change, from this page or elsewhere, reloads all three values.
    changes_ = mcp::McpSettings::changes().subscribe(
        [this](const mcp::McpSettingsChange&) { add(AiSettingsLoadRequested{}); });
}

void AiIntegrationBloc::on(const AiSettingsLoadRequested&) {
    work(
        [] {
            AiIntegrationState read;
            read.autoApproveActions = mcp::McpSettings::isAutoApproveActionsEnabled();
            read.autoApproveConnections = mcp::McpSettings::isAutoApproveConnectionsEnabled();
            read.retentionDays = mcp::McpSettings::getAuditRetentionDays();
            return read;
        },
        [this](AiIntegrationState read) {
            // Starts from the state at the time of the answer, not from the one at the request, so
            // client sections that changed while the read ran are kept.
            auto next = state();
            next.loading = false;
            next.autoApproveActions = read.autoApproveActions;
            next.autoApproveConnections = read.autoApproveConnections;
            next.retentionDays = read.retentionDays;
            emitState(next);
        },
        [](std::exception_ptr) {});
}

void AiIntegrationBloc::on(const AutoApproveActionsChanged& e) {
    // Emits nothing on success: the new value reaches the state through the change subscription
    // and the reload it queues.
    work([value = e.value] { mcp::McpSettings::setAutoApproveActions(value); }, [] {}, [](std::exception_ptr) {});
}

void AiIntegrationBloc::on(const AutoApproveConnectionsChanged& e) {
    work([value = e.value] { mcp::McpSettings::setAutoApproveConnections(value); }, [] {}, [](std::exception_ptr) {});
}

void AiIntegrationBloc::on(const AuditRetentionChanged& e) {
    work([days = e.days] { mcp::McpSettings::setAuditRetentionDays(days); }, [] {}, [](std::exception_ptr) {});
}

void AiIntegrationBloc::setClient(AiClient client, AiClientSection section) {
    auto next = state();
    // The enumerator value is the array index, so cursor, the third one, lands in slot 2.
    next.clients[static_cast<int>(client)] = std::move(section);
    emitState(next);
}

void AiIntegrationBloc::on(const AiClientAddRequested& e) {
    // A second request for a client whose registration still runs is ignored. The other clients
    // have their own flag and are not held up.
    if (state().client(e.client).busy) return;
    // The fields left out take their defaults, which also wipes the message of the previous
    // attempt.
    setClient(e.client, {.busy = true});
    work(
        [client = e.client, paths = paths_, run = run_] {
            // Works on copies of the paths and the runner, so the job does not touch the bloc's
            // members.
            switch (client) {
                case AiClient::claudeCode:
                    return mcp::ClaudeCodeConfig(paths, run).tryClaudeMcpAdd();
                case AiClient::claudeDesktop:
                    return mcp::ClaudeDesktopConfig(paths).install();
                case AiClient::cursor:
                    // Cursor leaves the switch for the return below it, which gives the function a
                    // return on every path.
                    break;
            }
            return mcp::CursorConfig(paths).install();
        },
        [this, client = e.client](mcp::AddResult result) {
            // busy is left out and so falls back to false, which lets the next request through.
            setClient(client, {.message = result.message, .isError = result.kind != mcp::AddResultKind::ok});
        },
        [this, client = e.client](std::exception_ptr failure) {
            setClient(client, {.message = errorDetail(failure), .isError = true});
        });
}

void AiIntegrationBloc::on(const AiClientMessageShown& e) {
    // Changes a copy of the section, so a message shown while a registration runs leaves busy as
    // it is.
    auto section = state().client(e.client);
    section.message = e.message;
    section.isError = e.isError;
    setClient(e.client, section);
}

}  // namespace tolvo
