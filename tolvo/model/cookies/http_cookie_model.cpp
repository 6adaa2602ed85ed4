#include "model/cookies/http_cookie_model.h"
#include "common/json/ordered_json.h"
#include "model/cookies/optional_json.h"

namespace tolvo {

bool HttpCookieModel::isExpiredAt(CookieTime now) const {
    if (sessionCookie || !expires) return false;
    return now > *expires;
}

HttpCookieModel HttpCookieModel::withUpdatedTimestamp() const {
    HttpCookieModel copy = *this;
    copy.updatedAt = cookieNow();
    return copy;
}

tolvo::common::OrderedJson HttpCookieModel::toJson() const {
    return tolvo::common::OrderedJson{
        {"id", orNull(id)},
        {"name", name},
        {"value", value},
        {"domain", domain},
        {"path", path},
        {"secure", secure},
        {"httpOnly", httpOnly},
        {"sameSite", orNull(sameSite)},
        {"expires", expires ? tolvo::common::OrderedJson(formatIsoUtc(*expires)) : tolvo::common::OrderedJson(nullptr)},
        {"maxAge", orNull(maxAge)},
        {"sessionCookie", sessionCookie},
        {"enabled", enabled},
        {"comment", orNull(comment)},
        {"workspaceId", workspaceId},
        {"createdAt", formatIsoUtc(createdAt)},
        {"updatedAt", formatIsoUtc(updatedAt)},
        {"source", source},
    };
}

std::string HttpCookieModel::toString() const {
    return "HttpCookieModel(id: " + (id ? std::to_string(*id) : std::string("null")) + ", name: " + name +
           ", domain: " + domain + ", path: " + path + ", enabled: " + (enabled ? "true" : "false") + ")";
}

}  // namespace tolvo
