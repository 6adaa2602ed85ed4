/*
 * Runs the cookie jar's operations against whichever table the getter returns at that moment.
 * Failures take one of two paths: `writing` logs and rethrows, while `reading` logs and answers
 * with a fallback, which the toggle and the expiry clean-up use as well. Saving looks a cookie up
 * by name, domain, path and workspace, then inserts it or merges it into the stored row. Only
 * saving and toggling notify the listener. The domain look-up keeps its last result and reuses it
 * until the store, the write count or the arguments differ.
 */
#include "repository/cookies/cookie_repository.h"

#include "core/cookies/cookie_log.h"
#include "core/cookies/cookie_matcher_service.h"
#include "core/cookies/cookie_url.h"
#include "utils/snowflake_id_generator.h"

#include <stdexcept>

namespace tolvo {
namespace {

// Runs a write: a failure is logged under the operation's name and reaches the caller.
template <typename F>
auto writing(const char* operation, F&& f) {
    // Only std::exception is logged; anything else thrown passes through without a log entry.
    try {
        return f();
    } catch (const std::exception& e) {
        cookie_log::operationError(e.what(), operation);
        throw;
    }
}

// Runs a read: a failure is logged and answered with `fallback`.
template <typename F, typename T>
T reading(const char* operation, F&& f, T fallback) {
    // The caller cannot tell a failure from a genuine result equal to the fallback, for example an
    // empty list; the log holds the difference.
    try {
        return f();
    } catch (const std::exception& e) {
        cookie_log::operationError(e.what(), operation);
        return fallback;
    }
}

}  // namespace

CookieRepository::CookieRepository(TableGetter table, IdGenerator ids, ChangeListener onChange)
    : table_(std::move(table)), ids_(std::move(ids)), onChange_(std::move(onChange)) {}

CookieRepository::IdGenerator CookieRepository::snowflakeIds() {
    // The test runs at each id request, not when the hook is made, so a generator installed later
    // is picked up.
    return [] {
        if (!SnowflakeIDGenerator::isInitialized()) throw std::runtime_error(idGeneratorMissingMessage);
        return SnowflakeIDGenerator::instance()->generate();
    };
}

void CookieRepository::publish(const HttpCookieModel& cookie, const char* action) const {
    // Called after the row is written and inside the operation's wrapper, so an exception from the
    // listener is handled as a failure of that operation.
    if (onChange_) onChange_(CookieChange{cookie.domain, cookie.name, cookie.workspaceId, action});
}

std::int64_t CookieRepository::saveCookie(const HttpCookieModel& incoming) {
    return writing("saveCookie", [&] {
        HttpCookieModel cookie = incoming;
        // One leading dot is dropped before the look-up, so `.example.com` and `example.com` share
        // one row. Calling insertCookie directly skips this step and stores the domain as given.
        if (!cookie.domain.empty() && cookie.domain.front() == '.') cookie.domain.erase(0, 1);
        const auto stored = table_()->findByKey(cookie.name, cookie.domain, cookie.path, cookie.workspaceId);
        if (!stored) {
            // insertCookie puts the new id in its own copy, so the id comes back only as the
            // return value. It has its own wrapper: a failure in it is logged under both names.
            const auto id = insertCookie(cookie);
            publish(cookie, "saved");
            return id;
        }
        // The update finds its row by id, so the incoming cookie must take over the stored one.
        cookie.id = stored->id;
        cookie.updatedAt = cookieNow();
        // A cookie the user switched off stays off when the same writer sets it again.
        if (cookie.source == stored->source) cookie.enabled = stored->enabled;
        // The new form's expiry replaces the old one: set again without one, it is a session
        // cookie and must not be dropped when its earlier expiry passes. What a Set-Cookie line
        // cannot say (a comment) and an unnamed SameSite keep their stored values.
        if (!cookie.sameSite) cookie.sameSite = stored->sameSite;
        if (!cookie.comment) cookie.comment = stored->comment;
        // Passing true lets a missing expiry or max-age clear its column. Example: a row with an
        // expiry and a comment, saved again with neither, loses the expiry but keeps the comment,
        // which was copied back above.
        table_()->update(cookie, true);
        publish(cookie, "updated");
        return *stored->id;
    });
}

std::int64_t CookieRepository::insertCookie(const HttpCookieModel& incoming) {
    return writing("insertCookie", [&] {
        // An empty id hook fails here, before the table is touched.
        if (!ids_) throw std::runtime_error(idGeneratorMissingMessage);
        HttpCookieModel cookie = incoming;
        cookie.id = ids_();
        cookie.updatedAt = cookieNow();
        table_()->insert(cookie);
        return *cookie.id;
    });
}

int CookieRepository::updateCookie(const HttpCookieModel& incoming) {
    // Stands outside the wrapper, so a missing id throws without being logged.
    if (!incoming.id) throw std::invalid_argument("Cookie ID is required for update operation");
    // The whole record is written: an empty sameSite, expiry, max-age or comment clears the stored
    // value, so pass a complete cookie. Nothing is published.
    return writing("updateCookie", [&] { return table_()->update(incoming.withUpdatedTimestamp(), true); });
}

bool CookieRepository::updateCookieEnabledStatus(std::int64_t cookieId, bool enabled) {
    // Uses the read wrapper, so a database failure gives false, just as an unknown id does.
    return reading(
        "updateCookieEnabledStatus",
        [&] {
            cookie_log::enabledStatusChanged(cookieId, enabled);
            // Read first because the notification needs the cookie's domain, name and workspace,
            // which the id alone does not give.
            const auto cookie = table_()->selectById(cookieId);
            if (!cookie) {
                cookie_log::operationError("Cookie " + std::to_string(cookieId) + " not found",
                                           "updateCookieEnabledStatus");
                return false;
            }
            // Zero rows means that the row found above was gone by the time of the update.
            if (table_()->updateEnabled(cookieId, enabled, cookieNow()) == 0) {
                cookie_log::operationError("No rows affected for cookie " + std::to_string(cookieId),
                                           "updateCookieEnabledStatus");
                return false;
            }
            cookie_log::enabledStatusChanged(cookieId, enabled);
            publish(*cookie, enabled ? "enabled" : "disabled");
            return true;
        },
        false);
}

int CookieRepository::deleteCookie(std::int64_t cookieId) {
    return writing("deleteCookie", [&] { return table_()->deleteByIds({cookieId}); });
}

int CookieRepository::batchDeleteCookies(const std::vector<std::int64_t>& cookieIds) {
    // Returns before the table getter is called, so an empty list succeeds even with no workspace
    // open.
    if (cookieIds.empty()) return 0;
    return writing("batchDeleteCookies", [&] { return table_()->deleteByIds(cookieIds); });
}

int CookieRepository::cleanupExpiredCookies() {
    // A failed clean-up is reported as 0 deleted rows instead of interrupting the caller.
    return reading(
        "cleanupExpiredCookies", [&] { return table_()->deleteExpiredBefore(cookieNow()); }, 0);
}

std::vector<HttpCookieModel> CookieRepository::getAllCookies() {
    return reading(
        "getAllCookies", [&] { return table_()->selectAll(); }, std::vector<HttpCookieModel>{});
}

std::vector<HttpCookieModel> CookieRepository::getCookiesForDomains(const std::vector<std::string>& domains,
                                                                    std::int64_t workspaceId) {
    return reading(
        "getCookiesForDomains",
        [&] {
            // Held for the whole look-up, so store, write count and rows come from one table even
            // if the workspace is switched meanwhile.
            const auto table = table_();
            const auto store = table->store();
            if (!store) return table->selectEnabledForDomains(domains, workspaceId);
            {
                // The lock covers the comparison and not the database read below, so two threads
                // may both miss and both read; the later one's result is kept.
                std::lock_guard lock(keptMutex_);
                // A store that has been destroyed locks to null and cannot equal the live one.
                // Domains are compared in order: {a, b} after {b, a} is a miss.
                if (kept_ && kept_->store.lock() == store && kept_->workspaceId == workspaceId &&
                    kept_->domains == domains && kept_->writes == table->writesSoFar())
                    return kept_->rows;
            }
            // Taken before the read: a write that lands after it makes the rows read stale.
            const std::uint64_t writes = table->writesSoFar();
            auto rows = table->selectEnabledForDomains(domains, workspaceId);
            std::lock_guard lock(keptMutex_);
            // The single slot is overwritten. If the count was 7 before the read and a write makes
            // it 8, the rows are filed under 7 and the next look-up reads again.
            kept_ = KeptRows{
                .store = store, .writes = writes, .workspaceId = workspaceId, .domains = domains, .rows = rows};
            return rows;
        },
        std::vector<HttpCookieModel>{});
}

std::optional<HttpCookieModel> CookieRepository::getCookieById(std::int64_t cookieId) {
    return reading(
        "getCookieById", [&] { return table_()->selectById(cookieId); }, std::optional<HttpCookieModel>{});
}

std::vector<HttpCookieModel> CookieRepository::fetchCookies(std::optional<std::int64_t> workspaceId) {
    return reading(
        "fetchCookies",
        [&] {
            cookie_log::fetch(workspaceId);
            std::vector<HttpCookieModel> cookies;
            // Without a workspace id the answer is an empty list, and the table is not asked for.
            if (workspaceId) cookies = table_()->selectByWorkspace(*workspaceId);
            cookie_log::fetch(workspaceId, cookies.size());
            return cookies;
        },
        std::vector<HttpCookieModel>{});
}

std::optional<std::string> CookieRepository::generateAutoHeaderCookies(const std::string& url,
                                                                       std::int64_t workspaceId) {
    return reading(
        "generateAutoHeaderCookies",
        [&]() -> std::optional<std::string> {
            const auto parts = parseCookieUrl(url);
            if (!parts) return std::nullopt;
            std::vector<HttpCookieModel> kept;
            // The rows include disabled cookies, as the select filters by workspace only; the
            // source and matcher tests below decide. A failed fetch arrives as an empty list and
            // ends in none.
            for (const auto& c : fetchCookies(workspaceId))
                if (c.source == cookie_source::captured &&
                    CookieMatcherService::shouldIncludeCookieInRequest(c, url, parts->https()))
                    kept.push_back(c);
            // None, not an empty string, tells the caller that there is no header to send.
            if (kept.empty()) return std::nullopt;
            std::string header;
            // The separator precedes each pair but the first: a=1 and b=2 give `a=1; b=2`.
            for (const auto& c : CookieMatcherService::sortCookiesForRequest(kept))
                header += (header.empty() ? "" : "; ") + c.name + "=" + c.value;
            return header;
        },
        std::optional<std::string>{});
}

}  // namespace tolvo
