#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "presentation/bloc/account_lists/organization_list_bloc.h"
#include "presentation/context_selector/picker_parts.h"
#include "presentation/workspace/current_organization_bloc.h"

namespace tolvo {

struct OrganizationPickerDependencies {
    CurrentOrganizationBloc* organization = nullptr;  // required
    OrganizationListBloc* organizations = nullptr;    // required
    const Clock* clock = nullptr;                     // required: the age of the list
    std::function<void()> onDismiss{};
    bool showHeader = true;
    ContextPickerActions actions{};
};

// The card from which the signed-in user switches between the personal space and their
// organizations, oldest first, and reaches creating and managing organizations. A click switches
// at once; Enter or Space shows the switch overlay first.
class OrganizationPickerPopover : public ContextListPicker {
public:
    static constexpr int kWidth = 300;

    explicit OrganizationPickerPopover(OrganizationPickerDependencies deps, QWidget* parent = nullptr);

    // The organizations the list state carries, sorted as shown.
    std::vector<Organization> shownOrganizations() const;

protected:
    void render() override;

private:
    void initFocusedIndex();
    void choosePersonal(bool withOverlay);
    void chooseOrganization(const Organization& organization, bool withOverlay);
    void manage(std::optional<std::int64_t> organizationId);
    void create();
    std::optional<std::int64_t> activeOrganizationId() const;

    OrganizationPickerDependencies deps_;
    std::optional<OrganizationListState> lastList_;
    std::optional<CurrentOrganizationState> lastOrganization_;
};

}  // namespace tolvo
