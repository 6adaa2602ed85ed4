/*
 * Reads and writes the MCP preferences through one process-wide store pointer and announces
 * changes on one shared channel. Setters write first and publish second, so a listener that reads
 * back sees the new value when a store is installed. The store is not owned here, so it must
 * outlive every call that uses it.
 */
#include "services/mcp/mcp_settings.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace tolvo::mcp {
namespace {

// Created on first use, so a call made during static initialisation still finds a valid null
// pointer.
std::atomic<PreferencesStore*>& store() {
    static std::atomic<PreferencesStore*> installed{nullptr};
    return installed;
}

bool readBool(const char* key, bool fallback) {
    auto* s = store().load();
    return s ? s->getBool(key).value_or(fallback) : fallback;
}

// A linear search is enough for five values; 7 is in the set, so the fallback is itself a
// permitted value.
bool isAllowedRetention(std::int64_t days) {
    static constexpr std::array<std::int64_t, 5> allowed{1, 3, 7, 14, 30};
    return std::find(allowed.begin(), allowed.end(), days) != allowed.end();
}

}  // namespace

void McpSettings::installStore(PreferencesStore* preferences) {
    store().store(preferences);
}

bool McpSettings::isEnabled() {
    return readBool(kEnabledKey, true);
}

bool McpSettings::isAutoApproveConnectionsEnabled() {
    return readBool(kAutoApproveConnectionsKey, true);
}

void McpSettings::setAutoApproveConnections(bool value) {
    if (auto* s = store().load()) s->setBool(kAutoApproveConnectionsKey, value);
    changes().publish({McpSettingsChange::Kind::autoApproveConnections, value});
}

bool McpSettings::isAutoApproveActionsEnabled() {
    return readBool(kAutoApproveActionsKey, false);
}

void McpSettings::setAutoApproveActions(bool value) {
    if (auto* s = store().load()) s->setBool(kAutoApproveActionsKey, value);
    changes().publish({McpSettingsChange::Kind::autoApproveActions, value});
}

// A stored value is checked again on reading: 10 gives 7, 14 stays 14.
std::int64_t McpSettings::getAuditRetentionDays() {
    auto* s = store().load();
    const auto stored = s ? s->getInt(kAuditRetentionDaysKey) : std::nullopt;
    return stored && isAllowedRetention(*stored) ? *stored : 7;
}

// The corrected value is both stored and published, so passing 10 sends listeners 7. Publishing
// happens even with no store installed.
void McpSettings::setAuditRetentionDays(std::int64_t days) {
    const auto value = isAllowedRetention(days) ? days : 7;
    if (auto* s = store().load()) s->setInt(kAuditRetentionDaysKey, value);
    changes().publish({McpSettingsChange::Kind::auditRetentionDays, value});
}

void McpSettings::resetSessionFlags() {
    if (auto* s = store().load()) s->setBool(kSecurityNoticeKey, false);
}

BroadcastChannel<McpSettingsChange>& McpSettings::changes() {
    static BroadcastChannel<McpSettingsChange> channel;
    return channel;
}

}  // namespace tolvo::mcp
