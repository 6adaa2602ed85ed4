#include "presentation/dialogs/cookie_manager_view.h"

#include <algorithm>
#include <chrono>

namespace tolvo {
namespace {

QString lower(const std::string& text) {
    return QString::fromStdString(text).toLower();
}

}  // namespace

std::string CookieManagerView::groupKey(const HttpCookieModel& cookie) {
    return cookie.domain.empty() ? std::string("localhost") : cookie.domain;
}

void CookieManagerView::organize(const std::vector<HttpCookieModel>& cookies) {
    cookiesByDomain_.clear();
    for (const HttpCookieModel& cookie : cookies) {
        const std::string key = groupKey(cookie);
        auto it = std::find_if(cookiesByDomain_.begin(), cookiesByDomain_.end(),
                               [&](const CookieGroup& g) { return g.domain == key; });
        if (it == cookiesByDomain_.end()) it = cookiesByDomain_.insert(cookiesByDomain_.end(), CookieGroup{key, {}});
        it->cookies.push_back(cookie);
    }
    applySearchFilter();
}

void CookieManagerView::setSearchQuery(const QString& text) {
    searchQuery_ = text.toLower().trimmed();
    applySearchFilter();
}

void CookieManagerView::setSearchByDomain(bool byDomain) {
    searchByDomain_ = byDomain;
    applySearchFilter();
}

void CookieManagerView::applySearchFilter() {
    filteredCookiesByDomain_.clear();
    if (searchQuery_.isEmpty()) return;
    for (const CookieGroup& group : cookiesByDomain_) {
        if (searchByDomain_) {
            if (lower(group.domain).contains(searchQuery_)) filteredCookiesByDomain_.push_back(group);
            continue;
        }
        CookieGroup kept{group.domain, {}};
        for (const HttpCookieModel& cookie : group.cookies) {
            if (lower(cookie.name).contains(searchQuery_) || lower(cookie.value).contains(searchQuery_)) {
                kept.cookies.push_back(cookie);
            }
        }
        if (!kept.cookies.empty()) filteredCookiesByDomain_.push_back(std::move(kept));
    }
}

const std::vector<CookieGroup>& CookieManagerView::visibleGroups() const {
    return searchQuery_.isEmpty() ? cookiesByDomain_ : filteredCookiesByDomain_;
}

void CookieManagerView::toggleDomain(const std::string& domain) {
    if (!expandedDomains_.erase(domain)) expandedDomains_.insert(domain);
}

void CookieManagerView::toggleCookie(std::optional<std::int64_t> id) {
    expandedCookieId_ = expandedCookieId_ == id ? std::nullopt : id;
}

void CookieManagerView::toggleSection(const QString& label) {
    if (!expandedSections_.erase(label)) expandedSections_.insert(label);
}

std::vector<std::int64_t> CookieManagerView::allCookieIds() const {
    std::vector<std::int64_t> ids;
    for (const CookieGroup& group : cookiesByDomain_)
        for (const HttpCookieModel& cookie : group.cookies)
            if (cookie.id) ids.push_back(*cookie.id);
    return ids;
}

HttpCookieModel CookieManagerView::blankCookie() const {
    HttpCookieModel cookie;
    cookie.path = "/";
    cookie.sessionCookie = true;
    cookie.enabled = true;
    cookie.workspaceId = workspaceId_;
    cookie.createdAt = cookie.updatedAt = cookieNow();
    cookie.source = cookie_source::manual;
    return cookie;
}

HttpCookieModel CookieManagerView::duplicateOf(const HttpCookieModel& cookie) {
    HttpCookieModel copy = cookie;
    copy.id.reset();
    copy.name += "_copy";
    copy.createdAt = copy.updatedAt = cookieNow();
    copy.source = cookie_source::manual;
    return copy;
}

QString CookieManagerView::truncateValue(const QString& text, int maxLength) {
    if (text.size() <= maxLength) return text;
    return text.left(maxLength - 3) + QStringLiteral("...");
}

std::string CookieManagerView::buildRawCookieString(const HttpCookieModel& c) {
    std::string raw = c.name + "=" + c.value;
    if (!c.domain.empty()) raw += "; Domain=" + c.domain;
    if (!c.path.empty()) raw += "; Path=" + c.path;
    if (c.expires) {
        std::string iso = formatIsoUtc(*c.expires);  // "2030-01-02T03:04:05.000Z"
        if (const auto t = iso.find('T'); t != std::string::npos) iso[t] = ' ';
        raw += "; Expires=" + iso;
    }
    if (c.secure) raw += "; Secure";
    if (c.httpOnly) raw += "; HttpOnly";
    if (c.sameSite && !c.sameSite->empty()) raw += "; SameSite=" + *c.sameSite;
    return raw;
}

QString CookieManagerView::formatDateTime(CookieTime time) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<minutes>(time - day)};
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(static_cast<unsigned>(date.day()))
        .arg(static_cast<unsigned>(date.month()))
        .arg(static_cast<int>(date.year()))
        .arg(clock.hours().count(), 2, 10, QLatin1Char('0'))
        .arg(clock.minutes().count(), 2, 10, QLatin1Char('0'));
}

}  // namespace tolvo
