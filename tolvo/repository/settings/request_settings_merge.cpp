/*
 * Combines the settings of system, collection and request by taking each section whole from one
 * level, never field by field. Both merges copy the nearer level first and let forEachSection
 * replace its six sections, so everything else in the result, such as the modes, stays that of the
 * copy. They look only at section modes, so older records must pass through upgradeLegacyOverride
 * beforehand.
 */
#include "repository/settings/request_settings_merge.h"

namespace tolvo {

namespace {

// The six sections with their modes, walked together.
template <class F>
void forEachSection(RequestSettingsModel& out, const RequestSettingsModel& modes, F pick) {
    // The sections have different types, so `pick` must be generic over the member pointer. A
    // section missing from this list would keep the copied value whatever its mode.
    const auto& m = modes.sectionModes;
    out.httpConfiguration = pick(m.httpMode, &RequestSettingsModel::httpConfiguration);
    out.securityConfiguration = pick(m.securityMode, &RequestSettingsModel::securityConfiguration);
    out.proxyConfiguration = pick(m.proxyMode, &RequestSettingsModel::proxyConfiguration);
    out.headerConfiguration = pick(m.headersMode, &RequestSettingsModel::headerConfiguration);
    out.retryConfiguration = pick(m.retryMode, &RequestSettingsModel::retryConfiguration);
    out.performanceConfiguration = pick(m.performanceMode, &RequestSettingsModel::performanceConfiguration);
}

}  // namespace

RequestSettingsModel RequestSettingsMerge::twoTier(const RequestSettingsModel& collection,
                                                   const RequestSettingsModel& system) {
    RequestSettingsModel out = collection;
    forEachSection(out, collection, [&](InheritanceMode mode, auto member) {
        // Nothing lies between a collection and the system, so the mode "collection" also gives
        // the system's section here.
        return mode == InheritanceMode::override ? collection.*member : system.*member;
    });
    return out;
}

RequestSettingsModel RequestSettingsMerge::threeTier(const std::optional<RequestSettingsModel>& collection,
                                                     const RequestSettingsModel& request,
                                                     const RequestSettingsModel& system) {
    // Without a collection the base is the system itself. With a request whose httpMode is
    // "collection", a collection that overrides with a time-out of 60 wins over a system value of
    // 30; if it does not override, the result is 30.
    const RequestSettingsModel base = collection ? twoTier(*collection, system) : system;
    RequestSettingsModel out = request;
    forEachSection(out, request, [&](InheritanceMode mode, auto member) {
        switch (mode) {
            case InheritanceMode::override:
                return request.*member;
            case InheritanceMode::collection:
                return base.*member;
            case InheritanceMode::system:
                break;
        }
        return system.*member;
    });
    return out;
}

std::optional<RequestSettingsModel> RequestSettingsMerge::upgradeLegacyOverride(
    std::optional<RequestSettingsModel> record) {
    if (!record || record->inheritanceMode != InheritanceMode::override || record->sectionModes.hasOverrides())
        return record;
    const auto all = InheritanceMode::override;
    // Only the modes change, the stored values stay, and a second pass over the same record alters
    // nothing.
    record->sectionModes = SectionInheritanceModes{all, all, all, all, all, all};
    return record;
}

}  // namespace tolvo
