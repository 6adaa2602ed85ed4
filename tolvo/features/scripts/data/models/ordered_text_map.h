#pragma once

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/json_read.h"

namespace tolvo {

// Text to text in insertion order; setting a present key replaces its value in place, as
// the scripts' objects do.
class OrderedTextMap {
public:
    using Entry = std::pair<std::string, std::string>;

    OrderedTextMap() = default;
    OrderedTextMap(std::initializer_list<Entry> entries) {
        for (const auto& [k, v] : entries) set(k, v);
    }

    void set(const std::string& key, std::string value) {
        if (auto* v = find(key)) {
            *v = std::move(value);
        } else {
            entries_.emplace_back(key, std::move(value));
        }
    }
    // Every entry of `other`, later values winning.
    void merge(const OrderedTextMap& other) {
        for (const auto& [k, v] : other.entries_) set(k, v);
    }
    std::optional<std::string> get(const std::string& key) const {
        for (const auto& [k, v] : entries_)
            if (k == key) return v;
        return std::nullopt;
    }
    bool contains(const std::string& key) const { return get(key).has_value(); }
    // Removes every entry whose key `matches` says is the one.
    template <class Matches>
    void eraseIf(Matches matches) {
        std::erase_if(entries_, [&](const Entry& e) { return matches(e.first); });
    }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    const std::vector<Entry>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    Json toJson() const {
        Json out = Json::object();
        for (const auto& [k, v] : entries_) out[k] = v;
        return out;
    }

    bool operator==(const OrderedTextMap&) const = default;

private:
    std::string* find(const std::string& key) {
        for (auto& [k, v] : entries_)
            if (k == key) return &v;
        return nullptr;
    }
    std::vector<Entry> entries_;
};

}  // namespace tolvo
