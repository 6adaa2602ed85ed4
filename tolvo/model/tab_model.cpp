#include "model/tab_model.h"

#include <array>
#include <stdexcept>

#include "model/text_case.h"

namespace tolvo {
namespace {
constexpr std::array<std::string_view, 6> kTabTypeNames{"apiRequest", "orphanedRequest", "folder",
                                                        "collection", "environment",     "historyItem"};
}

std::string_view tabTypeName(TabType type) {
    return kTabTypeNames[static_cast<std::size_t>(type)];
}

TabType tabTypeFromString(std::string_view text) {
    for (std::size_t i = 0; i < kTabTypeNames.size(); ++i)
        if (equalsIgnoringAsciiCase(kTabTypeNames[i], text)) return static_cast<TabType>(i);
    throw std::invalid_argument("Invalid TabType: " + std::string(text));
}

TabModel TabModel::copyWith(TabModelChanges changes) const {
    TabModel copy = *this;
    if (changes.tabName) copy.tabName = std::move(*changes.tabName);
    if (changes.tabType) copy.tabType = *changes.tabType;
    if (changes.method) copy.method = std::move(*changes.method);
    if (changes.isActive) copy.isActive = *changes.isActive;
    if (changes.sourceId) copy.sourceId = *changes.sourceId;
    if (changes.breadcrumbText) copy.breadcrumbText = std::move(*changes.breadcrumbText);
    return copy;
}

}  // namespace tolvo
