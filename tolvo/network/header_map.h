#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tolvo {

// Header names to values in the order they were first set; setting a name
// that is already present (same spelling) replaces its value in place.
class HeaderMap {
public:
    using Entry = std::pair<std::string, std::string>;

    void set(const std::string& name, std::string value) {
        for (auto& [k, v] : entries_)
            if (k == name) {
                v = std::move(value);
                return;
            }
        entries_.emplace_back(name, std::move(value));
    }
    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    bool operator==(const HeaderMap&) const = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace tolvo
