#pragma once

#include <variant>
#include <vector>

#include "model/tab_model.h"

namespace tolvo {

// No workspace yet, or after a clear.
struct TabsInitial {
    bool operator==(const TabsInitial&) const = default;
};
// A workspace switch is reading its tabs.
struct TabsLoading {
    bool operator==(const TabsLoading&) const = default;
};
// The open tabs in display order; at most one is active.
struct LoadTabList {
    std::vector<TabModel> tabs;
    bool operator==(const LoadTabList&) const = default;
};

using TabsState = std::variant<TabsInitial, TabsLoading, LoadTabList>;

}  // namespace tolvo
