#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/cookies/http_cookie_model.h"

namespace tolvo {

// One domain's cookies, in list order.
struct CookieGroup {
    std::string domain;
    std::vector<HttpCookieModel> cookies;
    bool operator==(const CookieGroup&) const = default;
};

// The view state of the cookie manager: the loaded list grouped by domain, the search, and
// which groups, cookie and detail sections are open. It survives every reload.
class CookieManagerView {
public:
    explicit CookieManagerView(std::int64_t workspaceId) : workspaceId_(workspaceId) {}

    // Regroups a freshly loaded (name-sorted) list and re-applies the search.
    void organize(const std::vector<HttpCookieModel>& cookies);
    void setSearchQuery(const QString& text);  // stored lower-cased and trimmed
    void setSearchByDomain(bool byDomain);
    const QString& searchQuery() const { return searchQuery_; }
    bool searchByDomain() const { return searchByDomain_; }

    // The groups the list shows: the filtered ones while searching, else all.
    const std::vector<CookieGroup>& visibleGroups() const;
    const std::vector<CookieGroup>& allGroups() const { return cookiesByDomain_; }

    void toggleDomain(const std::string& domain);
    bool isDomainExpanded(const std::string& domain) const { return expandedDomains_.count(domain) > 0; }
    void toggleCookie(std::optional<std::int64_t> id);
    std::optional<std::int64_t> expandedCookieId() const { return expandedCookieId_; }
    void toggleSection(const QString& label);
    bool isSectionExpanded(const QString& label) const { return expandedSections_.count(label) > 0; }

    // Ids of every cookie of every group, whatever the search shows (Clear All).
    std::vector<std::int64_t> allCookieIds() const;
    // The cookie the "Add Cookie" form starts from.
    HttpCookieModel blankCookie() const;
    // An unstored copy named "<name>_copy", created now, source "manual".
    static HttpCookieModel duplicateOf(const HttpCookieModel& cookie);

    static QString truncateValue(const QString& text, int maxLength = 50);
    static std::string buildRawCookieString(const HttpCookieModel& cookie);
    static QString formatDateTime(CookieTime time);  // "2/1/2030 03:04"
    static std::string groupKey(const HttpCookieModel& cookie);

private:
    void applySearchFilter();

    std::int64_t workspaceId_;
    std::vector<CookieGroup> cookiesByDomain_;
    std::vector<CookieGroup> filteredCookiesByDomain_;
    QString searchQuery_;
    bool searchByDomain_ = true;
    std::set<std::string> expandedDomains_;
    std::optional<std::int64_t> expandedCookieId_;
    std::set<QString> expandedSections_;
};

}  // namespace tolvo
