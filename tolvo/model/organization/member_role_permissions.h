#pragma once

#include <vector>

#include "model/organization/member_role.h"

namespace tolvo {

struct MemberRolePermissions {
    // Roles the actor may set for an organization member holding `target`.
    static std::vector<MemberRole> getAssignableRoles(MemberRole actor, MemberRole target);
};

}  // namespace tolvo
