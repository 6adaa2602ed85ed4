#pragma once

// An account database in memory for tests of the workspace context: the signed-in user and
// the active-context row, with a switch that makes every call fail.

#include <optional>
#include <stdexcept>
#include <string>

#include "services/context/account_context_store.h"

namespace tolvo::testkit {

class FakeAccountContextStore : public AccountContextStore {
public:
    std::optional<AccountUserRecord> user;
    std::optional<ActiveContextRecord> row;
    std::optional<std::string> failWith;  // every call throws std::runtime_error with this text
    int writes = 0;
    std::int64_t nowMs = 1767225600000;

    std::optional<AccountUserRecord> getCurrentUser() override {
        check();
        return user;
    }
    std::optional<ActiveContextRecord> getActiveContext() override {
        check();
        return row;
    }
    void updateActiveContext(std::optional<std::int64_t> activeWorkspaceId, const std::string& contextType,
                             std::int64_t userId, std::optional<std::int64_t> orgId) override {
        check();
        ++writes;
        row = ActiveContextRecord{contextType, orgId, userId, activeWorkspaceId, nowMs};
    }
    void clearActiveContext() override {
        check();
        row.reset();
    }
    void clearActiveWorkspaceId() override {
        check();
        if (row) row->activeWorkspaceId.reset();
    }

    void signIn(std::int64_t id, std::string email = "dev@example.com", std::string name = "Dev") {
        user = AccountUserRecord{id, std::move(email), std::move(name)};
    }

private:
    void check() const {
        if (failWith) throw std::runtime_error(*failWith);
    }
};

}  // namespace tolvo::testkit
