#pragma once

#include "common/json/ordered_json.h"
#include "model/cookies/cookie_time.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tolvo {

// One cookie of a workspace's jar, as stored in the workspace database's `cookies` table.
struct HttpCookieModel {
    std::optional<std::int64_t> id;  // empty until stored
    std::string name;
    std::string value;
    std::string domain;
    std::string path = "/";
    bool secure = false;
    bool httpOnly = false;
    std::optional<std::string> sameSite;
    std::optional<CookieTime> expires;
    std::optional<std::int64_t> maxAge;  // seconds, as received
    bool sessionCookie = false;
    bool enabled = true;
    std::optional<std::string> comment;
    std::int64_t workspaceId = 0;
    CookieTime createdAt{};
    CookieTime updatedAt{};
    std::string source = "manual";  // "captured", "manual", "curl_paste", "import" (and "auto", never written)

    bool operator==(const HttpCookieModel&) const = default;

    // A session cookie never counts as expired, whatever its expiry says.
    bool isExpiredAt(CookieTime now) const;
    bool isExpired() const { return isExpiredAt(cookieNow()); }

    HttpCookieModel withUpdatedTimestamp() const;

    tolvo::common::OrderedJson toJson() const;
    std::string toString() const;
};

// Source texts of the writers.
namespace cookie_source {
inline constexpr const char* captured = "captured";
inline constexpr const char* manual = "manual";
inline constexpr const char* curlPaste = "curl_paste";
inline constexpr const char* import = "import";
inline constexpr const char* automatic = "auto";
}  // namespace cookie_source

}  // namespace tolvo
