#include "model/cookies/http_cookie_model.h"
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

nlohmann::ordered_json HttpCookieModel::toJson() const {
    return nlohmann::ordered_json{
        {"id", orNull(id)},
        {"name", name},
        {"value", value},
        {"domain", domain},
        {"path", path},
        {"secure", secure},
        {"httpOnly", httpOnly},
        {"sameSite", orNull(sameSite)},
        {"expires", expires ? nlohmann::ordered_json(formatIsoUtc(*expires)) : nlohmann::ordered_json(nullptr)},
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
