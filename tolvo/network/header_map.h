#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/text/ascii_case.h"

namespace tolvo {

// The header fields a request goes out with, in order. A name may occur more than once: the
// request's own rows are added one by one, repeats included, as HTTP allows. A header that
// something else owns (the authentication, a signer, the settings) is set: it takes the place of
// every field of that name, whatever its letter case, where the first of them stood.
class HeaderMap {
public:
    using Entry = std::pair<std::string, std::string>;

    void add(std::string name, std::string value) { entries_.emplace_back(std::move(name), std::move(value)); }
    void set(const std::string& name, std::string value) {
        bool placed = false;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (!common::equalsIgnoringAsciiCase(it->first, name)) {
                ++it;
            } else if (!placed) {
                *it = {name, std::move(value)};
                placed = true;
                ++it;
            } else {
                it = entries_.erase(it);
            }
        }
        if (!placed) entries_.emplace_back(name, std::move(value));
    }
    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    bool operator==(const HeaderMap&) const = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace tolvo
