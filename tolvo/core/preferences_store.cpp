/*
 * Guards each access to the in-memory map with the store's mutex, so several threads may use one
 * store.
 */
#include "core/preferences_store.h"

namespace tolvo {

bool InMemoryPreferencesStore::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

void InMemoryPreferencesStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
}

std::vector<std::string> InMemoryPreferencesStore::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // The map is ordered, so the keys come out sorted.
    for (const auto& [k, v] : values_) out.push_back(k);
    return out;
}

void InMemoryPreferencesStore::set(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
}

}  // namespace tolvo
