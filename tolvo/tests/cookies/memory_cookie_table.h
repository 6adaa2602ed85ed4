/*
 * Keeps cookie rows in a plain vector and searches it from the front, behind the same interface as
 * the database table. Ids come from the caller, and selects hand out copies. The overrides pass
 * through check() before touching the rows, insert by way of findByKey, so one flag makes them
 * fail together. No lock is taken, so calls must not overlap between threads.
 */
#pragma once

#include "repository/cookies/cookie_table.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace tolvo::testkit {

// A cookies table in memory with the unique key of the real one, for tests of the layers above it.
class MemoryCookieTable : public ICookieTable {
public:
    // In insertion order, which the selects keep. Each row needs its id set, because deleteByIds
    // dereferences it.
    std::vector<HttpCookieModel> rows;
    bool failing = false;  // every call throws while set

    // Compares exactly, so case and a leading dot make a different key; callers must normalise the
    // domain first.
    std::optional<HttpCookieModel> findByKey(const std::string& name, const std::string& domain,
                                             const std::string& path, std::int64_t workspaceId) override {
        check();
        for (const auto& r : rows)
            if (r.name == name && r.domain == domain && r.path == path && r.workspaceId == workspaceId) return r;
        return std::nullopt;
    }
    void insert(const HttpCookieModel& cookie) override {
        // Also runs the failure check. The message has the form SQLite uses for a broken unique
        // key.
        if (findByKey(cookie.name, cookie.domain, cookie.path, cookie.workspaceId))
            throw std::runtime_error(
                "UNIQUE constraint failed: cookies.name, cookies.domain, cookies.path, "
                "cookies.workspace_id");
        rows.push_back(cookie);
    }
    int update(const HttpCookieModel& cookie, bool writeNulls) override {
        check();
        for (auto& r : rows) {
            if (r.id != cookie.id) continue;
            // Apart from the four optional fields below, everything comes from the argument, key
            // and createdAt included.
            HttpCookieModel next = cookie;
            // With writeNulls false, an empty field means "leave as it is": a stored SameSite of
            // "lax" survives a cookie without one. With true it is cleared.
            if (!writeNulls) {
                if (!next.sameSite) next.sameSite = r.sameSite;
                if (!next.expires) next.expires = r.expires;
                if (!next.maxAge) next.maxAge = r.maxAge;
                if (!next.comment) next.comment = r.comment;
            }
            r = next;
            return 1;
        }
        return 0;
    }
    // Returns 1 when the id exists, even if the switch already had that value, and 0 otherwise.
    int updateEnabled(std::int64_t id, bool enabled, CookieTime updatedAt) override {
        check();
        for (auto& r : rows)
            if (r.id == id) {
                r.enabled = enabled;
                r.updatedAt = updatedAt;
                return 1;
            }
        return 0;
    }
    // Counts removed rows, not ids, so unknown or repeated ids add nothing.
    int deleteByIds(const std::vector<std::int64_t>& ids) override {
        check();
        return static_cast<int>(std::erase_if(
            rows, [&](const HttpCookieModel& r) { return std::find(ids.begin(), ids.end(), *r.id) != ids.end(); }));
    }
    int deleteExpiredBefore(CookieTime now) override {
        check();
        // Rows without an expiry stay, and so does one that expires exactly at now.
        return static_cast<int>(
            std::erase_if(rows, [&](const HttpCookieModel& r) { return r.expires && *r.expires < now; }));
    }
    std::vector<HttpCookieModel> selectAll() override {
        check();
        return rows;
    }
    // Domains must equal a list entry: a row for example.com is found for api.example.com only if
    // the caller lists both. Path, Secure and expiry are not looked at here.
    std::vector<HttpCookieModel> selectEnabledForDomains(const std::vector<std::string>& domains,
                                                         std::int64_t workspaceId) override {
        check();
        std::vector<HttpCookieModel> out;
        for (const auto& r : rows)
            if (r.enabled && r.workspaceId == workspaceId &&
                std::find(domains.begin(), domains.end(), r.domain) != domains.end())
                out.push_back(r);
        return out;
    }
    std::optional<HttpCookieModel> selectById(std::int64_t id) override {
        check();
        for (const auto& r : rows)
            if (r.id == id) return r;
        return std::nullopt;
    }
    std::vector<HttpCookieModel> selectByWorkspace(std::int64_t workspaceId) override {
        check();
        std::vector<HttpCookieModel> out;
        for (const auto& r : rows)
            if (r.workspaceId == workspaceId) out.push_back(r);
        return out;
    }

private:
    void check() const {
        if (failing) throw std::runtime_error("disk I/O error");
    }
};

}  // namespace tolvo::testkit
