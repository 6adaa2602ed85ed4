#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/installed_instance.h"
#include "core/timer.h"

namespace tolvo {

// Lists of environments under text keys, valid for `cacheExpiry`, at most
// `maxCacheSize` keys (the least recently used goes first). A cleanup every
// 300 seconds removes expired keys. `Environment` is the environment record.
// Repositories read and fill it from workers while the cleanup runs on the UI loop.
template <class Environment>
class EnvironmentCacheManager {
public:
    struct Options {
        std::size_t maxCacheSize = 100;
        std::chrono::seconds cacheExpiry = std::chrono::seconds(1800);
    };

    explicit EnvironmentCacheManager(Options options = {}, const Clock& clock = Clock::system(),
                                     TimerFactory& timers = TimerFactory::system())
        : options_(options), clock_(clock) {
        cleanup_ = timers.startRepeating(std::chrono::seconds(300), [this] { removeExpired(); });
    }

    static std::unique_ptr<EnvironmentCacheManager> createForEnvironments(
        const Clock& clock = Clock::system(), TimerFactory& timers = TimerFactory::system()) {
        return std::make_unique<EnvironmentCacheManager>(Options{50, std::chrono::seconds(1800)}, clock, timers);
    }

    void putEnvironmentList(const std::string& key, const std::vector<Environment>& environments) {
        std::lock_guard lock(mutex_);
        while (entries_.size() >= options_.maxCacheSize && !accessOrder_.empty()) forget(accessOrder_.front());
        entries_[key] = Entry{environments, clock_.now()};
        touch(key);
    }

    // A copy of the stored list while it is valid; an expired entry stays until the next cleanup.
    std::optional<std::vector<Environment>> getEnvironmentList(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(key);
        if (it == entries_.end() || !valid(it->second)) return std::nullopt;
        touch(key);
        return it->second.environments;
    }

    void invalidate(const std::string& key) {
        std::lock_guard lock(mutex_);
        forget(key);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
        accessOrder_.clear();
    }
    void dispose() {
        cleanup_.reset();
        clear();
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    struct Entry {
        std::vector<Environment> environments;
        Clock::TimePoint storedAt;
    };

    bool valid(const Entry& e) const { return clock_.now() - e.storedAt <= options_.cacheExpiry; }
    void touch(const std::string& key) {
        accessOrder_.remove(key);
        accessOrder_.push_back(key);
    }
    void forget(std::string key) {
        entries_.erase(key);
        accessOrder_.remove(key);
    }
    void removeExpired() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> expired;
        for (const auto& [k, e] : entries_) {
            if (!valid(e)) expired.push_back(k);
        }
        for (const auto& k : expired) forget(k);
    }

    Options options_;
    const Clock& clock_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::list<std::string> accessOrder_;  // least recently used first
    std::unique_ptr<Timer> cleanup_;
};

// The variables of each environment, valid for 900 seconds; a cleanup every
// 300 seconds removes expired ones. `Variable` is the variable record.
template <class Variable>
class EnvironmentContentCache {
public:
    explicit EnvironmentContentCache(const Clock& clock = Clock::system(),
                                     TimerFactory& timers = TimerFactory::system())
        : clock_(clock) {
        cleanup_ = timers.startRepeating(std::chrono::seconds(300), [this] { removeExpired(); });
    }

    static EnvironmentContentCache& instance() {
        if (auto* installed = InstalledInstance<EnvironmentContentCache>::installed()) return *installed;
        static EnvironmentContentCache cache;
        return cache;
    }
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(EnvironmentContentCache* object) {
        InstalledInstance<EnvironmentContentCache>::install(object);
    }

    void cacheEnvironmentVariables(std::int64_t environmentId, const std::vector<Variable>& variables) {
        std::lock_guard lock(mutex_);
        entries_[environmentId] = Entry{variables, clock_.now()};
    }
    // How many times the environment's entry was cleared: a reader takes it before it reads the
    // database and caches what it read only while it is unchanged, so that a list read before a
    // write cannot be cached after that write cleared the entry.
    std::uint64_t generation(std::int64_t environmentId) const {
        std::lock_guard lock(mutex_);
        const auto it = generations_.find(environmentId);
        return it == generations_.end() ? 0 : it->second;
    }
    // Caches `variables` when no clear came since `seen` was taken; says whether it did.
    bool cacheEnvironmentVariablesIfCurrent(std::int64_t environmentId, const std::vector<Variable>& variables,
                                            std::uint64_t seen) {
        std::lock_guard lock(mutex_);
        const auto it = generations_.find(environmentId);
        if ((it == generations_.end() ? 0 : it->second) != seen) return false;
        entries_[environmentId] = Entry{variables, clock_.now()};
        return true;
    }
    // A copy of the stored list while it is valid.
    std::optional<std::vector<Variable>> getCachedEnvironmentVariables(std::int64_t environmentId) const {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(environmentId);
        if (it == entries_.end() || !valid(it->second)) return std::nullopt;
        return it->second.variables;
    }
    bool isCacheValidForEnvironment(std::int64_t environmentId) const {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(environmentId);
        return it != entries_.end() && valid(it->second);
    }
    void clearEnvironmentCache(std::int64_t environmentId) {
        std::lock_guard lock(mutex_);
        entries_.erase(environmentId);
        ++generations_[environmentId];
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    struct Entry {
        std::vector<Variable> variables;
        Clock::TimePoint cachedAt;
    };

    bool valid(const Entry& e) const { return clock_.now() - e.cachedAt <= std::chrono::seconds(900); }
    void removeExpired() {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [this](const auto& kv) { return !valid(kv.second); });
    }

    const Clock& clock_;
    mutable std::mutex mutex_;
    std::map<std::int64_t, Entry> entries_;
    std::map<std::int64_t, std::uint64_t> generations_;
    std::unique_ptr<Timer> cleanup_;
};

}  // namespace tolvo
