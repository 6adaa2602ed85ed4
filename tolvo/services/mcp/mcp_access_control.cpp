/*
 * Decides from a tool's name and the user's current workspace role whether a call may go on.
 * enforce() returns normally to permit the call and throws an access-denied error to refuse it.
 * Tools on the open list pass before the role is looked at, so they work even when no role is
 * known. For other tools the role getter is asked at each check, so a changed role counts from the
 * next call.
 */
#include "services/mcp/mcp_access_control.h"

#include <set>

#include "core/mcp/mcp_protocol.h"

namespace tolvo::mcp {

// The match is exact and case-sensitive. A tool that is not listed counts as one that changes
// content, so a new read-only tool stays closed to viewers until its name is added here.
bool McpAccessControl::isOpenToEveryRole(const std::string& toolName) {
    static const std::set<std::string> open{"ping",
                                            "list_collections",
                                            "list_requests",
                                            "list_readiness_reports",
                                            "get_request",
                                            "get_readiness_report",
                                            "get_response_timeline",
                                            "search_responses",
                                            "compare_responses",
                                            "infer_schema",
                                            "send_request",
                                            "send_curl",
                                            "re_execute_request",
                                            "export_as_curl",
                                            "analyze_performance",
                                            "detect_error_patterns",
                                            "analyze_response",
                                            "security_audit",
                                            "optimize_request",
                                            "debug_api_error",
                                            "audit_agent_readiness",
                                            "generate_tests",
                                            "generate_test_script",
                                            "generate_collection_from_code"};
    return open.contains(toolName);
}

bool McpAccessControl::canEditPermission() const {
    // An empty getter and a getter that returns nothing both end as nullopt, which equals none of
    // the three roles, so an unknown role may not edit.
    const auto role = role_ ? role_() : std::nullopt;
    return role == WorkspaceRole::owner || role == WorkspaceRole::manager || role == WorkspaceRole::editor;
}

void McpAccessControl::enforce(const std::string& toolName) const {
    if (isOpenToEveryRole(toolName) || canEditPermission()) return;
    // The refusal is already decided here; the role is fetched again just to name it in the
    // message.
    const auto role = role_ ? role_() : std::nullopt;
    throw McpToolError::accessDenied("You don't have permission to use '" + toolName + "'. Viewers (current role: " +
                                     (role ? workspaceRoleName(*role) : std::string("unknown")) +
                                     ") cannot modify workspace content.");
}

}  // namespace tolvo::mcp
