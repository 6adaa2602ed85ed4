#pragma once

#include <string>
#include <string_view>

namespace tolvo {

// A member's role in an organization.
enum class MemberRole { owner, admin, member };

std::string memberRoleName(MemberRole role);
// The role whose name equals `text` exactly, else member.
MemberRole memberRoleFromString(std::string_view text);

}  // namespace tolvo
