#pragma once

#include <optional>

#include "model/request_settings_model.h"

namespace tolvo {

// How the levels of request settings combine, section by section.
struct RequestSettingsMerge {
    // Each section from the collection when it overrides it, else from the system.
    static RequestSettingsModel twoTier(const RequestSettingsModel& collection, const RequestSettingsModel& system);
    // Each section by the request's mode: its own ("override"), the collection level ("collection"),
    // or the system's ("system").
    static RequestSettingsModel threeTier(const std::optional<RequestSettingsModel>& collection,
                                          const RequestSettingsModel& request, const RequestSettingsModel& system);
    // A record saved before section modes existed: overall "override" with no section overriding
    // means all of its sections apply.
    static std::optional<RequestSettingsModel> upgradeLegacyOverride(std::optional<RequestSettingsModel> record);
};

}  // namespace tolvo
