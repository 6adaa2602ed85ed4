#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "core/broadcast_channel.h"
#include "core/preferences_store.h"

namespace tolvo::mcp {

struct McpSettingsChange {
    enum class Kind { autoApproveConnections, autoApproveActions, auditRetentionDays };
    Kind kind;
    std::variant<bool, std::int64_t> value;
};

// The "mcp." preferences. The composition root installs the preferences store once; without
// one every read gives its default and writes are dropped.
class McpSettings {
public:
    static constexpr const char* kEnabledKey = "mcp.embeddedHTTPEnabled";
    static constexpr const char* kAutoApproveConnectionsKey = "mcp.autoApproveConnections";
    static constexpr const char* kAutoApproveActionsKey = "mcp.autoApproveActions";
    static constexpr const char* kAuditRetentionDaysKey = "mcp.auditRetentionDays";
    static constexpr const char* kSecurityNoticeKey = "mcp.hasShownSecurityNotice";

    static void installStore(PreferencesStore* store);

    static bool isEnabled();
    static bool isAutoApproveConnectionsEnabled();
    static void setAutoApproveConnections(bool value);
    static bool isAutoApproveActionsEnabled();
    static void setAutoApproveActions(bool value);
    // One of 1, 3, 7, 14 and 30; 7 for anything else.
    static std::int64_t getAuditRetentionDays();
    static void setAuditRetentionDays(std::int64_t days);
    static void resetSessionFlags();
    static BroadcastChannel<McpSettingsChange>& changes();
};

}  // namespace tolvo::mcp
