#pragma once

#include <functional>
#include <memory>

namespace tolvo {

// What the database manager needs of the account database: clearing the signed-in user's data
// (users, active context, organizations, their members and invitations) in one transaction.
class AccountDatabase {
public:
    virtual ~AccountDatabase() = default;
    virtual void clearUserData() = 0;
};

using AccountDatabaseFactory = std::function<std::shared_ptr<AccountDatabase>()>;

}  // namespace tolvo
