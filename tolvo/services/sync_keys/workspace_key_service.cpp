/*
 * Keeps workspace keys at hand by looking in the EncryptionManager first, then in the storage
 * callbacks, and by asking the backend for a whole bundle when versions are missing. A fetched
 * bundle goes to TransportKeyService, which calls back into storeKeyVersions and
 * getAvailableVersions here. The mutex guards the wiring, the known current versions and the fetch
 * bookkeeping; it is released before callbacks, requests and waits. The wiring and a transport
 * service must be set before a backend fetch can succeed.
 */
#include "services/sync_keys/workspace_key_service.h"

#include <algorithm>
#include <future>
#include <set>

#include "core/encryption/encryption_events.h"
#include "core/installed_instance.h"
#include "services/sync_keys/transport_key_service.h"

namespace tolvo {

namespace {

// Upper limit on the storage loads that prefetchKeys runs at the same time.
constexpr std::size_t kPrefetchGroupSize = 4;

std::string boolText(bool value) {
    return value ? "true" : "false";
}

}  // namespace

std::string toString(EncryptionReadinessResult result) {
    switch (result) {
        case EncryptionReadinessResult::ready:
            return "ready";
        case EncryptionReadinessResult::encryptionNotEnabled:
            return "encryptionNotEnabled";
        case EncryptionReadinessResult::fetchedMissingKeys:
            return "fetchedMissingKeys";
        case EncryptionReadinessResult::degraded:
            return "degraded";
    }
    // Reached only by a value outside the four enumerators, such as one cast from an integer.
    return "ready";
}

WorkspaceKeyService::WorkspaceKeyService(EncryptionManager& manager, Clock& clock, EncryptionLogger logger)
    : manager_(manager), clock_(clock), logger_(std::move(logger)) {}

WorkspaceKeyService& WorkspaceKeyService::instance() {
    if (auto* installed = InstalledInstance<WorkspaceKeyService>::installed()) return *installed;
    // This own object starts without a transport service. TransportKeyService::instance() links
    // itself in when it builds its own object; otherwise setTransportKeyService has to be called
    // before a fetch.
    static WorkspaceKeyService service(EncryptionManager::instance());
    return service;
}

void WorkspaceKeyService::install(WorkspaceKeyService* object) {
    InstalledInstance<WorkspaceKeyService>::install(object);
}

void WorkspaceKeyService::setTransportKeyService(TransportKeyService* transport) {
    std::lock_guard lock(mutex_);
    // Only the pointer is kept, without ownership, so the object must outlive its use here.
    transport_ = transport;
}

// The lock covers reading the pointer, not the use of the returned reference. With no service set,
// the logic_error ends up in the handler of fetchAllKeyVersionsInternal and counts as a failed
// fetch.
TransportKeyService& WorkspaceKeyService::transport() {
    std::lock_guard lock(mutex_);
    if (transport_ == nullptr) throw std::logic_error("WorkspaceKeyService: no transport key service was set");
    return *transport_;
}

// 0 failures give 5 seconds, 1 gives 30, 2 gives 120, and 3 or more give 300. The clamp keeps the
// index inside the table however high the count climbs.
std::chrono::seconds WorkspaceKeyService::cooldownFor(int failures) {
    static constexpr std::chrono::seconds table[] = {std::chrono::seconds(5), std::chrono::seconds(30),
                                                     std::chrono::seconds(120), std::chrono::seconds(300)};
    return table[std::clamp(failures, 0, 3)];
}

void WorkspaceKeyService::initialize(WorkspaceKeyWiring wiring) {
    // Both facts are read before the move below, which may leave the parameter empty.
    const bool hasToken = wiring.accessToken && !wiring.accessToken->empty();
    const auto userId = wiring.userId;
    {
        std::lock_guard lock(mutex_);
        wiring_ = std::move(wiring);
    }
    LogMetadata m{{"has_api_service", true}, {"has_access_token", hasToken}, {"has_user_id", userId.has_value()}};
    m["user_id"] = userId ? LogMetadata(*userId) : LogMetadata(nullptr);
    logger_.logEncryptionAction("workspace_key_service_initialized", m);
}

// Returns a copy, so callers can run its callbacks and wait for requests without holding the
// mutex, and keep consistent values while another thread replaces the wiring.
WorkspaceKeyWiring WorkspaceKeyService::wiring() const {
    std::lock_guard lock(mutex_);
    return wiring_;
}

bool WorkspaceKeyService::isConfigured() const {
    const auto w = wiring();
    return w.apiService && w.accessToken && !w.accessToken->empty() && w.userId;
}

// No result means that there is no callback or no stored key. Exceptions from the callback pass
// through, and the callers handle them.
std::optional<Bytes> WorkspaceKeyService::loadStoredKey(std::int64_t workspaceId) {
    const auto load = wiring().storage.loadKey;
    if (!load) return std::nullopt;
    return load(workspaceId);
}

// Takes the version recorded in memory, then the first one the storage lists, then 1. The callback
// must therefore list the current version first: {4, 3, 1} gives 4. A failing list counts like an
// empty one.
std::int64_t WorkspaceKeyService::storedCurrentVersion(std::int64_t workspaceId) {
    if (auto known = getKeyVersion(workspaceId)) return *known;
    if (const auto list = wiring().storage.listVersions) {
        try {
            const auto versions = list(workspaceId);
            if (!versions.empty()) return versions.front();
        } catch (const std::exception&) {
        }
    }
    return 1;
}

// The quiet counterpart of fetchKey for prefetching: it emits no event and reports both a missing
// key and a storage error as false, logging only the error. It runs on several threads at once, so
// the shared map is written under the lock.
bool WorkspaceKeyService::loadSingleKeyFromDb(std::int64_t workspaceId) {
    try {
        auto key = loadStoredKey(workspaceId);
        if (!key) return false;
        const auto version = storedCurrentVersion(workspaceId);
        {
            std::lock_guard lock(mutex_);
            currentVersions_[workspaceId] = version;
        }
        manager_.setKey(workspaceId, *key, version);
        return true;
    } catch (const std::exception& e) {
        logger_.logKeyFetchFailed("workspace_db", workspaceId, LogError(e));
        return false;
    }
}

// Looks in memory and then in storage, and does not contact the backend. A key found in storage is
// put into the manager for later calls. A storage error is logged and then treated like a missing
// key, so callers get KeyFetchException in both cases.
Bytes WorkspaceKeyService::fetchKey(std::int64_t workspaceId) {
    if (manager_.hasKey(workspaceId)) {
        // Checked again because the key can be removed between the two calls; the storage is then
        // tried.
        if (auto key = manager_.getKey(workspaceId)) return *key;
    }
    std::optional<Bytes> key;
    try {
        key = loadStoredKey(workspaceId);
    } catch (const std::exception& e) {
        logger_.logKeyFetchFailed("workspace_db", workspaceId, LogError(e));
    }
    if (!key) {
        logger_.logKeyMissing(workspaceId);
        EncryptionEventBus::instance().emitEvent(EncryptionKeyMissing{workspaceId, -1});
        throw KeyFetchException(workspaceId, "Key not available - will be delivered via workspace_data");
    }
    const auto version = storedCurrentVersion(workspaceId);
    {
        std::lock_guard lock(mutex_);
        currentVersions_[workspaceId] = version;
    }
    manager_.setKey(workspaceId, *key, version);
    return *key;
}

void WorkspaceKeyService::ensureKeyAvailable(std::int64_t workspaceId) {
    if (!manager_.hasKey(workspaceId)) fetchKey(workspaceId);
}

// Lets one caller per workspace do the fetch while others that arrive meanwhile wait for the same
// result. Failures of any kind come back as false, not as an exception.
bool WorkspaceKeyService::fetchAllKeyVersions(std::int64_t workspaceId) {
    Promise<bool> promise;
    {
        // The search and the registration below happen under one lock; otherwise two threads could
        // both find no entry and both fetch.
        std::unique_lock lock(mutex_);
        if (auto running = fetchesInFlight_.find(workspaceId); running != fetchesInFlight_.end()) {
            // The future is copied because the running fetch may erase the entry once the lock is
            // gone. The lock must go before the wait, since that fetch needs the mutex to finish
            // and would otherwise never resolve the promise.
            auto shared = running->second;
            lock.unlock();
            logger_.logEncryptionAction("fetch_deduplicated", LogMetadata{{"workspace_id", workspaceId}});
            return shared.wait();
        }
        fetchesInFlight_[workspaceId] = promise.future();
    }
    bool fetched = false;
    try {
        fetched = fetchAllKeyVersionsInternal(workspaceId);
    } catch (...) {
        // Swallowing everything here makes sure the promise below is resolved; an escaping
        // exception would leave the entry in place and the waiters without their answer.
        fetched = false;
    }
    {
        std::lock_guard lock(mutex_);
        // Removed before the promise is resolved, so a caller arriving from now on starts its own
        // fetch instead of joining a finished one.
        fetchesInFlight_.erase(workspaceId);
    }
    promise.resolve(fetched);
    return fetched;
}

// Fills in a missing token or user id from the token source, working on a copy so that the source
// is called without the lock. Values already present are kept, and a missing API service is not
// recovered. If either read throws, nothing is written back, not even a token just obtained.
void WorkspaceKeyService::attemptLazyReInitialization() {
    auto current = wiring();
    if (!current.tokens) return;
    try {
        if (!current.accessToken || current.accessToken->empty()) {
            auto token = current.tokens->getAccessToken();
            if (token && !token->empty()) current.accessToken = token;
        }
        if (!current.userId) current.userId = current.tokens->getUserId();
        std::lock_guard lock(mutex_);
        wiring_.accessToken = current.accessToken;
        wiring_.userId = current.userId;
    } catch (const std::exception& e) {
        logger_.logOperationError("lazy_reinit", LogError(e));
    }
}

bool WorkspaceKeyService::ensureWired(std::int64_t workspaceId) {
    auto isWired = [](const WorkspaceKeyWiring& w) {
        return w.apiService && w.accessToken && !w.accessToken->empty() && w.userId;
    };
    auto current = wiring();
    if (isWired(current)) return true;
    logger_.logOperationError("fetch_all_key_versions",
                              LogError("Service partially initialized — attempting recovery (apiService=" +
                                       boolText(current.apiService != nullptr) + ", accessToken=" +
                                       boolText(current.accessToken && !current.accessToken->empty()) +
                                       ", userId=" + boolText(current.userId.has_value()) + ")"));
    attemptLazyReInitialization();
    // Reads the wiring afresh, because the recovery changes the member and not the copy taken
    // above.
    if (!isWired(wiring())) {
        logger_.logOperationError("fetch_all_key_versions", LogError("Service not initialized after recovery attempt"));
        return false;
    }
    logger_.logEncryptionAction("lazy_reinit_success", LogMetadata{{"workspace_id", workspaceId}});
    return true;
}

// No value means a fetch may start. Otherwise the result is the full length of the cooldown, not
// the time left: after one failure, an attempt 20 seconds ago gives 30, and from 30 seconds on
// gives none.
std::optional<std::chrono::seconds> WorkspaceKeyService::remainingCooldown(std::int64_t workspaceId) {
    std::lock_guard lock(mutex_);
    auto last = lastFetchAttempts_.find(workspaceId);
    if (last == lastFetchAttempts_.end()) return std::nullopt;
    auto failures = failureCounts_.find(workspaceId);
    const auto cooldown = cooldownFor(failures == failureCounts_.end() ? 0 : failures->second);
    if (clock_.now() - last->second >= cooldown) return std::nullopt;
    return cooldown;
}

void WorkspaceKeyService::countFailure(std::int64_t workspaceId) {
    std::lock_guard lock(mutex_);
    // A new entry starts at 0, so the first failure makes it 1 and raises the wait from 5 to 30
    // seconds.
    ++failureCounts_[workspaceId];
}

bool WorkspaceKeyService::fetchAllKeyVersionsInternal(std::int64_t workspaceId) {
    // Wiring is checked before the cooldown, so a call that fails here neither counts as a failure
    // nor starts a waiting period.
    if (!ensureWired(workspaceId)) return false;
    if (auto cooldown = remainingCooldown(workspaceId)) {
        logger_.logEncryptionAction(
            "fetch_in_cooldown", LogMetadata{{"cooldown_seconds", cooldown->count()}, {"workspace_id", workspaceId}});
        return false;
    }
    logger_.logKeyFetchStarted("all_versions", workspaceId);
    {
        std::lock_guard lock(mutex_);
        // Stamped before the request, so the cooldown runs from the start of an attempt and
        // applies whatever its outcome.
        lastFetchAttempts_[workspaceId] = clock_.now();
    }
    auto& bus = EncryptionEventBus::instance();
    bus.emitEvent(EncryptionKeyFetchStarted{workspaceId});
    // One snapshot serves both the request and the opening of the bundle, so the transport key is
    // derived from the same token the bundle was requested with, even if the wiring is replaced
    // meanwhile.
    const auto current = wiring();
    try {
        const auto data = current.apiService->fetchWorkspaceData(*current.accessToken, workspaceId).wait();
        if (!data || data->empty()) {
            logger_.logKeyFetchFailed("workspace_data", workspaceId, LogError("No workspace_data returned"));
            // An empty answer is not an exception, so it is counted here as well as in the handler
            // below.
            countFailure(workspaceId);
            bus.emitEvent(EncryptionKeyFetchFailed{workspaceId, "No workspace_data returned"});
            return false;
        }
        // Must run without the mutex, because the transport service calls back into methods here
        // that lock it. A bundle that cannot be opened throws and is counted as a failure below.
        transport().processWorkspaceData(*current.accessToken, *data, *current.userId, workspaceId);
        {
            std::lock_guard lock(mutex_);
            // Only the count is reset. The time of the attempt stays, so another fetch within 5
            // seconds of a successful one is still refused.
            failureCounts_.erase(workspaceId);
        }
        bus.emitEvent(EncryptionKeyFetchSucceeded{workspaceId, getAvailableVersions(workspaceId)});
        logger_.logKeyRecovery("all_versions", workspaceId, true);
        return true;
    } catch (const std::exception& e) {
        countFailure(workspaceId);
        bus.emitEvent(EncryptionKeyFetchFailed{workspaceId, e.what()});
        logger_.logKeyFetchFailed("all_versions", workspaceId, LogError(e));
        return false;
    }
}

void WorkspaceKeyService::refreshKeyIfStale(std::int64_t workspaceId) {
    if (!manager_.isKeyStale(workspaceId)) {
        logger_.logEncryptionAction("key_refresh_skipped_fresh", LogMetadata{{"workspace_id", workspaceId}});
        return;
    }
    // The key and its recorded version have to go first: fetchKey would return the stale key from
    // memory, and storedCurrentVersion would prefer the old number. The reload reads the storage,
    // so if no key is there the workspace is left without one in memory and the exception reaches
    // the caller.
    manager_.removeKey(workspaceId);
    {
        std::lock_guard lock(mutex_);
        currentVersions_.erase(workspaceId);
    }
    try {
        fetchKey(workspaceId);
        logger_.logKeyRecovery("workspace", workspaceId, true);
    } catch (const std::exception& e) {
        logger_.logKeyFetchFailed("workspace_refresh", workspaceId, LogError(e));
        throw;
    }
}

// Gives the manager a way to ask for a key by version number. loadKeyVersion looks in memory and
// storage only, so this does not start a backend fetch.
std::string WorkspaceKeyService::decryptWithRotationFallback(const std::string& value, std::int64_t workspaceId) {
    return manager_.decryptWithFallback(
        value, workspaceId, [this](std::int64_t ws, std::int64_t version) { return loadKeyVersion(ws, version); });
}

// A version found in storage is put into the manager, so the next request for it is answered from
// memory. No callback, no such version and a storage error all give an empty result; only the
// error is logged.
std::optional<Bytes> WorkspaceKeyService::loadKeyVersion(std::int64_t workspaceId, std::int64_t version) {
    if (auto key = manager_.getKeyForVersion(workspaceId, version)) return key;
    const auto load = wiring().storage.loadVersion;
    if (!load) return std::nullopt;
    try {
        auto key = load(workspaceId, version);
        if (key) {
            manager_.setKeyVersion(workspaceId, *key, version);
            logger_.logEncryptionAction("key_version_loaded_from_db",
                                        LogMetadata{{"version", version}, {"workspace_id", workspaceId}});
        }
        return key;
    } catch (const std::exception& e) {
        logger_.logKeyFetchFailed("versioned_key_db", workspaceId, LogError(e));
        return std::nullopt;
    }
}

// Merges the versions in memory and in storage, without duplicates and highest first: {3, 1} and
// {2, 1} give {3, 2, 1}. If the storage fails, the versions in memory are still returned.
std::vector<std::int64_t> WorkspaceKeyService::getAvailableVersions(std::int64_t workspaceId) {
    const auto memory = manager_.getAvailableVersions(workspaceId);
    std::set<std::int64_t, std::greater<>> all(memory.begin(), memory.end());
    if (const auto list = wiring().storage.listVersions) {
        try {
            for (auto version : list(workspaceId)) all.insert(version);
        } catch (const std::exception& e) {
            logger_.logOperationError("get_versions_from_db", LogError(e));
        }
    }
    return {all.begin(), all.end()};
}

void WorkspaceKeyService::storeKeyVersions(std::int64_t workspaceId,
                                           const std::vector<std::pair<std::int64_t, Bytes>>& keysByVersion,
                                           std::int64_t currentVersion) {
    const auto store = wiring().storage.storeVersions;
    if (!store) {
        logger_.logOperationError("store_key_versions", LogError("No database callback configured"));
        return;
    }
    try {
        // The current version is recorded only after this succeeds, so getKeyVersion does not
        // report a version whose write failed. The exception stops here, because the transport
        // service has already put the keys into the manager.
        store(workspaceId, keysByVersion, currentVersion);
        {
            std::lock_guard lock(mutex_);
            currentVersions_[workspaceId] = currentVersion;
        }
        logger_.logEncryptionAction("key_versions_stored_to_db", LogMetadata{{"version_count", keysByVersion.size()},
                                                                             {"workspace_id", workspaceId}});
    } catch (const std::exception& e) {
        logger_.logOperationError("store_key_versions_to_db", LogError(e));
    }
}

// Keeps the order of the backend's list and ignores extra local versions: with 1, 2 and 3 listed
// and 3 and 1 available, the result is {2}.
std::vector<std::int64_t> WorkspaceKeyService::missingVersions(const EncryptionStatusResponse& status,
                                                               std::int64_t workspaceId) {
    const auto available = getAvailableVersions(workspaceId);
    std::vector<std::int64_t> missing;
    for (auto version : status.keyVersions) {
        if (std::find(available.begin(), available.end(), version) == available.end()) missing.push_back(version);
    }
    return missing;
}

// Compares the versions the backend lists with those at hand and fetches the bundle if one is
// missing. The result "ready" is also given when the check could not be made, that is without a
// service or token, without a status, or after an exception, so by itself it does not prove that
// the keys are there.
EncryptionReadinessResult WorkspaceKeyService::ensureAllKeysAvailable(std::int64_t workspaceId) {
    const auto current = wiring();
    if (!current.apiService || !current.accessToken || current.accessToken->empty()) {
        return EncryptionReadinessResult::ready;
    }
    try {
        const auto status = current.apiService->getEncryptionStatus(*current.accessToken, workspaceId).wait();
        if (!status) return EncryptionReadinessResult::ready;
        if (!status->encryptionEnabled) return EncryptionReadinessResult::encryptionNotEnabled;
        const auto missing = missingVersions(*status, workspaceId);
        if (missing.empty()) return EncryptionReadinessResult::ready;
        logger_.logEncryptionAction("missing_key_versions_detected", LogMetadata{{"workspace_id", workspaceId},
                                                                                 {"missing_count", missing.size()},
                                                                                 {"missing_versions", missing}});
        for (auto version : missing)
            EncryptionEventBus::instance().emitEvent(EncryptionKeyMissing{workspaceId, version});
        // False also covers a fetch refused by the cooldown, so repeated calls in short succession
        // can report "degraded" without a new request.
        if (!fetchAllKeyVersions(workspaceId)) return EncryptionReadinessResult::degraded;
        // A successful fetch does not guarantee each version, since the bundle may lack one or
        // carry it with a wrong length. The same status is therefore compared again.
        return missingVersions(*status, workspaceId).empty() ? EncryptionReadinessResult::fetchedMissingKeys
                                                             : EncryptionReadinessResult::degraded;
    } catch (const std::exception& e) {
        logger_.logOperationError("ensure_all_keys_available", LogError(e));
        return EncryptionReadinessResult::ready;
    }
}

// Returns how many of the given ids have a key in the end, including those that had one before.
// Keys come from storage only; ids without a stored key are just not counted.
int WorkspaceKeyService::prefetchKeys(const std::vector<std::int64_t>& workspaceIds) {
    if (workspaceIds.empty()) return 0;
    logger_.logEncryptionAction("prefetch_keys_started", LogMetadata{{"workspace_count", workspaceIds.size()}});
    std::vector<std::int64_t> toLoad;
    for (auto id : workspaceIds) {
        if (!manager_.hasKey(id)) toLoad.push_back(id);
    }
    const int total = static_cast<int>(workspaceIds.size());
    if (toLoad.empty()) {
        logger_.logEncryptionAction("prefetch_keys_all_cached", LogMetadata{{"workspace_count", total}});
        return total;
    }
    // With 10 ids of which 3 have keys, this starts at 3. The other 7 load in groups of 4 and 3,
    // and if 6 succeed the result is 9.
    int ready = total - static_cast<int>(toLoad.size());
    for (std::size_t start = 0; start < toLoad.size(); start += kPrefetchGroupSize) {
        std::vector<std::future<bool>> group;
        for (std::size_t i = start; i < std::min(toLoad.size(), start + kPrefetchGroupSize); ++i) {
            // The id is captured by value because the loop variable moves on while the thread
            // runs. The storage callbacks must cope with several of these calls at once.
            group.push_back(std::async(std::launch::async, [this, id = toLoad[i]] { return loadSingleKeyFromDb(id); }));
        }
        // Waits for the whole group before the next one starts, which is what keeps the limit.
        for (auto& load : group) ready += load.get() ? 1 : 0;
    }
    logger_.logEncryptionAction("prefetch_keys_completed", LogMetadata{{"success", ready}, {"total", total}});
    return ready;
}

// Removing the time of the last attempt permits a fetch at once; removing the count makes the next
// waiting period start from 5 seconds again.
void WorkspaceKeyService::resetCooldown(std::int64_t workspaceId) {
    {
        std::lock_guard lock(mutex_);
        failureCounts_.erase(workspaceId);
        lastFetchAttempts_.erase(workspaceId);
    }
    logger_.logEncryptionAction("cooldown_reset", LogMetadata{{"workspace_id", workspaceId}});
}

// An empty result means that no version was recorded here, not that there is no key: the storage
// and the manager are not asked.
std::optional<std::int64_t> WorkspaceKeyService::getKeyVersion(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    auto it = currentVersions_.find(workspaceId);
    return it == currentVersions_.end() ? std::nullopt : std::optional(it->second);
}

// Forgets the keys and the fetch history in memory. The wiring and the stored keys stay, so
// fetchKey can load a key again afterwards. Transport keys are cached by TransportKeyService and
// are cleared there.
void WorkspaceKeyService::clearAllKeys() {
    manager_.clearAllKeys();
    {
        std::lock_guard lock(mutex_);
        currentVersions_.clear();
        lastFetchAttempts_.clear();
        failureCounts_.clear();
        fetchesInFlight_.clear();
    }
    logger_.logEncryptionAction("all_keys_cleared");
}

}  // namespace tolvo
