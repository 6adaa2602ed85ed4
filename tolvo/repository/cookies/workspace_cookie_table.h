#pragma once

#include "data/workspace_database.h"
#include "repository/cookies/cookie_table.h"

#include <memory>

namespace tolvo {

// The cookie jar's statements on the `cookies` table of one workspace database.
class WorkspaceCookieTable : public ICookieTable {
public:
    explicit WorkspaceCookieTable(std::shared_ptr<WorkspaceDatabase> database) : database_(std::move(database)) {}

    static HttpCookieModel fromRow(const db::Cooky& row);
    // Every jar column from the record; with `writeNulls` false the empty id, sameSite, expires,
    // maxAge and comment are left out of the write.
    static db::CookiesCompanion toCompanion(const HttpCookieModel& cookie, bool writeNulls);

    std::optional<HttpCookieModel> findByKey(const std::string& name, const std::string& domain,
                                             const std::string& path, std::int64_t workspaceId) override;
    void insert(const HttpCookieModel& cookie) override;
    int update(const HttpCookieModel& cookie, bool writeNulls) override;
    int updateEnabled(std::int64_t id, bool enabled, CookieTime updatedAt) override;
    int deleteByIds(const std::vector<std::int64_t>& ids) override;
    int deleteExpiredBefore(CookieTime now) override;
    std::vector<HttpCookieModel> selectAll() override;
    std::vector<HttpCookieModel> selectEnabledForDomains(const std::vector<std::string>& domains,
                                                         std::int64_t workspaceId) override;
    std::optional<HttpCookieModel> selectById(std::int64_t id) override;
    std::vector<HttpCookieModel> selectByWorkspace(std::int64_t workspaceId) override;
    std::shared_ptr<const void> store() const override { return database_; }
    std::uint64_t writesSoFar() const override;

private:
    std::vector<HttpCookieModel> select(db::Query query);

    std::shared_ptr<WorkspaceDatabase> database_;
};

}  // namespace tolvo
