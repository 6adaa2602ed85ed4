#include "model/tab_model.h"

#include <stdexcept>

#include "common/text/ascii_case.h"
#include "model/enum_names.h"
#include "model/text_case.h"

namespace tolvo {
namespace {
constexpr auto kTabTypeNames =
    enumNames<TabType>("apiRequest", "orphanedRequest", "folder", "collection", "environment", "historyItem");
}

std::string_view tabTypeName(TabType type) {
    return kTabTypeNames.name(type);
}

TabType tabTypeFromString(std::string_view text) {
    auto type =
        kTabTypeNames.find([text](std::string_view name) { return common::equalsIgnoringAsciiCase(name, text); });
    if (type) return *type;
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
