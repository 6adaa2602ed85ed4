/*
 * Keeps a local copy of the user's organizations and members in step with the backend, and answers
 * reads from that copy when the network fails. A typical call takes an access token, waits for the
 * backend, writes the answer to the database and returns it; a failed change leaves the database
 * as it was. Organization lists take a stricter path: each request draws a ticket, and
 * storeFetchedList uses it to keep a late answer from replacing a newer one. Foreground calls and
 * the background refresh share the time of the last fetch, the tickets and the refresh future.
 * mutex_ guards those for short moments, while listStore_ is held for a whole list write.
 */
#include "repository/organization/organization_repository.h"

#include <set>

#include "core/required.h"
#include "core/validation/staleness_config.h"
#include "network/backend/network_checker.h"
#include "repository/organization/organization_cache_rows.h"

namespace tolvo {

namespace {

constexpr auto kListWindow = std::chrono::seconds(5);
// The key of the list's sync metadata. Reading the metadata, judging staleness and updating the
// status must use the same key, or a refresh would never show up in getOrganizationsOfflineFirst.
constexpr const char* kOrganizationsEntity = "organizations";

LogMetadata orgMeta(std::int64_t orgId) {
    return LogMetadata{{"orgId", std::to_string(orgId)}};
}

std::string msText(std::chrono::milliseconds age) {
    return std::to_string(age.count()) + "ms ago";
}

}  // namespace

// The token repository, clock and session bus are kept as references, so they must outlive this
// object. backgroundRefresh_ starts as a ready future, which lets the destructor and callers test
// it before any refresh was started.
OrganizationRepository::OrganizationRepository(std::shared_ptr<OrganizationApiService> api,
                                               std::shared_ptr<AuthDatabase> database, AuthTokenRepository& tokens,
                                               OrganizationRepositoryOptions options)
    : api_(std::move(api)),
      db_(std::move(database)),
      tokens_(tokens),
      clock_(required(options.clock, "OrganizationRepository: clock")),
      sessionBus_(required(options.sessionBus, "OrganizationRepository: session expiration bus")),
      hasConnection_(requiredHook(options.hasConnection, "OrganizationRepository: connection check")),
      log_(AppLogger::shared().scoped("data", "Organization")),
      backgroundRefresh_(makeReadyFuture()) {}

OrganizationRepository::~OrganizationRepository() {
    // A refresh still running uses this repository. One that has ended is not waited for: the
    // wait turns the event loop, which would run work of the objects going away with this one.
    if (const auto refresh = backgroundRefresh(); !refresh.isReady()) refresh.wait();
}

// Hands out a copy so that callers wait without holding mutex_. The refresh locks mutex_ itself in
// recentListAge and nextListTicket, so waiting under the lock would deadlock.
Future<void> OrganizationRepository::backgroundRefresh() const {
    std::lock_guard lock(mutex_);
    return backgroundRefresh_;
}

BackendOutcome<std::string> OrganizationRepository::getAccessToken() {
    return tokens_.requireAccessToken();
}

db::DateTime OrganizationRepository::now() const {
    return db::DateTime::fromTimePoint(clock_.now());
}

// Empty both when no list was fetched yet and when the last fetch is too old. The time lives in
// memory only, so a new repository starts without one, however fresh the database rows are.
std::optional<std::chrono::milliseconds> OrganizationRepository::recentListAge() const {
    std::lock_guard lock(mutex_);
    if (!lastListTime_) return std::nullopt;
    const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - *lastListTime_);
    // The window's end is exclusive: an age of 4999 ms still counts as recent, 5000 ms does not.
    if (age >= kListWindow) return std::nullopt;
    return age;
}

void OrganizationRepository::setLastListTime() {
    std::lock_guard lock(mutex_);
    lastListTime_ = clock_.now();
}

std::vector<Organization> OrganizationRepository::cachedOrganizations() {
    return organizationsFromRows(db_->getAllOrganizations());
}

// The token is checked before the cache is looked at, so without one even a recent list is not
// served. After that come the recent cached list, the backend, and the cache again for network and
// server errors.
BackendOutcome<std::vector<Organization>> OrganizationRepository::listOrganizations(bool forceRefresh) {
    auto token = getAccessToken();
    if (!token) return std::unexpected(token.error());
    if (!forceRefresh) {
        if (auto age = recentListAge()) {
            log_.debug("Skipping API call - synced " + msText(*age), {.function = "listOrganizations"});
            return cachedOrganizations();
        }
    }
    // The ticket is drawn before the request is sent, so tickets follow the order of requests and
    // not the order in which answers arrive.
    const auto ticket = nextListTicket();
    const auto answer = api_->listOrganizations(*token).wait();
    if (answer) {
        storeFetchedList(ticket, answer->data.organizations);
        // Reads the list back instead of returning the answer: the rows come out sorted by name,
        // and if this answer was dropped as outdated the caller still gets the newer list.
        return cachedOrganizations();
    }
    const BackendException& failure = answer.error();
    // A forced refresh asks for the backend's current state, so its failure is reported and never
    // replaced by cached rows.
    if (forceRefresh) return std::unexpected(failure);
    if (failure.type == BackendExceptionType::network) {
        log_.warning("Network error, serving from cache",
                     {.function = "listOrganizations", .error = failure.toString()});
        auto cached = cachedOrganizations();
        // Offline with an empty cache, the error is returned; an empty list would look as if the
        // user had no organizations.
        if (cached.empty()) return std::unexpected(failure);
        return cached;
    }
    if (failure.type == BackendExceptionType::server) {
        log_.warning("Server error, serving from cache",
                     {.function = "listOrganizations", .error = failure.toString()});
        return cachedOrganizations();
    }
    return std::unexpected(failure);
}

// Needs no token and does not wait for the backend. The data is read before a refresh is started,
// so this result holds the old rows and a later call sees the refreshed ones.
CachedResult<std::vector<Organization>> OrganizationRepository::getOrganizationsOfflineFirst(bool refresh) {
    CachedResult<std::vector<Organization>> result;
    result.data = cachedOrganizations();
    const auto metadata = db_->getSyncMetadata(kOrganizationsEntity);
    std::optional<Clock::TimePoint> lastSynced;
    // The time stays empty both when there is no metadata row and when the row has no sync time
    // yet; the staleness check receives that empty value.
    if (metadata && metadata->lastSyncedAt)
        lastSynced = std::chrono::time_point_cast<Clock::TimePoint::duration>(metadata->lastSyncedAt->instant);
    result.lastSyncedAt = lastSynced;
    result.isStale = StalenessConfig::isEntityStale(kOrganizationsEntity, lastSynced, clock_);
    result.syncStatus = metadata ? metadata->syncStatus : "idle";
    // The connection check stands last so that it runs only when a refresh is wanted and the list
    // is stale.
    if (refresh && result.isStale && hasNetworkConnection()) {
        // The lock covers starting the task and storing its future, because backgroundRefresh()
        // may read the member from another thread. The task must not run inside this call: it
        // locks mutex_ itself.
        std::lock_guard lock(mutex_);
        backgroundRefresh_ = runInBackground([this] { refreshOrganizationsInBackground(); });
    }
    return result;
}

// No caller receives this outcome, so it is recorded in the sync status and the log instead of
// being returned.
void OrganizationRepository::refreshOrganizationsInBackground() {
    // A foreground call may have fetched the list since staleness was judged. Leaving here saves a
    // second request and does not touch the sync status.
    if (auto age = recentListAge()) {
        log_.debug("Background refresh skipped - synced " + msText(*age),
                   {.function = "_refreshOrganizationsInBackground"});
        return;
    }
    log_.debug("Triggering background refresh for organizations", {.function = "_refreshOrganizationsInBackground"});
    auto fail = [this](const std::string& text) { db_->updateSyncStatus(kOrganizationsEntity, "failed", text); };
    try {
        db_->updateSyncStatus(kOrganizationsEntity, "syncing");
        auto token = getAccessToken();
        const auto ticket = nextListTicket();
        // A missing token is turned into the same kind of outcome as a failed request, so one
        // error branch handles both. The ticket drawn in that case is simply skipped; only the
        // order of tickets matters, not gaps.
        BackendOutcome<ListOrganizationsResponse> answer =
            token ? api_->listOrganizations(*token).wait() : std::unexpected(token.error());
        if (!answer) {
            const BackendException& e = answer.error();
            if (e.type == BackendExceptionType::auth) {
                log_.error("Auth error during background refresh", {.error = e.toString()});
                // The rest of the application learns of the lost session through this event, since
                // the error cannot be returned to anyone.
                sessionBus_.emitEvent(SessionExpiredEvent("Background sync failed: authentication required",
                                                          SessionExpirationReason::sessionNotFound));
            } else if (e.type == BackendExceptionType::network) {
                log_.warning("Network error during background refresh (offline mode)", {.error = e.toString()});
            } else {
                log_.error("Background refresh failed", {.error = e.toString()});
            }
            fail(e.toString());
            return;
        }
        storeFetchedList(ticket, answer->data.organizations);
        // Comes after the store, so a database error while writing the list ends in the catch
        // below as "failed" and does not count as a sync.
        db_->markSynced(kOrganizationsEntity);
        log_.info("Background refresh completed successfully");
    } catch (const std::exception& e) {
        log_.error("Background refresh failed", {.error = LogError(e)});
        // Recording the failure needs the database, which may be the very thing that failed. A
        // second exception is swallowed so that it does not escape the background task.
        try {
            fail(e.what());
        } catch (const std::exception&) {
        }
    }
}

// Counts up before returning, so the first ticket is 1 and lies above the initial storedTicket_ of
// 0.
std::uint64_t OrganizationRepository::nextListTicket() {
    std::lock_guard lock(mutex_);
    return ++listTickets_;
}

// With tickets 1 and 2 under way, if answer 2 arrives first it is stored and storedTicket_ becomes
// 2; answer 1 then fails the test 1 < 2 and is dropped. The lock spans check and write, so two
// lists cannot mix their deletes and upserts. setLastListTime locks mutex_ while listStore_ is
// held, so never take the two in the opposite order.
void OrganizationRepository::storeFetchedList(std::uint64_t ticket, const std::vector<Organization>& orgs) {
    std::lock_guard lock(listStore_);
    if (ticket < storedTicket_) {
        log_.debug("Dropping an organization list older than the one stored", {.function = "storeFetchedList"});
        return;
    }
    storedTicket_ = ticket;
    cacheOrganizations(orgs);
    // Set only after the rows are written: if caching throws, the old time stays and the
    // recent-list shortcut does not vouch for a list that was not stored.
    setLastListTime();
}

// A check that throws counts as offline, so getOrganizationsOfflineFirst still returns its cached
// data and just starts no refresh.
bool OrganizationRepository::hasNetworkConnection() {
    try {
        return hasConnection_();
    } catch (const std::exception& e) {
        log_.warning("Network check failed", {.error = LogError(e)});
        return false;
    }
}

// An empty cache and a database error both give an empty optional; only the log tells them apart.
std::optional<std::vector<Organization>> OrganizationRepository::listOrganizationsFromLocal() {
    try {
        auto orgs = cachedOrganizations();
        if (orgs.empty()) return std::nullopt;
        return orgs;
    } catch (const std::exception& e) {
        log_.warning("Error reading from local DB", {.function = "listOrganizationsFromLocal", .error = LogError(e)});
        return std::nullopt;
    }
}

// The conversion is inside the try as well, since a row that cannot be converted is treated like a
// missing one.
std::optional<Organization> OrganizationRepository::getOrganizationFromLocal(std::int64_t orgId) {
    try {
        auto row = db_->getOrganizationById(orgId);
        if (!row) return std::nullopt;
        return organizationFromRow(*row);
    } catch (const std::exception& e) {
        log_.warning("Error reading org from local DB", {.function = "getOrganizationFromLocal", .error = LogError(e)});
        return std::nullopt;
    }
}

BackendOutcome<Organization> OrganizationRepository::getOrganization(std::int64_t orgId) {
    auto token = getAccessToken();
    if (!token) return std::unexpected(token.error());
    const auto answer = api_->getOrganization(*token, orgId).wait();
    if (answer) {
        cacheOrganization(answer->data);
        return answer->data;
    }
    if (answer.error().type != BackendExceptionType::network) return std::unexpected(answer.error());
    log_.warning("Network error, serving from cache",
                 {.function = "getOrganization", .error = answer.error().toString()});
    auto row = db_->getOrganizationById(orgId);
    // With no cached row to offer, the caller gets the original network error rather than a "not
    // found" of its own.
    if (!row) return std::unexpected(answer.error());
    return organizationFromRow(*row);
}

BackendOutcome<Organization> OrganizationRepository::createOrganization(const std::string& name,
                                                                        const std::optional<std::string>& domain) {
    auto token = getAccessToken();
    if (!token) return std::unexpected(token.error());
    const auto answer = api_->createOrganization(*token, {name, domain}).wait();
    if (!answer) return std::unexpected(answer.error());
    // Caches the backend's answer, not the arguments, because the new organization's id is known
    // only from there.
    cacheOrganization(answer->data);
    return answer->data;
}

BackendOutcome<Organization> OrganizationRepository::updateOrganization(std::int64_t orgId, const std::string& name,
                                                                        const std::optional<std::string>& domain) {
    auto token = getAccessToken();
    if (!token) return std::unexpected(token.error());
    const auto answer = api_->updateOrganization(*token, orgId, {name, domain}).wait();
    if (!answer) return std::unexpected(answer.error());
    cacheOrganization(answer->data);
    return answer->data;
}

// The confirmation name is not compared here; it is passed on with the request, and the cached row
// goes only after the backend agreed.
BackendOutcome<void> OrganizationRepository::deleteOrganization(std::int64_t orgId, const std::string& confirmName) {
    return confirmedChange(
        [&](const std::string& token) { return api_->deleteOrganization(token, orgId, confirmName); },
        [&] { db_->deleteOrganizationById(orgId); });
}

// Makes no backend request. Invitations are deleted first, so if that step throws the organization
// row is still there and the call can be repeated.
void OrganizationRepository::deleteOrganizationLocally(std::int64_t orgId) {
    log_.info("Deleting organization from local cache",
              {.function = "deleteOrganizationLocally", .metadata = orgMeta(orgId)});
    try {
        db_->deleteOrganizationInvitations(orgId);
        db_->deleteOrganizationById(orgId);
    } catch (const std::exception& e) {
        log_.error("Error deleting organization locally",
                   {.function = "deleteOrganizationLocally", .error = LogError(e)});
        // Rethrows the same exception after logging it, so the caller knows that cached data may
        // remain.
        throw;
    }
    log_.info("Organization deleted from local cache",
              {.function = "deleteOrganizationLocally", .metadata = orgMeta(orgId)});
}

// Falls back to the cache on network errors only. With no cached members the fallback is an empty
// list, not an error.
BackendOutcome<std::vector<OrganizationMember>> OrganizationRepository::getMembers(std::int64_t orgId) {
    auto token = getAccessToken();
    if (!token) return std::unexpected(token.error());
    const auto answer = api_->getMembers(*token, orgId).wait();
    if (answer) {
        cacheMembers(orgId, answer->data.members);
        return answer->data.members;
    }
    if (answer.error().type != BackendExceptionType::network) return std::unexpected(answer.error());
    log_.warning("Network error, serving members from cache",
                 {.function = "getMembers", .error = answer.error().toString(), .metadata = orgMeta(orgId)});
    return membersFromRows(db_->getOrganizationMembers(orgId));
}

BackendOutcome<void> OrganizationRepository::enableMember(std::int64_t orgId, std::int64_t userId) {
    return confirmedChange([&](const std::string& token) { return api_->enableMember(token, orgId, userId); },
                           [&] {
                               // Passes no time and no user, which are the two values
                               // disableMember fills in.
                               db_->updateMemberDisabledStatus(orgId, userId, false, std::nullopt, std::nullopt);
                               log_.info("Member enabled in org",
                                         {.function = "enableMember", .metadata = orgMeta(orgId)});
                           });
}

BackendOutcome<void> OrganizationRepository::disableMember(std::int64_t orgId, std::int64_t userId) {
    return confirmedChange([&](const std::string& token) { return api_->disableMember(token, orgId, userId); },
                           [&] {
                               const auto me = db_->getCurrentUser();
                               // The time comes from the local clock and the acting user from the
                               // database, not from the backend's answer. Without a signed-in user
                               // the row is still marked as disabled, just without an id.
                               db_->updateMemberDisabledStatus(orgId, userId, true, now(),
                                                               me ? std::optional<std::int64_t>(me->id) : std::nullopt);
                               log_.info("Member disabled in org",
                                         {.function = "disableMember", .metadata = orgMeta(orgId)});
                           });
}

BackendOutcome<void> OrganizationRepository::removeMember(std::int64_t orgId, std::int64_t userId) {
    return confirmedChange([&](const std::string& token) { return api_->removeMember(token, orgId, userId); },
                           [&] { db_->removeMember(orgId, userId); });
}

// confirmedChange passes on no answer body, so the role is cached exactly as it was sent.
BackendOutcome<void> OrganizationRepository::updateMemberRole(std::int64_t orgId, std::int64_t userId,
                                                              const std::string& role) {
    return confirmedChange(
        [&](const std::string& token) { return api_->updateMemberRole(token, orgId, userId, {role}); },
        [&] { db_->updateMemberRole(orgId, userId, role); });
}

void OrganizationRepository::cacheOrganization(const Organization& org) {
    // The workspace count is left out of this row; it is written by cacheOrganizations, which
    // stores fetched lists.
    db_->upsertOrganization(organizationRow(org, now(), /*withWorkspaceCount=*/false));
}

// Makes the cached set match the given list, which must therefore be complete. With 1, 2 and 3
// cached and a list of 2 and 4, rows 1 and 3 are deleted, 2 is updated and 4 is added. Passing a
// partial list would delete the rest.
void OrganizationRepository::cacheOrganizations(const std::vector<Organization>& orgs) {
    // An empty list means the user belongs to no organization, so the cache is cleared.
    if (orgs.empty()) {
        db_->deleteAllOrganizations();
        return;
    }
    const db::DateTime stamp = now();
    std::vector<db::auth::OrganizationsCompanion> rows;
    std::set<std::int64_t> listed;
    for (const auto& org : orgs) {
        rows.push_back(organizationRow(org, stamp, /*withWorkspaceCount=*/true));
        listed.insert(org.id);
    }
    for (const auto& cached : db_->getAllOrganizations())
        if (!listed.contains(cached.id)) db_->deleteOrganizationById(cached.id);
    db_->upsertOrganizations(rows);

    const auto me = db_->getCurrentUser();
    // The memberships need a user id. Without a signed-in user they are skipped, but the
    // organizations written above stay.
    if (!me) return;
    std::vector<db::auth::OrganizationMembersCompanion> memberships;
    // Every listed organization gets a row for the user; organization 7 and user 42 share the key
    // "7_42".
    for (const auto& org : orgs) memberships.push_back(ownMembershipRow(org, *me, stamp));
    db_->upsertOrganizationMembers(memberships);
    log_.debug("Saved " + std::to_string(memberships.size()) + " membership records for current user",
               {.function = "_cacheOrganizations"});
}

// An empty list writes nothing. All rows of one call share a single stamp.
void OrganizationRepository::cacheMembers(std::int64_t orgId, const std::vector<OrganizationMember>& members) {
    if (members.empty()) return;
    const std::string count = std::to_string(members.size());
    log_.debug("Caching " + count + " members for org", {.function = "_cacheMembers", .metadata = orgMeta(orgId)});
    const db::DateTime stamp = now();
    std::vector<db::auth::OrganizationMembersCompanion> rows;
    for (const auto& member : members) rows.push_back(memberRow(orgId, member, stamp));
    db_->upsertOrganizationMembers(rows);
    log_.debug("Saved " + count + " members for org", {.function = "_cacheMembers", .metadata = orgMeta(orgId)});
}

}  // namespace tolvo

namespace tolvo {

// Works through the organizations already cached and does not fetch that list itself. Failures are
// logged at two levels: the inner try keeps one organization's problem from stopping the others,
// while the outer one ends the run when the database or the token fails.
void OrganizationRepository::syncAllOrganizationMembers() {
    const LogArgs at{.function = "syncAllOrganizationMembers"};
    log_.info("Starting sync of all organization members", at);
    try {
        const auto orgs = db_->getAllOrganizations();
        if (orgs.empty()) {
            log_.debug("No organizations to sync members for", at);
            return;
        }
        log_.debug("Found " + std::to_string(orgs.size()) + " organizations, fetching members...", at);
        auto token = getAccessToken();
        // Thrown rather than returned so that a missing token is logged by the outer catch like
        // any other failure.
        if (!token) throw std::runtime_error(token.error().toString());
        std::size_t total = 0;
        for (const auto& org : orgs) {
            const LogArgs orgAt{.function = "syncAllOrganizationMembers", .metadata = orgMeta(org.id)};
            // Members are requested only where the user's cached role is owner or admin; any other
            // role is skipped without a request.
            if (org.myRole != "owner" && org.myRole != "admin") {
                log_.debug("Skipping member fetch for org - user is " + org.myRole, orgAt);
                continue;
            }
            log_.debug("Fetching members for org " + org.name, orgAt);
            const LogProblemArgs failedAt{.function = "syncAllOrganizationMembers", .metadata = orgMeta(org.id)};
            try {
                const auto answer = api_->getMembers(*token, org.id).wait();
                if (!answer) {
                    log_.warning("Failed to fetch members for org",
                                 {failedAt.function, answer.error().toString(), failedAt.metadata});
                    continue;
                }
                // Caching stands inside the inner try, so a database error here also affects just
                // this organization, and its members are not added to the total.
                cacheMembers(org.id, answer->data.members);
                total += answer->data.members.size();
            } catch (const std::exception& e) {
                log_.warning("Failed to fetch members for org", {failedAt.function, LogError(e), failedAt.metadata});
            }
        }
        // The second number is every cached organization, including skipped and failed ones: 4 and
        // 6 members fetched from two of three organizations are logged as 10 members across 3.
        log_.info("Synced " + std::to_string(total) + " total members across " + std::to_string(orgs.size()) +
                      " organizations",
                  at);
    } catch (const std::exception& e) {
        log_.error("Error syncing organization members",
                   {.function = "syncAllOrganizationMembers", .error = LogError(e)});
    }
}

}  // namespace tolvo
