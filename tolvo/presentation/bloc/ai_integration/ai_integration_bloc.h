/*
 * Declares the state, events and bloc of the page on which AI clients are connected. The three
 * preferences sit directly in the state, while each client has a section of its own, found by its
 * enumerator. Handlers replace the state as a whole, and the accessors hand out configuration
 * objects built from the same paths the registrations use.
 */
#pragma once

// The AI integration page's state: the three MCP preferences and, per AI client, whether its
// registration runs and what the last registration or copy said.

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "presentation/bloc/bloc.h"
#include "services/mcp/ai_client_config.h"

namespace tolvo {

// The values index AiIntegrationState::clients, which has three slots. A new client needs a larger
// array there and a case in the registration handler.
enum class AiClient { claudeCode, claudeDesktop, cursor };

struct AiClientSection {
    bool busy = false;
    std::string message{};
    bool isError = false;
    bool operator==(const AiClientSection&) const = default;
};

struct AiIntegrationState {
    // True until the first stored values have been read; the preference values below are defaults
    // up to then.
    bool loading = true;
    bool autoApproveActions = false;
    bool autoApproveConnections = true;
    std::int64_t retentionDays = 7;
    std::array<AiClientSection, 3> clients{};
    bool operator==(const AiIntegrationState&) const = default;
    // Returns a reference into this state, valid only while the state object lives; copy the
    // section to keep it or change it.
    const AiClientSection& client(AiClient c) const { return clients[static_cast<int>(c)]; }
};

struct AiSettingsLoadRequested {};
struct AutoApproveActionsChanged {
    bool value = false;
};
struct AutoApproveConnectionsChanged {
    bool value = false;
};
struct AuditRetentionChanged {
    std::int64_t days = 7;
};
struct AiClientAddRequested {
    AiClient client = AiClient::claudeCode;
};
struct AiClientMessageShown {
    AiClient client = AiClient::claudeCode;
    std::string message;
    bool isError = false;
};
using AiIntegrationEvent =
    std::variant<AiSettingsLoadRequested, AutoApproveActionsChanged, AutoApproveConnectionsChanged,
                 AuditRetentionChanged, AiClientAddRequested, AiClientMessageShown>;

class AiIntegrationBloc : public Bloc<AiIntegrationBloc, AiIntegrationEvent, AiIntegrationState> {
public:
    AiIntegrationBloc(mcp::AiClientPaths paths, mcp::ProgramRunner run = mcp::processRunner(),
                      QObject* parent = nullptr);

    const mcp::AiClientPaths& paths() const { return paths_; }
    // Builds a new object from the stored paths and runner on each call, so callers share no
    // object with a running registration.
    mcp::ClaudeCodeConfig claudeCode() const { return mcp::ClaudeCodeConfig(paths_, run_); }
    mcp::ClaudeDesktopConfig claudeDesktop() const { return mcp::ClaudeDesktopConfig(paths_); }
    mcp::CursorConfig cursor() const { return mcp::CursorConfig(paths_); }

private:
    friend Bloc;
    void on(const AiSettingsLoadRequested&);
    void on(const AutoApproveActionsChanged& e);
    void on(const AutoApproveConnectionsChanged& e);
    void on(const AuditRetentionChanged& e);
    void on(const AiClientAddRequested& e);
    void on(const AiClientMessageShown& e);
    void setClient(AiClient client, AiClientSection section);

    mcp::AiClientPaths paths_;
    mcp::ProgramRunner run_;
    // Declared last and therefore destroyed first, before the paths and the runner.
    Subscription changes_;
};

}  // namespace tolvo
