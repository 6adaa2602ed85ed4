/*
 * Asks the user whether a new AI client may connect, naming it from the information it sent. The
 * answer becomes true only on approval, so a denial, a time-out or a missing window all keep the
 * client out.
 */
#include "services/mcp/mcp_connection_approval.h"

#include "services/mcp/mcp_confirmation.h"
#include "services/mcp/mcp_settings.h"

namespace tolvo::mcp {
namespace {

std::string textMember(const Json& info, const char* key) {
    if (!info.is_object()) return {};
    const auto it = info.find(key);
    // A missing member and one that is not a string both read as empty, so question() needs a
    // single test: {"name": 5} is described as a client that gives no name.
    return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool McpConnectionApproval::admitsEveryone() const {
    return McpSettings::isAutoApproveConnectionsEnabled();
}

std::string McpConnectionApproval::question(const Json& clientInfo) {
    const auto name = textMember(clientInfo, "name");
    const auto version = textMember(clientInfo, "version");
    std::string who = name.empty() ? "An AI client that gives no name" : "The AI client \"" + name + "\"";
    if (!version.empty()) who += " (version " + version + ")";
    return who +
           " wants to connect to Tolvo. Once allowed, it can read the collections shared with AI and ask to "
           "create, change and send requests.";
}

Future<bool> McpConnectionApproval::admit(const Json& clientInfo) {
    // Asked even when actions are approved automatically: letting a client in is not an action.
    return McpConfirmation::request(question(clientInfo), "Allow AI client connection?", "initialize", true);
}

}  // namespace tolvo::mcp
