#include "model/organization/member_role_permissions.h"

namespace tolvo {

std::vector<MemberRole> MemberRolePermissions::getAssignableRoles(MemberRole actor, MemberRole target) {
    if (actor == MemberRole::owner && target != MemberRole::owner) return {MemberRole::admin, MemberRole::member};
    return {};
}

}  // namespace tolvo
