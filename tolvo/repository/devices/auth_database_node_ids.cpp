#include "repository/devices/auth_database_node_ids.h"

namespace tolvo {

std::optional<SignedInUser> AuthDatabaseNodeIds::currentUser() {
    auto user = db_->getCurrentUser();
    if (!user) return std::nullopt;
    return SignedInUser{user->id, user->nodeId};
}

void AuthDatabaseNodeIds::setNodeId(std::int64_t userId, std::optional<std::int64_t> nodeId) {
    db::auth::UsersCompanion change;
    change.nodeId = nodeId;
    db_->users().update(change, "id = ?", {userId});
}

}  // namespace tolvo
