#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// The kinds of tab; the tab table stores the value name.
enum class TabType { apiRequest, orphanedRequest, folder, collection, environment, historyItem };

std::string_view tabTypeName(TabType type);
// The value whose name equals `text` ignoring case. Throws std::invalid_argument
// "Invalid TabType: <text>" for any other text (the "TabType." prefix included).
TabType tabTypeFromString(std::string_view text);

struct TabModelChanges {
    std::optional<std::string> tabName{};
    std::optional<TabType> tabType{};
    std::optional<std::string> method{};
    std::optional<bool> isActive{};
    std::optional<std::int64_t> sourceId{};
    std::optional<std::string> breadcrumbText{};
};

// One open tab: the in-memory mirror of a tab_entry row.
struct TabModel {
    std::int64_t id{};
    std::int64_t workspaceId{};
    std::string tabName{};
    TabType tabType = TabType::apiRequest;
    std::string method = "GET";
    std::int64_t tabOrder{};
    bool isActive = false;
    std::int64_t sourceId{};  // the node, environment or history entry shown
    std::string breadcrumbText{};
    std::optional<std::string> responseFilePath{};
    // In memory only: the tab of a history entry whose content was changed since it opened.
    bool edited = false;

    bool operator==(const TabModel&) const = default;

    // id, workspaceId, tabOrder and responseFilePath are kept.
    TabModel copyWith(TabModelChanges changes) const;
};

}  // namespace tolvo
