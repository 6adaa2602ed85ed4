/*
 * Carries out the cookie repository's statements on the `cookies` table of one workspace database.
 * Rows become models through `fromRow`, and models become column sets through `toCompanion`, whose
 * `writeNulls` flag decides whether an empty optional clears its column or leaves it alone. The
 * reads share `select`. Values are bound as parameters; only placeholder marks are joined into the
 * SQL text.
 */
#include "repository/cookies/workspace_cookie_table.h"

#include "data/database_changes.h"

namespace tolvo {
namespace {

db::DateTime toDb(CookieTime t) {
    return db::DateTime{t, true};
}

// "?, ?, ?" with one mark per value, and the values appended to `params`.
template <typename T>
std::string placeholders(const std::vector<T>& values, std::vector<db::SqlValue>& params) {
    // Values are appended in the order of their marks, so a caller with further marks after the
    // list must append those values afterwards. An empty vector gives an empty string.
    std::string marks;
    for (const auto& v : values) {
        marks += marks.empty() ? "?" : ", ?";
        params.emplace_back(v);
    }
    return marks;
}

}  // namespace

HttpCookieModel WorkspaceCookieTable::fromRow(const db::Cooky& row) {
    HttpCookieModel c;
    c.id = row.id;
    c.name = row.name;
    c.value = row.value;
    c.domain = row.domain;
    c.path = row.path;
    c.secure = row.secure;
    c.httpOnly = row.httpOnly;
    c.sameSite = row.sameSite;
    if (row.expires) c.expires = row.expires->instant;
    c.maxAge = row.maxAge;
    c.sessionCookie = row.sessionCookie;
    c.enabled = row.enabled;
    c.comment = row.comment;
    c.workspaceId = row.workspaceId;
    c.createdAt = row.createdAt.instant;
    c.updatedAt = row.updatedAt.instant;
    c.source = row.source;
    return c;
}

db::CookiesCompanion WorkspaceCookieTable::toCompanion(const HttpCookieModel& c, bool writeNulls) {
    // A field left unassigned is absent, which differs from one assigned an empty optional: absent
    // leaves the column alone, empty writes NULL.
    db::CookiesCompanion w;
    if (c.id) w.id = *c.id;
    w.name = c.name;
    w.value = c.value;
    w.domain = c.domain;
    w.path = c.path;
    w.secure = c.secure;
    w.httpOnly = c.httpOnly;
    // With no sameSite, `writeNulls` false skips the column and true sets it to NULL. Expires,
    // max-age and comment follow the same rule.
    if (c.sameSite || writeNulls) w.sameSite = c.sameSite;
    if (c.expires || writeNulls)
        w.expires = c.expires ? std::optional<db::DateTime>(toDb(*c.expires)) : std::optional<db::DateTime>();
    if (c.maxAge || writeNulls) w.maxAge = c.maxAge;
    w.sessionCookie = c.sessionCookie;
    w.enabled = c.enabled;
    if (c.comment || writeNulls) w.comment = c.comment;
    w.workspaceId = c.workspaceId;
    w.createdAt = toDb(c.createdAt);
    w.updatedAt = toDb(c.updatedAt);
    w.source = c.source;
    return w;
}

std::vector<HttpCookieModel> WorkspaceCookieTable::select(db::Query query) {
    std::vector<HttpCookieModel> out;
    for (const auto& row : database_->cookies().select(query)) out.push_back(fromRow(row));
    return out;
}

std::optional<HttpCookieModel> WorkspaceCookieTable::findByKey(const std::string& name, const std::string& domain,
                                                               const std::string& path, std::int64_t workspaceId) {
    auto rows =
        select({"name = ? AND domain = ? AND path = ? AND workspace_id = ?", {name, domain, path, workspaceId}});
    // No match is an ordinary answer here: saveCookie takes it as the signal to insert.
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

void WorkspaceCookieTable::insert(const HttpCookieModel& cookie) {
    // Empty optionals are left out of the insert instead of being written as explicit NULLs.
    database_->cookies().insert(toCompanion(cookie, false));
}

int WorkspaceCookieTable::update(const HttpCookieModel& cookie, bool writeNulls) {
    // The cookie must carry an id, since it is dereferenced for the WHERE clause; updateCookie
    // checks this and saveCookie fills it in from the stored row.
    auto companion = toCompanion(cookie, writeNulls);
    // Takes the id out of the written columns, so it only selects the row and is not itself
    // rewritten.
    companion.id = db::Value<std::int64_t>::absent();
    return static_cast<int>(database_->cookies().update(companion, "id = ?", {*cookie.id}));
}

int WorkspaceCookieTable::updateEnabled(std::int64_t id, bool enabled, CookieTime updatedAt) {
    // Only the two fields assigned here are written; the cookie's other columns keep their values.
    db::CookiesCompanion w;
    w.enabled = enabled;
    w.updatedAt = toDb(updatedAt);
    return static_cast<int>(database_->cookies().update(w, "id = ?", {id}));
}

int WorkspaceCookieTable::deleteByIds(const std::vector<std::int64_t>& ids) {
    std::vector<db::SqlValue> params;
    // Three ids give `id IN (?, ?, ?)`, with the ids bound in list order.
    const std::string marks = placeholders(ids, params);
    return static_cast<int>(database_->cookies().remove("id IN (" + marks + ")", std::move(params)));
}

int WorkspaceCookieTable::deleteExpiredBefore(CookieTime now) {
    // The comparison is in seconds and strict: with now at 1000, an expiry of 999 is deleted and
    // one of 1000 stays. Rows without an expiry stay, whatever their max-age.
    return static_cast<int>(
        database_->cookies().remove("expires IS NOT NULL AND expires < ?", {toDb(now).secondsSinceEpoch()}));
}

std::vector<HttpCookieModel> WorkspaceCookieTable::selectAll() {
    // An empty query has no filter: disabled and expired cookies of every workspace are included.
    return select({});
}

std::vector<HttpCookieModel> WorkspaceCookieTable::selectEnabledForDomains(const std::vector<std::string>& domains,
                                                                           std::int64_t workspaceId) {
    // With no domains there is nothing to match, so the database is not queried.
    if (domains.empty()) return {};
    std::vector<db::SqlValue> params;
    const std::string marks = placeholders(domains, params);
    // Must come after the domains, because its mark is last: domains a and b in workspace 7 bind
    // as a, b, 7. Expiry is not tested, so expired rows can be returned.
    params.emplace_back(workspaceId);
    return select({"domain IN (" + marks + ") AND enabled = 1 AND workspace_id = ?", std::move(params)});
}

std::optional<HttpCookieModel> WorkspaceCookieTable::selectById(std::int64_t id) {
    auto rows = select({"id = ?", {id}});
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::uint64_t WorkspaceCookieTable::writesSoFar() const {
    // The count is requested by table name alone, without naming a database; the repository's
    // look-up therefore compares the store as well.
    return db::committedChangesTo(db::CookiesTable::name);
}

std::vector<HttpCookieModel> WorkspaceCookieTable::selectByWorkspace(std::int64_t workspaceId) {
    // Disabled and expired cookies are included; callers filter them as needed.
    return select({"workspace_id = ?", {workspaceId}});
}

}  // namespace tolvo
