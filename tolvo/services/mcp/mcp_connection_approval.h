#pragma once

#include "core/mcp/mcp_hooks.h"

namespace tolvo::mcp {

// "Auto-approve Agent Connections": while it is off, the user is asked before a new client
// connects, and a client without a session is not served.
class McpConnectionApproval : public McpConnectionGate {
public:
    bool admitsEveryone() const override;
    Future<bool> admit(const Json& clientInfo) override;

    // What the dialog says about the client.
    static std::string question(const Json& clientInfo);
};

}  // namespace tolvo::mcp
