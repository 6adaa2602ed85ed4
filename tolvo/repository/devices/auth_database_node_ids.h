#pragma once

#include <memory>

#include "data/auth_database.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo {

// The id generator's view of the account database: the signed-in user's row and its node id.
class AuthDatabaseNodeIds : public UserNodeIdStore {
public:
    explicit AuthDatabaseNodeIds(std::shared_ptr<AuthDatabase> db) : db_(std::move(db)) {}

    std::optional<SignedInUser> currentUser() override;
    void setNodeId(std::int64_t userId, std::optional<std::int64_t> nodeId) override;

private:
    std::shared_ptr<AuthDatabase> db_;
};

}  // namespace tolvo
