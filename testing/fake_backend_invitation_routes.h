#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/fake_backend.h"
#include "testing/fake_backend_org_routes.h"

namespace tolvo::testkit {

// The invitation and join-by-code endpoints of the fake backend. Owners and
// admins invite by e-mail; the invited user (matched by e-mail) gets a notification of type
// "invitation" (at once, or when the account is made later), sees, accepts or rejects the
// invitation, or joins with its code. Lives no longer than the backend and the organizations it
// was made on.
class FakeInvitations {
public:
    FakeInvitations(FakeBackend& backend, FakeOrganizations& orgs);

    // An invitation as if an owner had sent it; returns its id.
    std::int64_t addInvitation(std::int64_t orgId, const std::string& email, const std::string& role,
                               std::int64_t createdBy, const std::string& expiresAt = "2099-01-01T00:00:00Z");
    std::optional<std::string> codeOf(std::int64_t invitationId) const;
    bool exists(std::int64_t invitationId) const;

    // The store as JSON, and back.
    nlohmann::json saveState() const;
    void loadState(const nlohmann::json& state);

private:
    struct Invitation {
        std::int64_t id = 0;
        std::int64_t orgId = 0;
        std::string code, email, role;
        std::int64_t createdBy = 0;
        std::string expiresAt, createdAt;
        bool used = false;
        NLOHMANN_DEFINE_TYPE_INTRUSIVE_WITH_DEFAULT(Invitation, id, orgId, code, email, role, createdBy, expiresAt,
                                                    createdAt, used)
    };

    void installSentRoutes();
    void installReceivedRoutes();
    nlohmann::json sentJson(const Invitation& i) const;
    nlohmann::json pendingJson(const Invitation& i) const;
    Invitation& create(std::int64_t orgId, const std::string& email, const std::string& role, std::int64_t by,
                       const std::string& expiresAt);
    // The caller's invitation by id, answering 404 itself when none.
    Invitation* addressedTo(FakeBackend::Call& call, std::int64_t id);
    bool canInvite(FakeBackend::Call& call, std::int64_t orgId);
    void join(const Invitation& i, std::int64_t userId);
    // The invitee's notification, when the invitee has an account.
    void deliver(const Invitation& i);
    void deliver(const Invitation& i, const FakeUser& invitee);

    FakeBackend& backend_;
    FakeOrganizations& orgs_;
    mutable std::mutex mutex_;
    std::int64_t nextId_ = 9001;
    std::vector<Invitation> invitations_;
    FakeBackend::Scope scope_;  // last: the routes that refer to this go first
};

}  // namespace tolvo::testkit
