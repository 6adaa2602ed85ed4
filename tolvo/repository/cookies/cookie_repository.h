#pragma once

#include "core/cookies/i_cookie_repository.h"
#include "repository/cookies/cookie_table.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tolvo {

// What a saved or toggled cookie publishes: domain, name, workspace and "saved", "updated",
// "enabled" or "disabled".
struct CookieChange {
    std::string domain;
    std::string cookieName;
    std::int64_t workspaceId = 0;
    std::string action;
};

// The store of the cookie jar over the `cookies` table of the workspace database that is open
// at the time of each call.
class CookieRepository : public ICookieRepository {
public:
    // Returns the open workspace's table, or throws when no workspace is open.
    using TableGetter = std::function<std::shared_ptr<ICookieTable>()>;
    // Gives the next row id; empty when the id generator has not been set up.
    using IdGenerator = std::function<std::int64_t()>;
    using ChangeListener = std::function<void(const CookieChange&)>;

    CookieRepository(TableGetter table, IdGenerator ids, ChangeListener onChange = {});

    // Ids from the process-wide SnowflakeIDGenerator, failing with its "not initialized" text
    // while none is installed.
    static IdGenerator snowflakeIds();

    std::int64_t saveCookie(const HttpCookieModel& cookie) override;
    std::int64_t insertCookie(const HttpCookieModel& cookie) override;
    int updateCookie(const HttpCookieModel& cookie) override;
    bool updateCookieEnabledStatus(std::int64_t cookieId, bool enabled) override;
    int deleteCookie(std::int64_t cookieId) override;
    int batchDeleteCookies(const std::vector<std::int64_t>& cookieIds) override;
    int cleanupExpiredCookies() override;
    std::vector<HttpCookieModel> getAllCookies() override;
    std::vector<HttpCookieModel> getCookiesForDomains(const std::vector<std::string>& domains,
                                                      std::int64_t workspaceId) override;
    std::optional<HttpCookieModel> getCookieById(std::int64_t cookieId) override;
    std::vector<HttpCookieModel> fetchCookies(std::optional<std::int64_t> workspaceId) override;
    std::optional<std::string> generateAutoHeaderCookies(const std::string& url, std::int64_t workspaceId) override;

    static constexpr const char* noWorkspaceMessage =
        "No workspace is currently loaded. Reopen a workspace in Tolvo and retry.";
    static constexpr const char* idGeneratorMissingMessage =
        "SnowflakeIDGenerator not initialized. Call initialize() or initializeFromStorage() first.";

private:
    void publish(const HttpCookieModel& cookie, const char* action) const;

    TableGetter table_;
    IdGenerator ids_;
    ChangeListener onChange_;

    // The rows the last look-up of a send read, while nothing has written to their table since:
    // a send after a send goes out without a visit to the database.
    struct KeptRows {
        std::weak_ptr<const void> store;
        std::uint64_t writes = 0;
        std::int64_t workspaceId = 0;
        std::vector<std::string> domains;
        std::vector<HttpCookieModel> rows;
    };
    std::mutex keptMutex_;
    std::optional<KeptRows> kept_;
};

}  // namespace tolvo
