#include "presentation/cookies/cookie_management_bloc.h"

#include "repository/cookies/cookie_log.h"
#include "repository/cookies/cookie_text.h"

#include <QString>

#include <algorithm>

namespace tolvo {

CookieManagementBloc::CookieManagementBloc(std::shared_ptr<ICookieRepository> repository,
                                           CookieValidationService validator, QObject* parent)
    : Bloc(CookieManagementInitial{}, parent), repository_(std::move(repository)), validator_(validator) {}

std::vector<HttpCookieModel> CookieManagementBloc::sortedByName(std::vector<HttpCookieModel> cookies) {
    std::stable_sort(cookies.begin(), cookies.end(), [](const HttpCookieModel& a, const HttpCookieModel& b) {
        return QString::fromStdString(a.name) < QString::fromStdString(b.name);
    });
    return cookies;
}

void CookieManagementBloc::on(const LoadCookies& e) {
    emitState(CookieManagementLoading{});
    work([repo = repository_, ws = e.workspaceId] { return repo->fetchCookies(ws); },
         [this, ws = e.workspaceId](std::vector<HttpCookieModel> cookies) {
             emitState(CookieManagementLoaded{sortedByName(std::move(cookies)), ws, sortOrder_,
                                              QDateTime::currentDateTime()});
         },
         failedAs("Failed to load cookies: ", "LoadCookies"));
}

bool CookieManagementBloc::rejectInvalid(const HttpCookieModel& cookie, const char* operation) {
    const auto result = validator_.validateCookie(cookie);
    if (result.isValid) return false;
    emitState(CookieManagementError{"Cookie validation failed: " + joinTexts(result.errors, ", "), operation});
    return true;
}

void CookieManagementBloc::on(const AddCookie& e) {
    if (rejectInvalid(e.cookie, "AddCookie")) return;
    const HttpCookieModel cookie = e.cookie.withUpdatedTimestamp();
    cookie_log::blocEvent("AddCookie", {{"cookieName", cookie.name}, {"domain", cookie.domain}});
    work([repo = repository_, cookie] { return repo->saveCookie(cookie); },
         [this, name = cookie.name, ws = e.workspaceId](std::int64_t) {
             cookie_log::blocEvent("AddCookie.completed", {{"cookieName", name}});
             reload(ws);
         },
         [this](std::exception_ptr failure) {
             cookie_log::blocError(errorDetail(failure), "AddCookie", "(no stack trace)");
             emitState(CookieManagementError{"Failed to add cookie: " + errorDetail(failure), "AddCookie"});
         });
}

void CookieManagementBloc::on(const UpdateCookie& e) {
    if (rejectInvalid(e.cookie, "UpdateCookie")) return;
    work([repo = repository_, cookie = e.cookie.withUpdatedTimestamp()] { return repo->updateCookie(cookie); },
         [this, ws = e.workspaceId](int) { reload(ws); }, failedAs("Failed to update cookie: ", "UpdateCookie"));
}

void CookieManagementBloc::on(const DeleteCookie& e) {
    work([repo = repository_, id = e.cookieId] { return repo->deleteCookie(id); },
         [this, ws = e.workspaceId](int) { reload(ws); }, failedAs("Failed to delete cookie: ", "DeleteCookie"));
}

void CookieManagementBloc::on(const BulkDeleteCookies& e) {
    if (e.cookieIds.empty()) return;
    emitState(
        CookieBulkOperationInProgress{"Deleting cookies", e.workspaceId, 0.0, 0, static_cast<int>(e.cookieIds.size())});
    work([repo = repository_, ids = e.cookieIds] { return repo->batchDeleteCookies(ids); },
         [this, ws = e.workspaceId](int deleted) {
             emitState(CookieBulkOperationCompleted{"Delete cookies", ws, deleted, std::chrono::milliseconds(100), {}});
             reload(ws);
         },
         failedAs("Failed to delete cookies: ", "BulkDeleteCookies"));
}

void CookieManagementBloc::on(const ToggleCookieEnabled& e) {
    cookie_log::blocEvent("ToggleCookieEnabled", {{"cookieId", e.cookieId}, {"enabled", e.enabled}});
    work([repo = repository_, id = e.cookieId, on = e.enabled] { return repo->updateCookieEnabledStatus(id, on); },
         [this, id = e.cookieId, on = e.enabled](bool changed) {
             if (!changed) {
                 emitState(CookieManagementError{"Failed to toggle cookie enabled status", "toggle_enabled"});
                 cookie_log::blocError("Repository operation failed for cookie " + std::to_string(id),
                                       "ToggleCookieEnabled");
                 return;
             }
             if (const auto* loaded = std::get_if<CookieManagementLoaded>(&state())) {
                 auto cookies = loaded->cookies;
                 for (auto& c : cookies)
                     if (c.id == id) {
                         c.enabled = on;
                         c.updatedAt = cookieNow();
                     }
                 emitState(loaded->copyWith(std::move(cookies)));
             }
             cookie_log::blocEvent("ToggleCookieEnabled.completed", {{"cookieId", id}});
         },
         [this](std::exception_ptr failure) {
             cookie_log::blocError(errorDetail(failure), "ToggleCookieEnabled", "(no stack trace)");
             emitState(CookieManagementError{"Failed to toggle cookie enabled status: " + errorDetail(failure),
                                             "toggle_enabled"});
         });
}

}  // namespace tolvo
