#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/tab_model.h"

namespace tolvo {

// Loads the tabs of a workspace (the cached list when there is one).
struct GetTabsEvent {
    std::int64_t workspaceId = 0;
    bool operator==(const GetTabsEvent&) const = default;
};

// Another workspace is shown: its stored tabs replace the list.
struct WorkspaceChangedEvent {
    std::int64_t workspaceId = 0;
    bool operator==(const WorkspaceChangedEvent&) const = default;
};

// No workspace any more (sign-out): back to the initial state without touching storage.
struct TabsClearEvent {
    bool operator==(const TabsClearEvent&) const = default;
};

// Opens a tab, or activates the open tab of the same source and kind. With `isNewRequest` a new
// tab opens anyway, and for a request kind a new unsaved request node is created first (from
// `requestJson`, or empty) whose id replaces `sourceId`.
struct AddTabEvent {
    std::int64_t workspaceId = 0;
    std::string tabName{};
    TabType tabType = TabType::apiRequest;
    std::int64_t sourceId = 0;
    bool isNewRequest = false;
    std::string method = "GET";
    std::optional<std::string> responseFilePath{};
    std::optional<std::string> requestJson{};
    bool operator==(const AddTabEvent&) const = default;
};

struct SetActiveTabEvent {
    std::int64_t tabId = 0;
    bool operator==(const SetActiveTabEvent&) const = default;
};
struct SwitchToNextTabEvent {
    bool operator==(const SwitchToNextTabEvent&) const = default;
};
struct SwitchToPreviousTabEvent {
    bool operator==(const SwitchToPreviousTabEvent&) const = default;
};
// 0 and up, or -1 for the last tab.
struct SwitchToTabAtIndexEvent {
    int index = 0;
    bool operator==(const SwitchToTabAtIndexEvent&) const = default;
};

// `newIndex` is the final position of the moved tab.
struct ReorderTabsEvent {
    std::int64_t workspaceId = 0;
    int oldIndex = 0;
    int newIndex = 0;
    bool operator==(const ReorderTabsEvent&) const = default;
};

struct UpdateTabName {
    std::int64_t sourceId = 0;
    std::string newName{};
    bool operator==(const UpdateTabName&) const = default;
};
struct UpdateTabRequestType {
    std::int64_t sourceId = 0;
    std::string method{};
    bool operator==(const UpdateTabRequestType&) const = default;
};
// The tab of a history entry now shows content other than the entry's, or the entry's again.
struct MarkHistoryTabEdited {
    std::int64_t sourceId = 0;
    bool edited = false;
    bool operator==(const MarkHistoryTabEdited&) const = default;
};
// An unsaved request was saved into a collection under a new node.
struct UpdateTabSourceIdEvent {
    std::int64_t oldSourceId = 0;
    std::int64_t newSourceId = 0;
    std::optional<std::string> tabName{};
    std::string breadcrumb{};
    bool operator==(const UpdateTabSourceIdEvent&) const = default;
};
struct EmitTabsEvent {
    std::vector<TabModel> tabs{};
    bool operator==(const EmitTabsEvent&) const = default;
};

// Closes one tab; unless `skipStack`, it can be reopened.
struct RemoveTabEvent {
    std::int64_t tabId = 0;
    bool skipStack = false;
    bool operator==(const RemoveTabEvent&) const = default;
};
struct ReopenLastClosedTabEvent {
    bool operator==(const ReopenLastClosedTabEvent&) const = default;
};
// Without `includeUnsaved` the unsaved tabs (unsaved requests, history items) stay open.
struct CloseAllTabsEvent {
    bool includeUnsaved = false;
    bool operator==(const CloseAllTabsEvent&) const = default;
};
// Closes every saved tab but the one kept; unsaved tabs stay open.
struct CloseOtherTabsEvent {
    std::int64_t tabId = 0;
    bool operator==(const CloseOtherTabsEvent&) const = default;
};

// Source kinds of the deleted-source events.
inline constexpr const char* kDeletedCollectionSource = "collection";
inline constexpr const char* kDeletedEnvironmentSource = "environment";
inline constexpr const char* kDeletedHistorySource = "history";

// What a tab showed was deleted elsewhere: its tabs close and cannot be reopened.
struct CloseTabForDeletedItem {
    std::int64_t sourceId = 0;
    std::string sourceType{};  // "collection", "environment" or "history"
    bool operator==(const CloseTabForDeletedItem&) const = default;
};
struct CloseTabsForDeletedNodes {
    std::vector<std::int64_t> nodeIds{};
    std::string sourceType = kDeletedCollectionSource;
    bool operator==(const CloseTabsForDeletedNodes&) const = default;
};

// Saves an unsaved tab's request under `parentId` and closes the tab. Without `requestJson` the
// unsaved request's own node moves there; with it (a history item) a new request is made.
struct SaveOrphanedAndCloseTabEvent {
    std::int64_t tabId = 0;
    std::int64_t sourceId = 0;
    std::int64_t workspaceId = 0;
    std::string requestName{};
    std::int64_t parentId = 0;
    std::optional<std::string> requestJson{};
    bool operator==(const SaveOrphanedAndCloseTabEvent&) const = default;
};

// The strip's answers to the unsaved-changes prompts, whose storage work the holder does.

// "Don't Save": an unsaved request's node is deleted (a history item keeps its entry), then the
// tab closes like any other.
struct DiscardUnsavedTabEvent {
    std::int64_t tabId = 0;
    bool operator==(const DiscardUnsavedTabEvent&) const = default;
};
// Confirmed "Close All": every unsaved request's node is deleted, then every tab closes.
struct DiscardUnsavedAndCloseAllEvent {
    bool operator==(const DiscardUnsavedAndCloseAllEvent&) const = default;
};

// The name and content proposed for saving an unsaved tab into a collection.
struct UnsavedTabSaveProposal {
    std::int64_t tabId = 0;
    std::int64_t sourceId = 0;
    std::int64_t workspaceId = 0;
    std::string requestName{};
    std::optional<std::string> requestJson{};  // history items only
    bool operator==(const UnsavedTabSaveProposal&) const = default;
};
// "Save & Close": reads the stored request of an unsaved tab and hands `onReady` the proposal on
// the UI loop, or none when the tab is not an open unsaved tab or the read failed (logged).
struct PrepareUnsavedTabSaveEvent {
    std::int64_t tabId = 0;
    std::function<void(const std::optional<UnsavedTabSaveProposal>&)> onReady{};
};

using TabsEvent =
    std::variant<GetTabsEvent, WorkspaceChangedEvent, TabsClearEvent, AddTabEvent, SetActiveTabEvent,
                 SwitchToNextTabEvent, SwitchToPreviousTabEvent, SwitchToTabAtIndexEvent, ReorderTabsEvent,
                 UpdateTabName, UpdateTabRequestType, MarkHistoryTabEdited, UpdateTabSourceIdEvent, EmitTabsEvent,
                 RemoveTabEvent, ReopenLastClosedTabEvent, CloseAllTabsEvent, CloseOtherTabsEvent,
                 CloseTabForDeletedItem, CloseTabsForDeletedNodes, SaveOrphanedAndCloseTabEvent, DiscardUnsavedTabEvent,
                 DiscardUnsavedAndCloseAllEvent, PrepareUnsavedTabSaveEvent>;

// Unsaved requests, and history items changed since they opened: their content belongs to no
// collection. A history item shown as it was stored loses nothing when it closes.
bool isUnsavedTab(const TabModel& tab);
// Tabs that show a request editor.
bool isRequestLikeTab(const TabModel& tab);

}  // namespace tolvo
