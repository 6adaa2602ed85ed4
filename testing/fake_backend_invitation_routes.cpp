/*
 * Plays the life of an organization invitation: an admin creates it, the invitee is notified, and
 * it is then accepted, rejected, withdrawn or redeemed by its code. Invitations live here, while
 * members and notifications are kept in orgs_ and users in backend_. The sent routes are guarded
 * by canInvite and the received ones mostly by addressedTo; both send the error reply themselves,
 * so a handler just returns when they fail. Route handlers hold mutex_ from start to end, and the
 * private helpers rely on that instead of locking.
 */
#include "testing/fake_backend_invitation_routes.h"

#include <algorithm>
#include <cctype>

namespace tolvo::testkit {

namespace {

using json = nlohmann::json;
constexpr const char* kCreated = "2026-01-02T03:04:05Z";

// Reads a numbered capture of the route pattern. The patterns admit digits alone, so stoll can
// fail here just for a number too large for its type.
std::int64_t groupId(const FakeBackend::Call& call, int group) {
    return std::stoll(call.match[group].str());
}

// Missing keys, other types and bodies that are not objects give an empty string, so callers need
// one check for emptiness or content instead of handling exceptions.
std::string textOf(const json& body, const char* key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return {};
    return body[key].get<std::string>();
}

// Compares without regard to ASCII case. The form of std::equal with both ends returns false for
// different lengths, and the cast is needed because tolower is undefined for negative char values.
bool sameEmail(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

namespace {

// Six symbols of the alphabet the application accepts in invitation codes, one code per id.
std::string codeFor(std::int64_t id) {
    static constexpr char kSymbols[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string code = "JN";
    for (int i = 0; i < 4; ++i) {
        code += kSymbols[id % 32];
        id /= 32;
    }
    return code;
}

}  // namespace

FakeInvitations::FakeInvitations(FakeBackend& backend, FakeOrganizations& orgs)
    : backend_(backend), orgs_(orgs), scope_(backend) {
    installSentRoutes();
    installReceivedRoutes();
    // Catches up on invitations made before their addressee had an account: deliver(i) finds no
    // user then and sends nothing. The callback locks mutex_, so it must not run on a thread that
    // already holds it.
    backend_.whenUserAdded([this](const FakeUser& user) {
        std::lock_guard lock(mutex_);
        for (const auto& i : invitations_)
            if (!i.used && sameEmail(i.email, user.email)) deliver(i, user);
    });
}

// Does nothing when no user has the address yet; the callback set in the constructor delivers the
// invitation later.
void FakeInvitations::deliver(const Invitation& i) {
    if (const auto invitee = backend_.user(i.email)) deliver(i, *invitee);
}

// Builds the notification from what is known now. A missing organization leaves its name empty,
// and a missing inviter becomes "Someone" in the message while inviter_name in the data stays
// empty. Callers hold mutex_ during this call into orgs_.
void FakeInvitations::deliver(const Invitation& i, const FakeUser& invitee) {
    const auto org = orgs_.organization(i.orgId);
    const std::string orgName = org ? (*org)["name"].get<std::string>() : std::string();
    const auto inviter = backend_.userById(i.createdBy);
    const std::string inviterName = inviter ? inviter->fullName : std::string();
    orgs_.addNotification(invitee.id, {{"type", "invitation"},
                                       {"title", "Organization invitation"},
                                       {"message", (inviterName.empty() ? std::string("Someone") : inviterName) +
                                                       " invited you to join " + orgName},
                                       {"data",
                                        {{"invitation_id", i.id},
                                         {"organization_name", orgName},
                                         {"role", i.role},
                                         {"inviter_name", inviterName},
                                         {"inviter_email", inviter ? inviter->email : std::string()}}},
                                       {"read", false},
                                       {"action_type", "navigate"},
                                       {"priority", "high"},
                                       {"created_at", kCreated}});
}

// Numbers and stores an invitation without checking the address, the role or duplicates; that is
// up to the caller, who also holds mutex_. The returned reference points into invitations_, so use
// it before the container changes again.
FakeInvitations::Invitation& FakeInvitations::create(std::int64_t orgId, const std::string& email,
                                                     const std::string& role, std::int64_t by,
                                                     const std::string& expiresAt) {
    Invitation i;
    i.id = nextId_++;
    i.orgId = orgId;
    i.code = codeFor(i.id);
    i.email = email;
    i.role = role;
    i.createdBy = by;
    i.expiresAt = expiresAt;
    i.createdAt = kCreated;
    invitations_.push_back(i);
    return invitations_.back();
}

// Skips the checks the routes make: neither the creator's role nor the form of the address is
// tested. The invitee is notified just as for a posted invitation.
std::int64_t FakeInvitations::addInvitation(std::int64_t orgId, const std::string& email, const std::string& role,
                                            std::int64_t createdBy, const std::string& expiresAt) {
    std::lock_guard lock(mutex_);
    const auto& i = create(orgId, email, role, createdBy, expiresAt);
    deliver(i);
    return i.id;
}

// Finds used invitations too, since accepting one marks it and keeps it. After a rejection or a
// withdrawal the id gives nullopt.
std::optional<std::string> FakeInvitations::codeOf(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    for (const auto& i : invitations_)
        if (i.id == id) return i.code;
    return std::nullopt;
}

bool FakeInvitations::exists(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    return std::any_of(invitations_.begin(), invitations_.end(), [&](const Invitation& i) { return i.id == id; });
}

json FakeInvitations::sentJson(const Invitation& i) const {
    return {{"id", i.id},
            {"code", i.code},
            {"invited_email", i.email},
            {"role", i.role},
            {"created_by", i.createdBy},
            {"expires_at", i.expiresAt},
            {"is_used", i.used},
            {"created_at", i.createdAt}};
}

// Extends the sender's view with the organization and the inviter, each looked up at the time of
// the request. Names fall back to empty strings when the lookup finds nothing.
json FakeInvitations::pendingJson(const Invitation& i) const {
    json j = sentJson(i);
    const auto org = orgs_.organization(i.orgId);
    j["org"] = {{"id", i.orgId}, {"name", org ? (*org)["name"] : json("")}};
    const json inviter = backend_.sessionData(i.createdBy)["user"];
    j["inviter"] = {{"user_id", i.createdBy},
                    {"full_name", inviter.is_object() ? inviter["full_name"] : json("")},
                    {"email", inviter.is_object() ? inviter["email"] : json("")}};
    return j;
}

// An unknown organization gives 404 before the role is looked at; a caller who is neither owner
// nor admin gets 403. Reads *c.userId, so it may be used just on routes that require sign-in.
bool FakeInvitations::canInvite(FakeBackend::Call& c, std::int64_t orgId) {
    if (!orgs_.organization(orgId)) {
        FakeBackend::sendError(c.response, 404, "Organization not found");
        return false;
    }
    const auto role = orgs_.roleOf(orgId, *c.userId);
    if (role != "owner" && role != "admin") {
        FakeBackend::sendError(c.response, 403, "Only admins can manage invitations");
        return false;
    }
    return true;
}

// Matches both the id and the caller's own address. Someone else's invitation gives the same 404
// as an unknown id, so the reply does not tell whether it exists. The pointer is good until
// invitations_ changes, and used invitations are returned as well.
FakeInvitations::Invitation* FakeInvitations::addressedTo(FakeBackend::Call& c, std::int64_t id) {
    const json me = backend_.sessionData(*c.userId)["user"];
    for (auto& i : invitations_)
        if (i.id == id && me.is_object() && sameEmail(i.email, me["email"].get<std::string>())) return &i;
    FakeBackend::sendError(c.response, 404, "Invitation not found");
    return nullptr;
}

// Adds the member with the role stored in the invitation, not one from the request. Marking the
// invitation as used is left to the caller.
void FakeInvitations::join(const Invitation& i, std::int64_t userId) {
    const auto me = backend_.userById(userId);
    orgs_.addMember(i.orgId, userId, i.role, me ? me->fullName : std::string(), me ? me->email : std::string());
}

void FakeInvitations::installSentRoutes() {
    backend_.route(
        "POST", "/api/v0/org/([0-9]+)/invitations",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            const auto orgId = groupId(c, 1);
            if (!canInvite(c, orgId)) return;
            const auto email = textOf(c.body, "email");
            // An "@" anywhere is the whole address check; an empty or missing email fails it too.
            if (email.find('@') == std::string::npos)
                return FakeBackend::sendError(c.response, 400, "Invalid email address");
            // The expiry is a fixed far date. The routes here report expires_at but do not compare
            // it with a clock, so a past date given to addInvitation does not block acceptance.
            const auto& i = create(orgId, email, textOf(c.body, "role"), *c.userId, "2099-01-01T00:00:00Z");
            deliver(i);
            FakeBackend::sendJson(c.response, 201,
                                  {{"success", true}, {"data", sentJson(i)}, {"message", "Invitation sent"}});
        },
        true);
    backend_.route(
        "POST", "/api/v0/org/([0-9]+)/invitations/bulk",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            const auto orgId = groupId(c, 1);
            if (!canInvite(c, orgId)) return;
            json successful = json::array(), failed = json::array();
            // A body that is not an object, or has no invitations, counts as an empty batch: the
            // reply is 201 with two empty lists and "0 invitations sent".
            const json entries = c.body.is_object() ? c.body.value("invitations", json::array()) : json::array();
            for (const auto& e : entries) {
                const auto email = textOf(e, "email");
                // Looked up anew for each entry, after the earlier ones were stored. The same
                // address twice in one batch therefore succeeds first and then fails as
                // already_invited, even in different letter case. Used invitations and those of
                // other organizations do not count.
                const bool pending = std::any_of(invitations_.begin(), invitations_.end(), [&](const Invitation& i) {
                    return i.orgId == orgId && !i.used && sameEmail(i.email, email);
                });
                if (email.find('@') == std::string::npos) {
                    failed.push_back({{"email", email}, {"reason", "invalid_email"}});
                } else if (pending) {
                    failed.push_back({{"email", email}, {"reason", "already_invited"}});
                } else {
                    const auto& i = create(orgId, email, textOf(e, "role"), *c.userId, "2099-01-01T00:00:00Z");
                    deliver(i);
                    successful.push_back({{"email", email}, {"id", i.id}, {"code", i.code}});
                }
            }
            FakeBackend::sendJson(c.response, 201,
                                  {{"success", true},
                                   {"data",
                                    {{"successful", successful},
                                     {"failed", failed},
                                     {"message", std::to_string(successful.size()) + " invitations sent"}}}});
        },
        true);
    backend_.route(
        "GET", "/api/v0/org/([0-9]+)/invitations",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            const auto orgId = groupId(c, 1);
            if (!canInvite(c, orgId)) return;
            json list = json::array();
            // Used invitations stay in the sender's list, marked by is_used; the invitee's pending
            // list leaves them out.
            for (const auto& i : invitations_)
                if (i.orgId == orgId) list.push_back(sentJson(i));
            FakeBackend::sendJson(c.response, 200,
                                  FakeBackend::envelope({{"invitations", list}, {"total", list.size()}}));
        },
        true);
    backend_.route(
        "DELETE", "/api/v0/org/([0-9]+)/invitations/([0-9]+)",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            if (!canInvite(c, groupId(c, 1))) return;
            const auto before = invitations_.size();
            // Id and organization must both match, so an admin of one organization gets 404 for an
            // invitation of another. An unchanged size is how a miss is noticed.
            std::erase_if(invitations_,
                          [&](const Invitation& i) { return i.id == groupId(c, 2) && i.orgId == groupId(c, 1); });
            if (invitations_.size() == before) return FakeBackend::sendError(c.response, 404, "Invitation not found");
            // Status 204 means no content, so just the status is set and no JSON is sent.
            c.response.status = 204;
        },
        true);
}

void FakeInvitations::installReceivedRoutes() {
    backend_.route(
        "GET", "/api/v0/invitations/pending",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            // Invitations are tied to an address rather than a user id, so the caller's current
            // email is fetched first. Without a user object the list stays empty.
            const json me = backend_.sessionData(*c.userId)["user"];
            json list = json::array();
            for (const auto& i : invitations_)
                if (!i.used && me.is_object() && sameEmail(i.email, me["email"].get<std::string>()))
                    list.push_back(pendingJson(i));
            FakeBackend::sendJson(c.response, 200,
                                  FakeBackend::envelope({{"invitations", list}, {"total", list.size()}}));
        },
        true);
    backend_.route(
        "POST", "/api/v0/invitations/([0-9]+)/accept",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            Invitation* i = addressedTo(c, groupId(c, 1));
            if (!i) return;
            // A second accept gets 409 and does not reach join, so one invitation adds a member
            // once.
            if (i->used) return FakeBackend::sendError(c.response, 409, "Invitation already used");
            i->used = true;
            join(*i, *c.userId);
            FakeBackend::sendJson(c.response, 200, {{"success", true}, {"message", "Invitation accepted"}});
        },
        true);
    backend_.route(
        "POST", "/api/v0/invitations/([0-9]+)/reject",
        [this](FakeBackend&, FakeBackend::Call& c) {
            std::lock_guard lock(mutex_);
            Invitation* i = addressedTo(c, groupId(c, 1));
            if (!i) return;
            // The id is copied before erasing because i points into the container: erase_if moves
            // elements while it runs, and i->id could then belong to another invitation.
            const auto id = i->id;
            std::erase_if(invitations_, [&](const Invitation& x) { return x.id == id; });
            FakeBackend::sendJson(c.response, 200, FakeBackend::envelope({{"message", "Invitation rejected"}}));
        },
        true);
    backend_.route(
        "POST", "/api/v0/org/join",
        [this](FakeBackend&, FakeBackend::Call& c) {
            // Here the code itself is the proof: the caller's address is not compared with the
            // invited one, so any signed-in user who has the code can join. The match is exact,
            // letter case included.
            std::lock_guard lock(mutex_);
            const auto code = textOf(c.body, "code");
            if (code.empty()) return FakeBackend::sendError(c.response, 400, "Invitation code is required");
            for (auto& i : invitations_) {
                if (i.code != code) continue;
                if (i.used) return FakeBackend::sendError(c.response, 409, "Invitation already used");
                i.used = true;
                join(i, *c.userId);
                json org = *orgs_.organization(i.orgId);
                // The caller's role is added to a local copy for the reply; the stored
                // organization is not changed by it.
                org["my_role"] = i.role;
                return FakeBackend::sendJson(c.response, 200,
                                             FakeBackend::envelope({{"organization", org}, {"message", "Joined"}}));
            }
            // Reached when no invitation has the code, which includes codes of rejected or
            // withdrawn invitations, as those are erased.
            FakeBackend::sendError(c.response, 404, "Invalid invitation code");
        },
        true);
}

// Covers the invitations and their counter. Memberships and notifications that came from them
// belong to orgs_ and are not in this state.
json FakeInvitations::saveState() const {
    std::lock_guard lock(mutex_);
    return {{"next_id", nextId_}, {"invitations", invitations_}};
}

// Replaces the list without sending notifications again. next_id matters beyond numbering: codes
// are derived from ids, so a counter set too low would hand out a saved invitation's id and code a
// second time.
void FakeInvitations::loadState(const json& state) {
    std::lock_guard lock(mutex_);
    nextId_ = state.value("next_id", nextId_);
    invitations_ = state.value("invitations", decltype(invitations_)());
}

}  // namespace tolvo::testkit
