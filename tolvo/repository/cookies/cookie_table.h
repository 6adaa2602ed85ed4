#pragma once

#include "model/cookies/http_cookie_model.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvo {

// The statements the cookie repository runs on a workspace database's `cookies` table.
// Every call throws on a database failure.
class ICookieTable {
public:
    virtual ~ICookieTable() = default;

    virtual std::optional<HttpCookieModel> findByKey(const std::string& name, const std::string& domain,
                                                     const std::string& path, std::int64_t workspaceId) = 0;
    // Plain insert of a record that carries its id; fails on a duplicate unique key.
    virtual void insert(const HttpCookieModel& cookie) = 0;
    // Writes the record over the row with its id. With `writeNulls` false, empty sameSite, expires,
    // maxAge and comment leave the stored columns alone; with true they clear them.
    virtual int update(const HttpCookieModel& cookie, bool writeNulls) = 0;
    virtual int updateEnabled(std::int64_t id, bool enabled, CookieTime updatedAt) = 0;
    virtual int deleteByIds(const std::vector<std::int64_t>& ids) = 0;
    // Rows whose expiry is set and earlier than `now`, in every workspace.
    virtual int deleteExpiredBefore(CookieTime now) = 0;
    virtual std::vector<HttpCookieModel> selectAll() = 0;
    virtual std::vector<HttpCookieModel> selectEnabledForDomains(const std::vector<std::string>& domains,
                                                                 std::int64_t workspaceId) = 0;
    virtual std::optional<HttpCookieModel> selectById(std::int64_t id) = 0;
    virtual std::vector<HttpCookieModel> selectByWorkspace(std::int64_t workspaceId) = 0;

    // What the rows live in, and a count that grows with every write to them (by any writer), taken
    // before a read: rows read from the same store stay what it holds while the count is the same.
    // None for a table that cannot tell; its rows are read for every call.
    virtual std::shared_ptr<const void> store() const { return nullptr; }
    virtual std::uint64_t writesSoFar() const { return 0; }
};

}  // namespace tolvo
