#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tolvo::cli::http {

// The canonical form of a header name: the first letter and every letter
// after "-" upper-case, the rest lower-case (content-type -> Content-Type).
// A name holding a character that is not allowed in a header name stays as is.
std::string canonicalHeaderName(std::string_view name);

// Request or response headers, one value per canonical name. Setting a name
// replaces whatever was there under any letter case.
class HeaderMap {
public:
    void set(std::string_view name, std::string value) { map_[canonicalHeaderName(name)] = std::move(value); }
    void remove(std::string_view name) { map_.erase(canonicalHeaderName(name)); }
    // The value, or the empty text when the name is absent.
    std::string get(std::string_view name) const;
    bool has(std::string_view name) const { return map_.contains(canonicalHeaderName(name)); }
    // True when the header is absent or its value is empty.
    bool missing(std::string_view name) const { return get(name).empty(); }

    const std::map<std::string, std::string>& entries() const { return map_; }
    bool operator==(const HeaderMap&) const = default;

private:
    std::map<std::string, std::string> map_;
};

}  // namespace tolvo::cli::http
