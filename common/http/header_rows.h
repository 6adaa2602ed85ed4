#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text/ascii_case.h"

namespace tolvo::http_wire {

// The header fields a request goes out with, in order and with their names as written. A name
// may occur more than once: the request's own rows are added one by one, repeats included, as
// HTTP allows. A header that something else owns (the authentication, a signer, the settings, a
// default) is set: it takes the place of every field of that name, whatever its letter case,
// where the first of them stood.
class HeaderRows {
public:
    using Entry = std::pair<std::string, std::string>;

    void add(std::string name, std::string value) { entries_.emplace_back(std::move(name), std::move(value)); }
    void set(std::string_view name, std::string value) {
        bool placed = false;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (!common::equalsIgnoringAsciiCase(it->first, name)) {
                ++it;
            } else if (!placed) {
                *it = {std::string(name), std::move(value)};
                placed = true;
                ++it;
            } else {
                it = entries_.erase(it);
            }
        }
        if (!placed) entries_.emplace_back(std::string(name), std::move(value));
    }
    // Every field of the name, whatever its letter case.
    void remove(std::string_view name) {
        std::erase_if(entries_, [&](const Entry& e) { return common::equalsIgnoringAsciiCase(e.first, name); });
    }
    // The first field's value, or the empty text when there is none.
    std::string get(std::string_view name) const {
        for (const auto& [k, v] : entries_)
            if (common::equalsIgnoringAsciiCase(k, name)) return v;
        return {};
    }
    bool has(std::string_view name) const {
        for (const auto& e : entries_)
            if (common::equalsIgnoringAsciiCase(e.first, name)) return true;
        return false;
    }
    // True when the header is absent or its first value is empty.
    bool missing(std::string_view name) const { return get(name).empty(); }

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    bool operator==(const HeaderRows&) const = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace tolvo::http_wire
