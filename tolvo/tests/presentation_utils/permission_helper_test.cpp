/*
 * Feeds role texts, wrapped in a loaded workspace state, to the permission helper and checks both
 * the role it reads and whether that role may create; states without a loaded workspace are asked
 * last.
 */
#include "presentation/utils/permission_helper.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

CurrentWorkspaceState loadedWith(std::optional<std::string> role) {
    AccountWorkspace w;
    w.id = 5;
    w.myRole = std::move(role);
    return CurrentWorkspaceLoaded{w};
}

TEST(PermissionHelperTest, OnlyOwnersManagersAndEditorsCreate) {
    struct Case {
        std::optional<std::string> role;
        WorkspaceRole read;
        bool canCreate;
    };
    for (const auto& c : std::vector<Case>{{"owner", WorkspaceRole::owner, true},
                                           {"manager", WorkspaceRole::manager, true},
                                           {"editor", WorkspaceRole::editor, true},
                                           {"viewer", WorkspaceRole::viewer, false},
                                           {"Owner", WorkspaceRole::viewer, false},  // unknown text
                                           {std::nullopt, WorkspaceRole::viewer, false}}) {
        const auto state = loadedWith(c.role);
        EXPECT_EQ(PermissionHelper::getCurrentRole(state), c.read) << c.role.value_or("none");
        EXPECT_EQ(PermissionHelper::canCreate(state), c.canCreate) << c.role.value_or("none");
    }
    // With no workspace there is no role at all, unlike a loaded workspace without a role text,
    // which reads as viewer. Neither state may create, so a caller has to expect an empty role
    // here.
    EXPECT_FALSE(PermissionHelper::getCurrentRole(CurrentWorkspaceNone{}));
    EXPECT_FALSE(PermissionHelper::canCreate(CurrentWorkspaceLoading{}));
}

}  // namespace
}  // namespace tolvo
