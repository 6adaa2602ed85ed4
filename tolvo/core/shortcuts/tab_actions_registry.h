#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tolvo {

// What the keyboard shortcuts can do in an open request tab.
struct TabActions {
    std::function<void()> save{};
    std::function<void()> send{};
    std::function<void()> focusUrl{};
    std::function<void()> sendAndDownload{};
};

// The actions of every open request tab, by the source id the tab shows. The shortcuts run the
// actions of the active tab; when that tab registered nothing yet (its view is still being
// built), the fallback, the source that registered last, stands in.
class TabActionsRegistry {
public:
    // A source id that is already known keeps its place and takes the new actions.
    void registerActions(std::int64_t sourceId, TabActions actions);
    // When the removed source was the fallback, the source registered latest (by first
    // registration) among those left takes its place.
    void unregister(std::int64_t sourceId);

    std::optional<TabActions> get(std::int64_t sourceId) const;
    std::optional<std::int64_t> fallbackSourceId() const { return fallback_; }
    // In registration order.
    std::vector<std::int64_t> sourceIds() const;

private:
    std::vector<std::pair<std::int64_t, TabActions>> actions_{};
    std::optional<std::int64_t> fallback_{};
};

}  // namespace tolvo
