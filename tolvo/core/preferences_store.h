/*
 * Defines how preferences are read and written by type, with one form that keeps them in a
 * mutex-guarded map. There the typed setters all pass through one private set(), which wraps the
 * value in a variant, and the typed getters through one get(), which asks the variant for exactly
 * that type. The kind is stored with the value, so a key must be read with the getter that matches
 * its last setter.
 */
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tolvo {

// The user's preferences: typed values under text keys. A getter gives
// nothing when the key is absent or holds another kind of value.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual std::optional<std::string> getString(const std::string& key) const = 0;
    virtual std::optional<bool> getBool(const std::string& key) const = 0;
    virtual std::optional<std::int64_t> getInt(const std::string& key) const = 0;
    virtual std::optional<double> getDouble(const std::string& key) const = 0;
    virtual std::optional<std::vector<std::string>> getStringList(const std::string& key) const = 0;

    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setInt(const std::string& key, std::int64_t value) = 0;
    virtual void setDouble(const std::string& key, double value) = 0;
    virtual void setStringList(const std::string& key, const std::vector<std::string>& value) = 0;

    virtual bool contains(const std::string& key) const = 0;
    virtual void remove(const std::string& key) = 0;
    virtual std::vector<std::string> keys() const = 0;
};

// Preferences held in memory only (tests, and runs that must not touch the profile).
class InMemoryPreferencesStore : public PreferencesStore {
public:
    using Value = std::variant<std::string, bool, std::int64_t, double, std::vector<std::string>>;

    std::optional<std::string> getString(const std::string& key) const override { return get<std::string>(key); }
    std::optional<bool> getBool(const std::string& key) const override { return get<bool>(key); }
    std::optional<std::int64_t> getInt(const std::string& key) const override { return get<std::int64_t>(key); }
    std::optional<double> getDouble(const std::string& key) const override { return get<double>(key); }
    std::optional<std::vector<std::string>> getStringList(const std::string& key) const override {
        return get<std::vector<std::string>>(key);
    }

    void setString(const std::string& key, const std::string& value) override { set(key, value); }
    void setBool(const std::string& key, bool value) override { set(key, value); }
    void setInt(const std::string& key, std::int64_t value) override { set(key, value); }
    void setDouble(const std::string& key, double value) override { set(key, value); }
    void setStringList(const std::string& key, const std::vector<std::string>& value) override { set(key, value); }

    // True for a value of any kind, so a key can be contained while a getter of another kind gives
    // nothing.
    bool contains(const std::string& key) const override;
    void remove(const std::string& key) override;
    std::vector<std::string> keys() const override;

private:
    // Copies the value out while the lock is held, so no reference into the map escapes to race
    // with a later set() or remove().
    template <class V>
    std::optional<V> get(const std::string& key) const {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        // No conversion takes place: after setInt("x", 3), getDouble("x") finds an integer in the
        // variant and gives nothing.
        if (const V* v = std::get_if<V>(&it->second)) return *v;
        return std::nullopt;
    }
    // Takes the lock itself, and the mutex is not recursive, so it must not be called with mutex_
    // held.
    void set(const std::string& key, Value value);

    mutable std::mutex mutex_;
    std::map<std::string, Value> values_;
};

}  // namespace tolvo
