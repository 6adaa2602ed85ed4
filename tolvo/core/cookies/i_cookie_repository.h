#pragma once

#include "model/cookies/http_cookie_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvo {

// The store of the cookie jar. Calls block; callers run them off the UI thread.
// Writes throw on failure; reads log and answer with a neutral value.
class ICookieRepository {
public:
    virtual ~ICookieRepository() = default;

    // Upsert by (name, domain without leading dot, path, workspace).
    virtual std::int64_t saveCookie(const HttpCookieModel& cookie) = 0;
    virtual std::int64_t insertCookie(const HttpCookieModel& cookie) = 0;
    virtual int updateCookie(const HttpCookieModel& cookie) = 0;
    virtual bool updateCookieEnabledStatus(std::int64_t cookieId, bool enabled) = 0;
    virtual int deleteCookie(std::int64_t cookieId) = 0;
    virtual int batchDeleteCookies(const std::vector<std::int64_t>& cookieIds) = 0;
    virtual int cleanupExpiredCookies() = 0;
    virtual std::vector<HttpCookieModel> getAllCookies() = 0;
    virtual std::vector<HttpCookieModel> getCookiesForDomains(const std::vector<std::string>& domains,
                                                              std::int64_t workspaceId) = 0;
    virtual std::optional<HttpCookieModel> getCookieById(std::int64_t cookieId) = 0;
    virtual std::vector<HttpCookieModel> fetchCookies(std::optional<std::int64_t> workspaceId) = 0;
    virtual std::optional<std::string> generateAutoHeaderCookies(const std::string& url, std::int64_t workspaceId) = 0;
};

}  // namespace tolvo
